// SPDX-License-Identifier: GPL-3.0-or-later
// The window's picture on X11: the latched state painted at the window's size into an image and the
// changed rectangles put on the window. The image is shared with the server (MIT-SHM) where the server
// offers it and can reach this process's memory; else its pixels go through the connection (XPutImage).
// On a screen whose pixels are not the painter's (10-bit channels, 16 bits a pixel, the other byte
// order) the changed rectangles are converted into the image's own. A shared image is written again only
// once the server has read it, which it tells by the completion event that ends each put; no put waits
// for a round trip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/x11/x11_pixels.h"
#include "hosts/x11/x11_shm_image.h"
#include "hosts/x11/xlib_api.h"
#include "monitor/monitor_painter.h"
#include "monitor/monitor_state.h"

class X11Picture {
 public:
  // shared: whether to try shared memory (the server has MIT-SHM).
  X11Picture(Display* display, Window window, Visual* visual, int depth, bool shared);
  ~X11Picture();
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;

  // Whether the visual's pixels can be written at all (TrueColor, 16 or 32 bits a pixel).
  static bool Writable(Display* display, Visual* visual, int depth);

  // Makes the image for a window of w×h before it is first shown (while the server maps the window).
  void Prepare(int w, int h);
  // Paints the state at w×h and puts what changed on the window (flushed, not waited for).
  void Show(const MonitorState& state, int w, int h);
  // The next picture is drawn whole.
  void Invalidate() { painter_.Invalidate(); }
  // For the stats line: "X11 shared memory", "X11 image puts", with how the pixels are converted.
  const char* Name() const { return name_.c_str(); }
  uint64_t Shown() const { return shown_; }

  // Whether the event is the completion of a put of ours (for the event loop to drop).
  bool IsCompletion(const XEvent& event) const { return shm_ && event.type == completion_type_; }
  // Whether a put is not yet known to have been read by the server.
  bool AwaitingDisplay() const;

 private:
  bool EnsureImage(int w, int h);
  void ReleaseImage();
  // Before the image is written again: the last put read (from what came already, else a round trip).
  void WaitUntilRead();
  void NameIt();

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  bool shm_;  // shared memory tried, and not refused
  GC gc_ = nullptr;
  int completion_type_ = -1;
  ShmImage shm_image_;
  XImage* image_ = nullptr;  // shm_image_'s, or one of this process's memory
  int image_w_ = 0;
  int image_h_ = 0;
  bool direct_ = true;  // painted straight into the image
  PixelLayout layout_;
  std::unique_ptr<PixelConverter> converter_;  // where not direct
  std::vector<uint32_t> painted_;              // where not direct: the painter's own picture, 0x00RRGGBB
  unsigned long last_put_ = 0;
  uint64_t shown_ = 0;
  std::string name_;
  MonitorPainter painter_;
  std::vector<PictureRect> changed_;
};
