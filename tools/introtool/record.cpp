#include <cstdio>

#include "introtool/commands.h"

int RunRecordCommand(const std::vector<std::string>&) {
  std::fputs("introtool record: not built yet\n", stderr);
  return 1;
}
