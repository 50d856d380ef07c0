// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the Windows window's cost: the least a plain Win32 program does to show the intro's
// animation through GDI. One thread replays recorded 320x200 frames (a file of raw 32-bit BGRA pictures,
// one after another, as `ffmpeg -pix_fmt bgra -f rawvideo` writes them) at 70.086 Hz: it waits to
// absolute deadlines taken from QueryPerformanceCounter (timeBeginPeriod(1), one wake per refresh unless
// a window message comes), finds the bands of rows that changed since the last frame, scales only those
// bands nearest-neighbour into a DIB section of the window's size and copies it to the window
// with one BitBlt a band. The frames are read one at a time, never held all at once. Nothing of the intro is
// linked: the frames are all it knows.
//
//   gdi_floor.exe FRAMES_FILE WIDTHxHEIGHT SECONDS
//
// The client area is WIDTHxHEIGHT, the window at 0,0; after SECONDS it closes and the program exits 0.
#include <windows.h>
// mmsystem.h after windows.h, whose types it uses
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
constexpr size_t kFramePixels = size_t{kSourceWidth} * kSourceHeight;
constexpr double kRefreshHz = 70.086;

bool g_closed = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: g_closed = true; return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

struct Band {
  int left, top, right, bottom;  // in the picture's pixels, right and bottom past the end
};

// The changed pixels as bands of consecutive changed rows, each as wide as its rows' changes.
void ChangedBands(const uint32_t* now, const uint32_t* before, std::vector<Band>& bands) {
  bands.clear();
  bool open = false;
  for (int y = 0; y < kSourceHeight; ++y) {
    const uint32_t* a = now + size_t{kSourceWidth} * y;
    const uint32_t* b = before + size_t{kSourceWidth} * y;
    if (std::memcmp(a, b, kSourceWidth * 4) == 0) {
      open = false;
      continue;
    }
    int l = 0, r = kSourceWidth;
    while (a[l] == b[l]) ++l;
    while (a[r - 1] == b[r - 1]) --r;
    if (open) {
      Band& band = bands.back();
      band.bottom = y + 1;
      if (l < band.left) band.left = l;
      if (r > band.right) band.right = r;
    } else {
      bands.push_back({l, y, r, y + 1});
      open = true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: gdi_floor.exe FRAMES_FILE WIDTHxHEIGHT SECONDS\n");
    return 2;
  }
  const double seconds = std::atof(argv[3]);
  // One frame at a time from the file (from its start again at its end), so that the frames are never
  // all in memory.
  FILE* frames = std::fopen(argv[1], "rb");
  std::vector<uint32_t> picture(kFramePixels), shown(kFramePixels, 0xFFFFFFFFu);
  if (frames == nullptr || std::fread(picture.data(), 4, kFramePixels, frames) != kFramePixels) {
    std::fprintf(stderr, "gdi_floor: no frames in %s\n", argv[1]);
    return 1;
  }

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"gdi_floor";
  RegisterClassW(&window_class);
  RECT frame{0, 0, width, height};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  AdjustWindowRect(&frame, style, FALSE);
  const HWND window = CreateWindowW(L"gdi_floor", L"gdi_floor", style, 0, 0, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC window_dc = GetDC(window);
  const HBITMAP section = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC memory_dc = CreateCompatibleDC(window_dc);
  SelectObject(memory_dc, section);
  auto* pixels = static_cast<uint32_t*>(bits);

  // Nearest-neighbour maps from window columns and rows to the picture's.
  std::vector<int> column_of(width), first_column(kSourceWidth + 1, width);
  for (int x = width - 1; x >= 0; --x) {
    column_of[x] = x * kSourceWidth / width;
    first_column[column_of[x]] = x;
  }
  std::vector<int> first_row(kSourceHeight + 1, height);
  for (int y = height - 1; y >= 0; --y) first_row[y * kSourceHeight / height] = y;

  std::vector<Band> bands;
  timeBeginPeriod(1);
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const double ticks_per_frame = static_cast<double>(frequency.QuadPart) / kRefreshHz;
  const LONGLONG end = start.QuadPart + static_cast<LONGLONG>(seconds * frequency.QuadPart);

  for (uint64_t index = 0; !g_closed; ++index) {
    if (index > 0 && std::fread(picture.data(), 4, kFramePixels, frames) != kFramePixels) {
      std::rewind(frames);
      if (std::fread(picture.data(), 4, kFramePixels, frames) != kFramePixels) break;
    }
    ChangedBands(picture.data(), shown.data(), bands);  // the first frame is whole: nothing matches
    for (const Band& band : bands) {
      const int x0 = first_column[band.left], x1 = first_column[band.right];
      const int y0 = first_row[band.top], y1 = first_row[band.bottom];
      for (int y = y0; y < y1; ++y) {
        const uint32_t* source = picture.data() + size_t{kSourceWidth} * (y * kSourceHeight / height);
        uint32_t* target = pixels + size_t(width) * y;
        for (int x = x0; x < x1; ++x) target[x] = source[column_of[x]];
      }
    }
    GdiFlush();
    for (const Band& band : bands) {
      const int x0 = first_column[band.left], x1 = first_column[band.right];
      const int y0 = first_row[band.top], y1 = first_row[band.bottom];
      BitBlt(window_dc, x0, y0, x1 - x0, y1 - y0, memory_dc, x0, y0, SRCCOPY);
    }
    picture.swap(shown);
    const LONGLONG deadline = start.QuadPart + static_cast<LONGLONG>((index + 1) * ticks_per_frame);
    if (deadline >= end) break;
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      QueryPerformanceCounter(&now);
      if (now.QuadPart >= deadline || g_closed) break;
      // Rounded up: waking a little late costs nothing (the deadlines are absolute), waking early spins.
      const DWORD ms = static_cast<DWORD>(((deadline - now.QuadPart) * 1000 + frequency.QuadPart - 1) /
                                          frequency.QuadPart);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    }
  }
  timeEndPeriod(1);
  std::fclose(frames);
  DeleteDC(memory_dc);
  DeleteObject(section);
  ReleaseDC(window, window_dc);
  DestroyWindow(window);
  return 0;
}
