// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the intro chooses a vector path at run time. The build's baseline is the processor's
// base instruction set (x86-64: 16-byte SSE2 vectors); a loop that pays for wider vectors has a second
// version compiled for them (`__attribute__((target("avx2")))`, or "avx512f") and calls it while
// VectorPathUsed() says so. The answer is the processor's, asked once when the program starts
// (__builtin_cpu_supports), unless a test turned the path off to check the baseline on the same machine.
// Builds for other processors have no wider paths, and the Windows build no 64-byte ones: the answer
// there is false.
//
// Where they are taken: the monitor's scaler (AVX2: eight pixels a register, monitor/scaler_taps.cpp)
// and the release fold (AVX-512: two 64-byte lanes, integrity/checksum.cpp).
#pragma once

enum class VectorPath { kAvx2, kAvx512 };

// Whether the wider path is taken: the processor has it and no test turned it off. A load of a flag.
bool VectorPathUsed(VectorPath path);
// For tests: false turns the path off, true gives it back where the processor has it. Returns whether
// it is now taken.
bool UseVectorPath(VectorPath path, bool use);
