// Loading one of the four appended pictures: all 256 palette entries from its colour table (read one
// byte early, from picture offset 53) and fixed text colours, then its rows, bottom row first, straight
// into screen memory or, for the logo, into 142 heap rows.
#pragma once

#include <cstdint>

#include "resources/trailer.h"

inline constexpr int kLogoWidth = 568;
inline constexpr int kLogoHeight = 142;

// LogoRows[0] is the top row of the logo; each row is its own heap block of 568 bytes.
extern uint8_t* LogoRows[kLogoHeight];

void LoadPicture(ImageSlot slot);
void LoadLogo();
// Forgets the logo rows (the heap itself is reset by the platform).
void ResetPictures();
