#pragma once

// The 25-row text page printed after the return to text mode.
void PrintClosingPage();
