// SPDX-License-Identifier: GPL-3.0-or-later
// A program file's picture loaded as the intro loads it, on a headless machine: the slot's picture then
// stands in ScreenMemory (the logo in LogoRows, until ResetPictures) with its palette in the DAC.
#pragma once

#include <string>

#include "resources/trailer.h"

// 0 when the picture loaded; otherwise the intro's run-time error number.
int LoadSlotAsTheIntroDoes(const std::string& program_file, ImageSlot slot);
