// SPDX-License-Identifier: GPL-3.0-or-later
// The intro built for the browser's machine (WebAssembly) but run under node on the headless host, so that
// the web build's own code can be checked against the native recorder:
//
//   node intro_record.js PROGRAM_FILE --out DIR [--key-at-frame N] [--key K | --key break]
//
// runs the whole intro on the virtual clock with the release files of the current folder, and writes
// DIR/timeline.jsonl and DIR/text-screen.txt as `introtool record` does, and the text-mode picture at the
// end as the monitor shows it, with the cursor lit and dark (DIR/text-lit.rgba, DIR/text-dark.rgba: 720x400
// red, green, blue, alpha bytes). The exit status is the intro's exit code.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/posix/posix_system.h"
#include "intro/run_intro.h"
#include "monitor/monitor_colours.h"
#include "monitor/monitor_image.h"
#include "platform/display.h"
#include "platform/process.h"

namespace {

constexpr const char* kUsage =
    "usage: node intro_record.js PROGRAM_FILE --out DIR [--key-at-frame N] [--key K | --key break]";

bool WriteFile(const std::string& path, const void* bytes, size_t size) {
  std::ofstream file(path, std::ios::binary);
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  file.close();
  return !file.fail();
}

// The monitor's picture of the adapter as it is, as RGBA bytes.
std::vector<uint8_t> PictureRgba(bool cursor_lit) {
  static MonitorState state;
  CaptureMonitorState(state);
  state.cursor_lit = cursor_lit;
  std::vector<uint32_t> argb;
  int width = 0;
  int height = 0;
  RenderMonitorImage(state, argb, width, height);
  std::vector<uint8_t> rgba(argb.size() * 4);
  ArgbToBytes(argb.data(), argb.size(), PixelBytes::kRgba, rgba.data());
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program_file;
  std::string out_dir;
  KeyScript keys;
  bool usable = true;
  for (int i = 1; i < argc && usable; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--out" && has_value) {
      out_dir = argv[++i];
    } else if (arg == "--key-at-frame" && has_value) {
      const std::string value = argv[++i];
      const char* end = value.data() + value.size();
      const auto [stop, error] = std::from_chars(value.data(), end, keys.after_frame);
      usable = error == std::errc() && stop == end && !value.empty();
    } else if (arg == "--key" && has_value) {
      const std::string value = argv[++i];
      keys.is_break = value == "break";
      usable = keys.is_break || value.size() == 1;
      if (!keys.is_break && usable) keys.ch = static_cast<uint8_t>(value[0]);
    } else if (program_file.empty() && !arg.starts_with("--")) {
      program_file = arg;
    } else {
      usable = false;
    }
  }
  if (!usable || program_file.empty() || out_dir.empty()) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }

  InstallSystem(&ThePosixSystem());
  HeadlessHost host(keys);
  ResetIntroState();
  SetProgramPath(program_file);
  const int exit_code = RunHeadless(host, [] { RunIntro(); });

  const std::string timeline = host.TimelineJsonLines();
  const std::string text = TextScreenLines();
  const std::vector<uint8_t> lit = PictureRgba(true);
  const std::vector<uint8_t> dark = PictureRgba(false);
  if (!WriteFile(out_dir + "/timeline.jsonl", timeline.data(), timeline.size()) ||
      !WriteFile(out_dir + "/text-screen.txt", text.data(), text.size()) ||
      !WriteFile(out_dir + "/text-lit.rgba", lit.data(), lit.size()) ||
      !WriteFile(out_dir + "/text-dark.rgba", dark.data(), dark.size())) {
    std::fprintf(stderr, "intro_record: could not write into %s\n", out_dir.c_str());
    return 1;
  }
  return exit_code;
}
