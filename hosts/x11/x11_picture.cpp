// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/x11/x11_picture.h"

#include <cstdlib>
#include <memory>
#include <string>

// Keeps one image the size of the window, has the painter update it and puts the changed
// rectangles on the window. EnsureImage runs before each picture and rebuilds the image, its pixel
// layout and the converter when the size changes. For a shared image, Show records the serial of
// its last put in last_put_, and WaitUntilRead holds back the next painting until the server has
// passed that request. Extension events are numbered from a base the server assigns, hence the sum
// for the completion type.
X11Picture::X11Picture(Display* display, Window window, Visual* visual, int depth, bool shared)
    : display_(display), window_(window), visual_(visual), depth_(depth), shm_(shared) {
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  if (shm_) completion_type_ = XShmGetEventBase(display_) + ShmCompletion;
}

// Both steps talk to the server, so the display must still be open when this object goes.
X11Picture::~X11Picture() {
  ReleaseImage();
  XFreeGC(display_, gc_);
}

bool X11Picture::Writable(Display* display, Visual* visual, int depth) {
  if (visual == nullptr || visual->c_class != TrueColor) return false;
  // A 1×1 image without data, made only to learn the bits per pixel and byte order Xlib uses for
  // this depth; the visual itself gives just the masks.
  XImage* probe =
      XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, 1, 1, 32, 0);
  if (probe == nullptr) return false;
  const PixelLayout layout{static_cast<uint32_t>(visual->red_mask), static_cast<uint32_t>(visual->green_mask),
                           static_cast<uint32_t>(visual->blue_mask), probe->bits_per_pixel,
                           probe->byte_order == MSBFirst};
  XDestroyImage(probe);
  return Converts(layout);
}

bool X11Picture::AwaitingDisplay() const {
  // With last_put_ at 120, this holds while the newest request known to be processed is 119 or
  // earlier. 0 means no shared put is pending.
  return last_put_ != 0 && LastKnownRequestProcessed(display_) < last_put_;
}

void X11Picture::WaitUntilRead() {
  if (!shm_ || image_ == nullptr) return;
  // Its completion event is usually on the connection by now: read what is there, without waiting.
  if (AwaitingDisplay()) XEventsQueued(display_, QueuedAfterReading);
  // The round trip is the last resort; False keeps the queued events for the event loop.
  if (AwaitingDisplay()) XSync(display_, False);
  last_put_ = 0;
}

void X11Picture::Prepare(int w, int h) { EnsureImage(w, h); }

void X11Picture::Show(const MonitorState& state, int w, int h) {
  if (!EnsureImage(w, h)) return;
  // Must come before painting, or the server could read a shared image half overwritten with the
  // next picture.
  WaitUntilRead();
  changed_.clear();
  if (direct_) {
    // The canvas takes its stride in pixels, and a line of the image may be padded beyond w.
    painter_.Paint(state, Canvas{reinterpret_cast<uint32_t*>(image_->data), image_->bytes_per_line / 4, w, h},
                   changed_);
  } else {
    painter_.Paint(state, Canvas{painted_.data(), w, w, h}, changed_);
    const PixelConverter& converter = *converter_;
    const int bytes_per_pixel = layout_.bits_per_pixel / 8;
    for (const PictureRect& r : changed_) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        // At 16 bits a pixel and 1600 bytes a line, x = 10, y = 2 lands at byte 2 * 1600 + 20 =
        // 3220.
        converter.Convert(painted_.data() + static_cast<size_t>(y) * static_cast<size_t>(w) + r.x,
                          reinterpret_cast<uint8_t*>(image_->data) +
                              static_cast<size_t>(y) * static_cast<size_t>(image_->bytes_per_line) +
                              static_cast<size_t>(r.x * bytes_per_pixel),
                          r.w);
      }
    }
  }
  if (changed_.empty()) return;
  for (size_t i = 0; i < changed_.size(); ++i) {
    const PictureRect& r = changed_[i];
    const auto rw = static_cast<unsigned>(r.w), rh = static_cast<unsigned>(r.h);
    if (shm_) {
      // Only the last put asks for a completion event: the server does the puts in order.
      const bool last = i + 1 == changed_.size();
      // Read immediately before the put, so that it is the serial the put itself gets.
      if (last) last_put_ = NextRequest(display_);
      XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, rw, rh, last ? True : False);
    } else {
      XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, rw, rh);
    }
  }
  XFlush(display_);
  ++shown_;
}

bool X11Picture::EnsureImage(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  if (image_ != nullptr && w == image_w_ && h == image_h_) return true;
  ReleaseImage();
  if (shm_) {
    if (CreateShmImage(display_, visual_, depth_, w, h, shm_image_)) {
      // A server that cannot reach our memory (another machine) refuses the attach.
      if (AttachShmImage(display_, shm_image_)) {
        image_ = shm_image_.image;
      } else {
        DestroyShmImage(display_, shm_image_);
      }
    }
    // Refused once, the pixels go through the connection from then on.
    if (image_ == nullptr) shm_ = false;
  }
  if (image_ == nullptr) {
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (image_ == nullptr) return false;
    // From the C heap, because XDestroyImage releases the data with free.
    image_->data = static_cast<char*>(
        std::calloc(static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(h), 1));
    if (image_->data == nullptr) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
  }
  image_w_ = w;
  image_h_ = h;
  layout_ = PixelLayout{static_cast<uint32_t>(visual_->red_mask), static_cast<uint32_t>(visual_->green_mask),
                        static_cast<uint32_t>(visual_->blue_mask), image_->bits_per_pixel,
                        image_->byte_order == MSBFirst};
  direct_ = PaintsDirectly(layout_);
  if (direct_) {
    painted_.clear();
    painted_.shrink_to_fit();
    converter_.reset();
  } else {
    painted_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    converter_ = std::make_unique<PixelConverter>(layout_);
  }
  NameIt();
  // The new image holds none of the earlier picture, so painting only the changes would leave the
  // rest blank.
  painter_.Invalidate();
  return true;
}

void X11Picture::NameIt() {
  name_ = shm_ ? "X11 shared memory" : "X11 image puts";
  if (direct_) return;
  if (depth_ == 30) {
    name_ += " (10-bit channels)";
  } else if (layout_.bits_per_pixel == 16) {
    name_ += " (" + std::to_string(depth_) + "-bit pixels)";
  } else {
    name_ += " (converted pixels)";
  }
}

void X11Picture::ReleaseImage() {
  if (image_ == nullptr) return;
  if (image_ == shm_image_.image) {
    DestroyShmImage(display_, shm_image_);
  } else {
    XDestroyImage(image_);  // and its memory
  }
  image_ = nullptr;
  // The serial belonged to a put from the image just released; the next one has nothing to wait
  // for.
  last_put_ = 0;
}
