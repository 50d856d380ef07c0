#pragma once

#include <cstdint>

extern uint8_t OrbitPhaseX;
extern uint8_t OrbitPhaseY;

void DrawOrbitLetters();
void ResetOrbitLetters();
