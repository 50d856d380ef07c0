#include "integrity/integrity_screen.h"

void ShowIntegrityScreen() {}
