// SPDX-License-Identifier: GPL-3.0-or-later
// introtool: packs the intro with a release, and looks into, checks and records program files.
#include <string>
#include <vector>

#include "hosts/posix/posix_system.h"
#include "introtool/introtool.h"

int main(int argc, char** argv) {
  InstallSystem(&ThePosixSystem());
  return RunIntrotool(std::vector<std::string>(argv + 1, argv + argc));
}
