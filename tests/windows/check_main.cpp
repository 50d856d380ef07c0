// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "check.h"

namespace check {
namespace {
int failures_in_case = 0;
}

std::vector<Case>& Cases() {
  // Built on the first call, because the Register objects of other source files add their cases
  // before main starts, in no fixed order between files.
  static std::vector<Case> cases;
  return cases;
}

void Fail(const char* file, int line, const std::string& what) {
  // Only counts: the case runs on after a failure, and main judges it by this number, set to 0
  // before each case.
  ++failures_in_case;
  std::printf("  %s:%d: %s\n", file, line, what.c_str());
}

}  // namespace check

int main() {
  int passed = 0, failed = 0;
  for (const check::Case& c : check::Cases()) {
    check::failures_in_case = 0;
    c.run();
    std::printf("%s %s.%s\n", check::failures_in_case == 0 ? "[  OK  ]" : "[FAILED]", c.suite, c.name);
    (check::failures_in_case == 0 ? passed : failed)++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
