// The tests' entry point: the machine reads its files through the POSIX system, as introtool's does.
#include <gtest/gtest.h>

#include "hosts/linux/posix_system.h"

int main(int argc, char** argv) {
  InstallSystem(&ThePosixSystem());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
