// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of showing the picture at 4:3 in an output of any size: the letter-boxed rectangle, and
// the integer nearest-neighbour prescale that comes before the linear fit.
#pragma once

#include <cstdint>

// Where the picture goes in an output of out_w x out_h pixels: the largest 4:3 rectangle, centred.
struct PictureRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(int out_w, int out_h);

// The integer nearest-neighbour prescale for showing a src_w x src_h image in a target_w x target_h
// rectangle: the smallest factors that reach the target on each axis, so that the linear fit after
// it only ever shrinks and blends at most one output pixel at each source pixel's edge.
struct Prescale {
  int x_factor = 1;
  int y_factor = 1;
  bool operator==(const Prescale&) const = default;
};
Prescale ChoosePrescale(int src_w, int src_h, int target_w, int target_h);

// Each source pixel repeated x_factor times across and y_factor times down, into rows of dst_pitch
// pixels (for a renderer that does the linear fit itself).
void PrescaleImage(const uint32_t* src, int src_w, int src_h, Prescale factors, uint32_t* dst, int dst_pitch);
