#include "screens/farewell.h"

void ShowFarewell() {}
