// introtool: build, look into and run program files of the intro.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/linux/posix_system.h"
#include "introtool/commands.h"

namespace {

void PrintUsage() {
  std::fputs(
      "usage: introtool COMMAND ...\n"
      "  pack     assemble a program file from the executable, four pictures and the release files\n"
      "  inspect  show a program file's trailer (and render its pictures with --render DIR)\n"
      "  verify   run the release check of a program file over the release files in a folder\n"
      "  record   run the intro headless and write its timeline, frames and screens\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  InstallSystem(&ThePosixSystem());
  if (argc < 2) {
    PrintUsage();
    return 2;
  }
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "record") return RunRecordCommand(args);
  if (command == "pack") return RunPackCommand(args);
  if (command == "inspect") return RunInspectCommand(args);
  if (command == "verify") return RunVerifyCommand(args);
  if (command == "testart") return RunTestArtCommand(args);
  PrintUsage();
  return 2;
}
