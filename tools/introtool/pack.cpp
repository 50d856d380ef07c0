#include <cstdio>

#include "introtool/commands.h"

int RunPackCommand(const std::vector<std::string>&) {
  std::fputs("introtool pack: not built yet\n", stderr);
  return 1;
}
int RunInspectCommand(const std::vector<std::string>&) {
  std::fputs("introtool inspect: not built yet\n", stderr);
  return 1;
}
int RunVerifyCommand(const std::vector<std::string>&) {
  std::fputs("introtool verify: not built yet\n", stderr);
  return 1;
}
