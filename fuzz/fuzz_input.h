// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a fuzzer's bytes as a sequence of small values: numbers, byte runs and choices, each taking
// what is left when the input runs out (zeros, or a shorter run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/posix/posix_system.h"

// Every fuzz target reads its files through the POSIX system.
inline const bool kPosixSystemInstalled = (InstallSystem(&ThePosixSystem()), true);

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - used_; }
  uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // Up to count bytes.
  std::vector<uint8_t> Bytes(size_t count) {
    const size_t n = count < Remaining() ? count : Remaining();
    std::vector<uint8_t> out(data_ + used_, data_ + used_ + n);
    used_ += n;
    return out;
  }
  std::vector<uint8_t> Rest() { return Bytes(Remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

// A fatal error report per input would drown libFuzzer's own lines (those go to stderr).
inline void SilenceStandardOutput() { std::freopen("/dev/null", "w", stdout); }

// A headless host on which no key is ever pending.
inline KeyScript NoKeys() {
  KeyScript keys;
  keys.trigger = KeyScript::Trigger::kNever;
  return keys;
}

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                                        \
    }                                                                                          \
  } while (0)
