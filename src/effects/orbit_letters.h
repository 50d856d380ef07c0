// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

extern uint8_t OrbitPhaseX;
extern uint8_t OrbitPhaseY;
// The three letters of each group as they read left to right along the top ("QVK" by default).
extern std::array<char, 3> OrbitTag;

// Takes the tag's three characters (read left to right along the top).
void SetOrbitTag(std::string_view tag);
void DrawOrbitLetters();
// The phases' start values and the default tag.
void ResetOrbitLetters();
