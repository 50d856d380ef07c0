// SPDX-License-Identifier: GPL-3.0-or-later
// The swinging logo: the 568x142 logo seen through the 320x200 screen as through a window that moves
// along two sine paths. Every frame DrawLogo rewrites the whole BackBuffer: each screen row inside the
// logo gets its visible run of logo pixels in one block with colour 0 on either side, every row outside
// it is filled with colour 0 at once. StepPan then takes the next offsets from the pan tables, the
// vertical phase stepping twice as fast as the horizontal one (close to a figure of eight).
#include "effects/logo_pan.h"

#include <algorithm>
#include <cstring>

#include "effects/wave_tables.h"
#include "platform/display.h"
#include "resources/picture.h"

int16_t PanX = 0;
int16_t PanY = 0;
uint8_t PanPhaseX = 0;
uint8_t PanPhaseY = 0;

namespace {

constexpr uint8_t kBackground = 0;
constexpr uint8_t kPanPhaseXStep = 1;
constexpr uint8_t kPanPhaseYStep = 2;
constexpr int kChunkBytes = 16;

// Screen columns [first, last) show logo columns [first + PanX, last + PanX), the same in every row;
// screen rows [top, bottom) show logo rows [top + PanY, bottom + PanY).
struct Window {
  int first, last, top, bottom;
};

Window VisibleWindow() {
  const int first = std::clamp(-PanX, 0, kScreenWidth);
  const int last = std::clamp(kLogoWidth - PanX, first, kScreenWidth);
  const int top = std::clamp(-PanY, 0, kScreenHeight);
  const int bottom = std::clamp(kLogoHeight - PanY, top, kScreenHeight);
  return {first, last, top, bottom};
}

// Runs of bytes are moved in 16-byte chunks, the last chunk overlapping the one before: for lengths it
// knows to be at most a row, the compiler would otherwise emit string instructions that cost more than
// the copy itself.
void CopyRun(uint8_t* target, const uint8_t* source, int bytes) {
  if (bytes < kChunkBytes) {
    for (int i = 0; i < bytes; ++i) target[i] = source[i];
    return;
  }
  for (int i = 0; i + kChunkBytes <= bytes; i += kChunkBytes)
    std::memcpy(target + i, source + i, kChunkBytes);
  std::memcpy(target + bytes - kChunkBytes, source + bytes - kChunkBytes, kChunkBytes);
}

// Any processor: colour 0 first, then the logo's run copied over it in each row.
void DrawLogoPortable(const Window& w) {
  if (w.first == 0 && w.last == kScreenWidth) {
    // The rows above and below the logo, each band in one operation.
    std::memset(BackBuffer, kBackground, w.top * kScreenWidth);
    std::memset(BackBuffer + w.bottom * kScreenWidth, kBackground, (kScreenHeight - w.bottom) * kScreenWidth);
  } else {
    // Colour 0 on one side of every row as well: cheaper as one fill of the frame than row by row.
    std::memset(BackBuffer, kBackground, kScreenBytes);
  }
  for (int y = w.top; y < w.bottom; ++y) {
    CopyRun(BackBuffer + y * kScreenWidth + w.first, LogoRows[y + PanY] + w.first + PanX, w.last - w.first);
  }
}

#if defined(__x86_64__) && !defined(_WIN32)
constexpr int kWideBytes = 64;
constexpr int kWideChunksPerRow = kScreenWidth / kWideBytes;
static_assert(kScreenWidth % kWideBytes == 0);

using Bytes64 = char __attribute__((vector_size(kWideBytes)));

// The bytes of the 64 at `source` whose bits are set in `shown`, and colour 0 for the others, which are
// never read: the processor's masked load (AVX-512BW), taken without the intrinsics header.
__attribute__((target("avx512f,avx512bw"))) inline Bytes64 LoadShown(uintptr_t source, uint64_t shown) {
  // An address, not a pointer, because the 64 bytes may begin before the logo row's first (they are
  // masked off and never read): a pointer there would point outside its array.
#if defined(__clang__)
  return __builtin_ia32_loaddquqi512_mask(
      reinterpret_cast<const Bytes64*>(source),  // NOLINT(performance-no-int-to-ptr)
      Bytes64{}, shown);
#else
  return __builtin_ia32_loaddquqi512_mask(
      reinterpret_cast<const char*>(source),  // NOLINT(performance-no-int-to-ptr)
      Bytes64{}, shown);
#endif
}

// With 64-byte vectors and byte masks every byte of the frame is written once: a row inside the logo is
// five 64-byte stores, each of a load from the logo row in which the bytes outside the visible run are
// masked off, so that they read as colour 0 and the logo row is never read outside its own bytes.
__attribute__((target("avx512f,avx512bw"))) void DrawLogoWide(const Window& w) {
  std::memset(BackBuffer, kBackground, w.top * kScreenWidth);
  // Which bytes of each 64-byte chunk of a row show the logo: [first, last) cut to the chunk.
  uint64_t shown[kWideChunksPerRow];
  for (int c = 0; c < kWideChunksPerRow; ++c) {
    const int from = std::clamp(w.first - c * kWideBytes, 0, kWideBytes);
    const int to = std::clamp(w.last - c * kWideBytes, 0, kWideBytes);
    const uint64_t below_to = to == kWideBytes ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    const uint64_t below_from = from == kWideBytes ? ~uint64_t{0} : (uint64_t{1} << from) - 1;
    shown[c] = below_to & ~below_from;
  }
  for (int y = w.top; y < w.bottom; ++y) {
    uint8_t* target = BackBuffer + y * kScreenWidth;
    // Screen column 0 of this row in the logo row's addresses; it may lie outside the row, and only the
    // shown bytes are read.
    const uintptr_t column_zero =
        reinterpret_cast<uintptr_t>(LogoRows[y + PanY]) + static_cast<uintptr_t>(PanX);
#pragma GCC unroll 5
    for (int c = 0; c < kWideChunksPerRow; ++c) {
      const Bytes64 bytes = LoadShown(column_zero + static_cast<uintptr_t>(c * kWideBytes), shown[c]);
      std::memcpy(target + c * kWideBytes, &bytes, sizeof bytes);
    }
  }
  std::memset(BackBuffer + w.bottom * kScreenWidth, kBackground, (kScreenHeight - w.bottom) * kScreenWidth);
}

bool WideCopiesAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#else
bool WideCopiesAvailable() { return false; }
void DrawLogoWide(const Window& w) { DrawLogoPortable(w); }
#endif

bool wide_copies = WideCopiesAvailable();

}  // namespace

void DrawLogo() {
  const Window w = VisibleWindow();
  if (wide_copies) {
    DrawLogoWide(w);
  } else {
    DrawLogoPortable(w);
  }
}

bool UseWideLogoCopies(bool use) {
  wide_copies = use && WideCopiesAvailable();
  return wide_copies;
}

void StepPan() {
  PanX = PanXTable[PanPhaseX];
  PanPhaseX = static_cast<uint8_t>(PanPhaseX + kPanPhaseXStep);
  PanY = PanYTable[PanPhaseY];
  PanPhaseY = static_cast<uint8_t>(PanPhaseY + kPanPhaseYStep);
}

void ResetLogoPan() {
  PanX = 0;
  PanY = 0;
  PanPhaseX = 0;
  PanPhaseY = 0;
}
