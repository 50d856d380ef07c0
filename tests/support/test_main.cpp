// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' entry point: the machine reads its files through the POSIX system, as introtool's does,
// with the memory files of support/memory_files.h over it.
#include <gtest/gtest.h>

#include "support/memory_files.h"

int main(int argc, char** argv) {
  InstallSystem(&TheMemoryFilesSystem());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
