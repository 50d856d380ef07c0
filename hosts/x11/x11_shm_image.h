// SPDX-License-Identifier: GPL-3.0-or-later
// A shared-memory image (MIT-SHM) for the window: made with its segment, attached by the server, and
// freed.
#pragma once

#include <cstddef>

#include "hosts/x11/xlib_api.h"

struct ShmImage {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool attached = false;
  size_t bytes = 0;
};

// The image of w×h pixels of the visual and its segment, in this process only (not yet attached by the
// server): false, and nothing made, when no segment can be had. The segment is removed by the system
// once both sides have detached from it, however the process ends.
bool CreateShmImage(Display* display, Visual* visual, int depth, int w, int h, ShmImage& out);
// The server attaches the segment: false when it cannot (a server on another machine). An error of an
// earlier request still on its way would count as the attach's: sync first where there may be one.
bool AttachShmImage(Display* display, ShmImage& image);
// Detaches (when attached) and frees the image and its segment; the image is empty after it.
void DestroyShmImage(Display* display, ShmImage& image);
