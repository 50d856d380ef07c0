// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 25-row text page printed after the return to text mode.
void PrintClosingPage();
