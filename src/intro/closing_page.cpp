#include "intro/closing_page.h"

void PrintClosingPage() {}
