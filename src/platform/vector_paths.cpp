// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector_paths.h"

namespace {

constexpr int kPaths = 2;

bool ProcessorHas(VectorPath path) {
#if defined(__x86_64__)
  // Asked before the C++ library's own start may have run (from other files' static initialisers).
  __builtin_cpu_init();
  switch (path) {
    case VectorPath::kAvx2: return __builtin_cpu_supports("avx2");
#if !defined(_WIN32)
    case VectorPath::kAvx512: return __builtin_cpu_supports("avx512f");
#endif
    default: return false;
  }
#else
  (void)path;
  return false;
#endif
}

struct Paths {
  bool used[kPaths];
  Paths() : used{ProcessorHas(VectorPath::kAvx2), ProcessorHas(VectorPath::kAvx512)} {}
};

// Made at its first use, so that a static initialiser elsewhere that asks sees the answer.
Paths& ThePaths() {
  static Paths paths;
  return paths;
}

}  // namespace

bool VectorPathUsed(VectorPath path) { return ThePaths().used[static_cast<int>(path)]; }

bool UseVectorPath(VectorPath path, bool use) {
  ThePaths().used[static_cast<int>(path)] = use && ProcessorHas(path);
  return VectorPathUsed(path);
}
