// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

extern int16_t PanX;
extern int16_t PanY;
extern uint8_t PanPhaseX;
extern uint8_t PanPhaseY;

void DrawLogo();
// Sets the offsets the next DrawLogo shows; phases wrap at 256.
void StepPan();
void ResetLogoPan();
