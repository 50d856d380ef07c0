// SPDX-License-Identifier: GPL-3.0-or-later
// SDL brought in by the bare intro when the window first needs it (late_sdl.cpp).
#pragma once

#include <string>

// Loads SDL and makes its functions callable; false with the reason in `why` when it cannot. Nothing
// of SDL's may be called before it returned true. Once brought in, later calls return true at once.
bool BringInSdl(std::string& why);
