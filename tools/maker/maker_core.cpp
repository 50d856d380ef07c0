// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's module: introtool's packer (texts parser, picture fit, block and trailer writers, release
// fold) and the headless recorder, called by maker_core_api.js with the bytes the page read. The calls
// are plain C functions: the page puts each call's inputs in with maker_input_add and reads its reply
// (strings, byte arrays, numbers) back, so no binding library is carried.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/posix/posix_system.h"
#include "integrity/checksum.h"
#include "intro/run_intro.h"
#include "introtool/little_endian.h"
#include "introtool/pack_checks.h"
#include "introtool/pack_writer.h"
#include "introtool/picture_fit.h"
#include "introtool/texts_file.h"
#include "maker/maker_defaults.h"
#include "monitor/monitor_colours.h"
#include "monitor/monitor_state.h"
#include "platform/display.h"
#include "platform/process.h"
#include "resources/picture.h"
#include "resources/trailer.h"

namespace {

// What the page put in for the next call, and what the last call gave back.
std::vector<std::vector<uint8_t>> inputs;
std::vector<std::string> reply_strings;
std::vector<std::vector<uint8_t>> reply_bytes;
std::vector<double> reply_numbers;

void ClearReply() {
  reply_strings.clear();
  reply_bytes.clear();
  reply_numbers.clear();
}

std::string InputString(size_t i) { return std::string(inputs[i].begin(), inputs[i].end()); }

// The name the maker's command (docs/maker.md) gives a slot's picture file: SLOT.png or SLOT.bmp.
std::string PictureName(ImageSlot slot, const std::vector<uint8_t>& bytes) {
  return std::string(kSlotNames[static_cast<int>(slot)]) +
         (IsPngSignature(bytes.data(), bytes.size()) ? ".png" : ".bmp");
}

// A slot's 8-bit picture file (rows bottom-up) as RGBA through the palette its load leaves, top row
// first; empty when the file is not of the slot's size.
std::vector<uint8_t> SlotBmpRgba(ImageSlot slot, const std::vector<uint8_t>& bmp) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  if (bmp.size() != static_cast<size_t>(g.picture_bytes)) return {};
  uint32_t colours[kPaletteEntries];
  PaletteToArgb(SlotScreenPalette(slot, bmp.data() + kPalettePictureOffset), colours);
  std::vector<uint32_t> argb(static_cast<size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    const uint8_t* row =
        bmp.data() + kPictureHeaderBytes + static_cast<size_t>(g.height - 1 - y) * g.stored_row_bytes;
    for (int x = 0; x < g.width; ++x) argb[static_cast<size_t>(y) * g.width + x] = colours[row[x]];
  }
  std::vector<uint8_t> rgba(argb.size() * 4);
  ArgbToBytes(argb.data(), argb.size(), PixelBytes::kRgba, rgba.data());
  return rgba;
}

// The screen as it stands (320x200 through the DAC), RGBA.
std::vector<uint8_t> ScreenRgba() {
  uint32_t colours[kPaletteEntries];
  PaletteToArgb(CurrentPalette(), colours);
  std::vector<uint32_t> argb(kScreenBytes);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = colours[ScreenMemory[i]];
  std::vector<uint8_t> rgba(argb.size() * 4);
  ArgbToBytes(argb.data(), argb.size(), PixelBytes::kRgba, rgba.data());
  return rgba;
}

// The text page as the monitor shows it (720x400, the cursor lit), RGBA.
std::vector<uint8_t> TextPageRgba() {
  static MonitorState state;
  CaptureMonitorState(state);
  state.cursor_lit = true;
  std::vector<uint32_t> argb;
  int width = 0;
  int height = 0;
  RenderMonitorImage(state, argb, width, height);
  std::vector<uint8_t> rgba(argb.size() * 4);
  ArgbToBytes(argb.data(), argb.size(), PixelBytes::kRgba, rgba.data());
  return rgba;
}

std::vector<ChecksumFold> folds;

// The frame of the animation the screens show.
constexpr uint32_t kAnimationFrame = 350;

// Ends a run of the intro once it has shown what was wanted of it.
struct SeenEnough {};

struct RunScreens {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> long_pauses;  // graphics mode, in order
  std::vector<uint8_t> animation;
  std::vector<uint8_t> closing;
};

// Runs the intro in program_file on the headless machine with `folder` as the current folder, keeping
// the screen at each long pause in graphics mode; stops after `stop_after_pauses` of them when not 0.
RunScreens RunForScreens(const std::string& program_file, const std::string& folder,
                         size_t stop_after_pauses) {
  RunScreens out;
  HeadlessHost host;
  host.timeline_sink = [](const TimelineEvent&) {};
  host.on_long_pause = [&](uint16_t ms) {
    out.long_pauses.emplace_back(ms, ScreenRgba());
    if (stop_after_pauses != 0 && out.long_pauses.size() >= stop_after_pauses) throw SeenEnough{};
  };
  host.on_present = [&](uint32_t frame) {
    if (frame == kAnimationFrame) out.animation = ScreenRgba();
  };
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  SetProgramPath(program_file);
  std::filesystem::current_path(folder);
  try {
    RunHeadless(host, [] { RunIntro(); });
    out.closing = TextPageRgba();
  } catch (const SeenEnough&) {
  }
  std::filesystem::current_path("/");
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

}  // namespace

extern "C" {

void maker_input_reset() { inputs.clear(); }
void maker_input_add(const uint8_t* data, size_t size) { inputs.emplace_back(data, data + size); }

size_t maker_reply_strings() { return reply_strings.size(); }
const char* maker_reply_string(size_t i) { return reply_strings[i].c_str(); }
size_t maker_reply_arrays() { return reply_bytes.size(); }
const uint8_t* maker_reply_array_data(size_t i) { return reply_bytes[i].data(); }
size_t maker_reply_array_size(size_t i) { return reply_bytes[i].size(); }
double maker_reply_number(size_t i) { return reply_numbers[i]; }

// Arrays: texts.toml, then the farewell, altered, integrity and logo pictures (init's PNG files).
void maker_defaults() {
  ClearReply();
  reply_bytes.emplace_back(kDefaultTexts.begin(), kDefaultTexts.end());
  for (const auto& picture : kDefaultPictures) reply_bytes.emplace_back(picture.begin(), picture.end());
}

// Input 0: the texts file. Strings: its problems.
void maker_check_texts() {
  ClearReply();
  reply_strings = ParseTextsFile("texts.toml", InputString(0)).problems;
}

// Input 0: the picture file. Strings: the lines pack prints for it, then (after number 0 of them) its
// problems; arrays: the source and the fitted picture as RGBA; numbers: lines, width, height.
void maker_fit_picture(int slot_number, int dither) {
  ClearReply();
  const auto slot = static_cast<ImageSlot>(slot_number);
  const SlotGeometry& g = kSlotGeometry[slot_number];
  const std::string name = PictureName(slot, inputs[0]);
  const bool png = IsPngSignature(inputs[0].data(), inputs[0].size());
  std::vector<uint8_t> source = png ? SlotPngRgba(inputs[0], slot) : SlotBmpRgba(slot, inputs[0]);
  SlotPictureInput picture = TakeSlotPicture(name, slot, inputs[0], dither != 0);
  size_t lines = 0;
  if (picture.problems.empty()) {
    reply_strings.push_back(picture.summary);
    lines = 1;
  }
  for (const std::string& problem : picture.problems) reply_strings.push_back(problem);
  std::vector<uint8_t> fitted = SlotBmpRgba(slot, picture.bmp);
  const bool sized = !source.empty();
  reply_numbers = {static_cast<double>(lines), sized ? static_cast<double>(g.width) : 0.0,
                   sized ? static_cast<double>(g.height) : 0.0};
  reply_bytes.push_back(std::move(source));
  reply_bytes.push_back(std::move(fitted));
}

int maker_fold_new() {
  folds.emplace_back();
  return static_cast<int>(folds.size() - 1);
}
void maker_fold_update(int fold, const uint8_t* data, size_t size) { folds[fold].Update(data, size); }
void maker_fold_end_file(int fold) { folds[fold].EndFile(); }
double maker_fold_value(int fold) {
  const ChecksumBytes& value = folds[fold].Value();
  return static_cast<double>(U32(value.data()));
}

// Inputs: the bare intro, the texts file, the farewell, altered, integrity and logo pictures, then the
// release names; `given` has bit 0 for the bare intro, 1 for the texts and 2-5 for the pictures (the
// others stand for the default). Arrays: the program file; or strings: the problems.
void maker_pack(int target, int given, int dither, double checksum) {
  ClearReply();
  const bool web = target == 2;
  if (!web && (given & 1) == 0) {
    reply_strings.push_back(std::string("no ") + (target == 0 ? "Linux" : "Windows") + " intro given");
    return;
  }
  PackParts parts;
  if ((given & 2) != 0) {
    TextsFileRead read = ParseTextsFile("texts.toml", InputString(1));
    if (!read.problems.empty()) {
      reply_strings = std::move(read.problems);
      return;
    }
    parts.texts = std::move(read.texts);
  }
  // The empty WebAssembly module `pack --target web` starts its program file with.
  static const std::vector<uint8_t> kEmptyWasmModule = {0, 'a', 's', 'm', 1, 0, 0, 0};
  parts.executable = web ? TakeExecutable(".empty-module.wasm", kEmptyWasmModule)
                         : TakeExecutable(target == 0 ? "intro" : "intro.exe", inputs[0]);
  for (int s = 0; s < kImageSlots; ++s) {
    const auto slot = static_cast<ImageSlot>(s);
    std::vector<uint8_t> bytes = (given & (4 << s)) != 0 ? inputs[2 + s]
                                                         : std::vector<uint8_t>(kDefaultPictures[s].begin(),
                                                                                kDefaultPictures[s].end());
    const std::string name = PictureName(slot, bytes);
    parts.pictures[s] = TakeSlotPicture(name, slot, std::move(bytes), dither != 0);
  }
  for (size_t i = 6; i < inputs.size(); ++i) parts.release_names.push_back(InputString(i));
  parts.release_problems =
      CheckReleaseNames(parts.release_names, [](const std::string&) { return std::string(); });
  std::vector<uint8_t> texts_block;
  reply_strings = CheckPackParts(parts, &texts_block, nullptr);
  if (!reply_strings.empty()) return;
  ChecksumBytes sum{};
  PutU32(sum.data(), static_cast<uint32_t>(checksum));
  reply_bytes.push_back(AssemblePackedFile(parts, texts_block, sum));
}

// Input 0: the program file. `release_folder`: where the release files stand for the passed run ("" for
// none: the run takes a copy of the program file listing no release file). Arrays: passed, altered,
// report, animation, farewell, closing (empty where the run did not show it).
void maker_screens(const char* release_folder) {
  ClearReply();
  std::vector<uint8_t> program = inputs[0];
  const bool with_release = release_folder[0] != '\0';
  const bool has_trailer = program.size() >= static_cast<size_t>(kTrailerBytes);
  const size_t trailer_at = has_trailer ? program.size() - kTrailerBytes : 0;
  std::vector<uint8_t> passed_copy = program;
  if (!with_release && has_trailer) {
    const auto none = ScrambleReleaseList(BuildReleaseList({}));
    std::copy(none.begin(), none.end(),
              passed_copy.begin() + static_cast<ptrdiff_t>(trailer_at + kTrailerListOffset));
    std::copy(kChecksumStart.begin(), kChecksumStart.end(),
              passed_copy.begin() + static_cast<ptrdiff_t>(trailer_at + kTrailerChecksumOffset));
  }
  // The altered run: a checksum no fold gives here, in a folder where no release file is.
  std::vector<uint8_t> altered_copy = program;
  if (has_trailer) {
    for (int i = 0; i < 4; ++i) {
      const size_t at = trailer_at + kTrailerChecksumOffset + i;
      altered_copy[at] = static_cast<uint8_t>(~kChecksumStart[i]);
    }
  }
  std::filesystem::create_directories("/maker/empty");
  WriteBytes("/maker/passed-program", passed_copy);
  WriteBytes("/maker/altered-program", altered_copy);
  RunScreens passed =
      RunForScreens("/maker/passed-program", with_release ? release_folder : "/maker/empty", 0);
  RunScreens altered = RunForScreens("/maker/altered-program", "/maker/empty", 3);
  const auto pause_screen = [](const RunScreens& run, size_t index) {
    return index < run.long_pauses.size() ? run.long_pauses[index].second : std::vector<uint8_t>();
  };
  // Passed: 1,000 ms (the picture), 4,000 ms ("passed."), ..., the farewell's 5,000 ms last.
  reply_bytes.push_back(pause_screen(passed, 1));
  // Altered: 1,000 ms, 2,000 ms (the altered picture), 4,000 ms (the report).
  reply_bytes.push_back(pause_screen(altered, 1));
  reply_bytes.push_back(pause_screen(altered, 2));
  reply_bytes.push_back(passed.animation);
  reply_bytes.push_back(passed.long_pauses.size() > 2 ? passed.long_pauses.back().second
                                                      : std::vector<uint8_t>());
  reply_bytes.push_back(passed.closing);
}

}  // extern "C"
