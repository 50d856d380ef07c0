// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Holds the host and system as borrowed pointers: installing replaces the previous one, and the
// installed object must outlive its use.
Host* installed_host = nullptr;
HostSystem* installed_system = nullptr;

[[noreturn]] void Missing(const char* what) {
  std::fprintf(stderr, "intro: no %s installed: the entry point must install one before the intro runs\n",
               what);
  std::abort();
}

}  // namespace

Host& CurrentHost() {
  if (installed_host == nullptr) Missing("host");
  return *installed_host;
}

void InstallHost(Host* host) { installed_host = host; }

// Does nothing without a host, unlike CurrentHost, so file reads can run with just a system
// installed.
void HostBusy() {
  if (installed_host != nullptr) installed_host->Busy();
}

HostSystem& CurrentSystem() {
  if (installed_system == nullptr) Missing("host system");
  return *installed_system;
}

void InstallSystem(HostSystem* system) { installed_system = system; }
