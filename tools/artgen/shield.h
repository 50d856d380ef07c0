// SPDX-License-Identifier: GPL-3.0-or-later
// The shield shared by the integrity and altered pictures: a heater shield with a lit rim, a quartered
// face and a padlock in the middle.
#pragma once

#include "art.h"

namespace artgen {

struct ShieldStyle {
  int centre_x = 0;
  int top = 0;
  int half_width = 0;
  int height = 0;
  Ramp rim;         // dark .. bright
  Ramp face;        // dark .. bright
  Ramp emblem;      // dark .. bright
  uint8_t ink = 0;  // outline and keyhole
};

// Whether (x, y) lies inside the shield outline.
bool InsideShield(const ShieldStyle& s, float x, float y);
// Paints the shield; pixels for which `keep` says false are left alone.
void PaintShield(Picture& p, const ShieldStyle& s);

}  // namespace artgen
