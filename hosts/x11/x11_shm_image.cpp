// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/x11/x11_shm_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Set while an X request that may fail is checked (shared memory on a remote display).
bool x_request_failed = false;
// Xlib's default handler would end the process on a refused attach; this one only records the
// error. Xlib ignores the value returned.
int NoteFailure(Display*, XErrorEvent*) {
  x_request_failed = true;
  return 0;
}

}  // namespace

bool CreateShmImage(Display* display, Visual* visual, int depth, int w, int h, ShmImage& out) {
  out = ShmImage{};
  if (w <= 0 || h <= 0) return false;
  XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &out.shm,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (image == nullptr) return false;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
  out.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (out.shm.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  void* memory = shmat(out.shm.shmid, nullptr, 0);
  // Removed by the system once both sides have detached (Linux lets the server attach it still).
  shmctl(out.shm.shmid, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure
    XDestroyImage(image);
    return false;
  }
  out.shm.shmaddr = image->data = static_cast<char*>(memory);
  out.shm.readOnly = False;
  out.image = image;
  out.bytes = bytes;
  return true;
}

bool AttachShmImage(Display* display, ShmImage& image) {
  x_request_failed = false;
  const auto previous = XSetErrorHandler(NoteFailure);
  const bool attached = XShmAttach(display, &image.shm) != 0;
  // The return value of XShmAttach does not tell of a refusal, which comes back later as an X
  // error. The round trip brings it in while NoteFailure is still the handler.
  XSync(display, False);
  XSetErrorHandler(previous);
  image.attached = attached && !x_request_failed;
  return image.attached;
}

void DestroyShmImage(Display* display, ShmImage& image) {
  if (image.image == nullptr) return;
  if (image.attached) {
    XShmDetach(display, &image.shm);
    XSync(display, False);
  }
  shmdt(image.shm.shmaddr);
  // The pixels belonged to the segment, unmapped just above, so the image lets go of them before
  // it is destroyed.
  image.image->data = nullptr;
  XDestroyImage(image.image);
  image = ShmImage{};
}
