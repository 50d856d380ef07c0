// SPDX-License-Identifier: GPL-3.0-or-later
// The intro in a browser page: the program file is the one the page named (startIntro's programFile),
// the release files are beside it, and the exit code goes back to the page's Promise.
#include <emscripten.h>

#include <string>

#include "hosts/web/web_host.h"
#include "hosts/web/web_system.h"
#include "intro/run_intro.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

EM_JS(int, web_program_url_bytes, (), { return lengthBytesUTF8(Module.introHost.programUrl); });
EM_JS(void, web_copy_program_url, (char* destination, int bytes),
      { stringToUTF8(Module.introHost.programUrl, destination, bytes); });
EM_JS(void, web_start_clock, (), { Module.introHost.startClock(); });
EM_JS(void, web_finish, (int code), { Module.introHost.finish(code); });

}  // namespace

int main() {
  std::string program_url(static_cast<size_t>(web_program_url_bytes()) + 1, '\0');
  web_copy_program_url(program_url.data(), static_cast<int>(program_url.size()));
  program_url.pop_back();
  SetProgramPath(program_url);
  InstallSystem(&TheWebSystem());
  ResetIntroState();
  const int code = RunOnFreshMachine(
      TheWebHost(), [] { RunIntro(); },
      [] {
        web_start_clock();
        TheWebHost().LatchNow();
      });
  TheWebHost().LatchNow();
  web_finish(code);
  return code;
}
