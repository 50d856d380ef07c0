// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

extern int16_t PanX;
extern int16_t PanY;
extern uint8_t PanPhaseX;
extern uint8_t PanPhaseY;

void DrawLogo();
void StepPan();
void ResetLogoPan();

// DrawLogo writes with 64-byte vectors where the processor has them (x86-64 with AVX-512), else in the
// portable way. Turning them on where they are missing leaves them off; returns whether they are used.
// For the tests, which check both ways.
bool UseWideLogoCopies(bool use);
