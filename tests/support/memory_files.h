// SPDX-License-Identifier: GPL-3.0-or-later
// Files held in memory, for tests and fuzzing: a HostSystem that reads the names mounted here from
// memory and hands every other name to the POSIX system beneath it. MountMemoryFile installs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

// The one instance (over the POSIX system).
HostSystem& TheMemoryFilesSystem();

// From now on an open of exactly this name reads these bytes (the memory system is installed).
void MountMemoryFile(std::string name, std::vector<uint8_t> bytes);
void UnmountMemoryFiles();
// The files open through the memory system now (memory files and the system's own), for tests that
// check that nothing is cached or left open.
int OpenFileCount();
