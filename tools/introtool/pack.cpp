// introtool pack, inspect, verify and testart: the command lines over the packer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "introtool/commands.h"
#include "introtool/packer.h"
#include "introtool/png_writer.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/picture.h"

namespace {

// Parses the arguments of four commands, hands the work to the packer and turns the outcome into
// text and an exit status, 0 for success and 1 for anything else. Inspect and verify both start
// from ReadTrailerView: inspect compares the slots with the file's size and can render them, while
// verify opens the listed release files, folds them and compares the result with the trailer's
// checksum. Rendering runs LoadOneSlot under a headless host once per slot; the slot number
// reaches it through the global render_slot, and the picture comes back through the global screen
// or logo rows.
constexpr const char* kPackUsage =
    "usage: introtool pack --exe EXE --farewell F.bmp --altered A.bmp --integrity I.bmp --logo L.bmp "
    "--out OUT [--release-dir DIR] NAME...";
constexpr const char* kInspectUsage = "usage: introtool inspect FILE [--render DIR]";
constexpr const char* kVerifyUsage = "usage: introtool verify FILE [DIR]";

std::string Hex(const std::array<uint8_t, 4>& bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

// A release name as read from a stranger's trailer, safe to print: bytes outside printable ASCII as \xNN,
// so that control sequences in a name never reach the terminal.
std::string PrintableName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Without the cast a byte such as 0xE9 could be a negative char, and %02X would print it
    // sign-extended as FFFFFFE9, too long for the buffer.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// The headless load of one slot, for rendering.
ImageSlot render_slot = ImageSlot::kLogo;
// Takes no parameter because RunHeadless is given a plain function; render_slot must be set before
// the run. It finishes through EndProgram(0), and RenderSlots counts any status but 0 as a failed
// slot.
void LoadOneSlot() {
  SetVideoMode(kModeGraphics);
  ClearScreenMemory();
  LoadPicture(render_slot);
  EndProgram(0);
}

// Goes on after a slot that fails, so one bad offset does not keep the other pictures from being
// rendered; the result is true only when every slot was written.
bool RenderSlots(const std::string& program_file, const TrailerView& view, const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  bool all = true;
  for (int s = 0; s < kImageSlots; ++s) {
    const SlotGeometry& g = kSlotGeometry[s];
    // Swaps the last three characters for "png", so each name in kSlotPictureFiles needs a
    // three-letter extension.
    const std::string name =
        std::string(kSlotPictureFiles[s]).replace(std::strlen(kSlotPictureFiles[s]) - 3, 3, "png");
    // Added in 64 bits, since an offset close to 4 GiB plus the picture's size would wrap in 32
    // bits and seem to fit. The limit here is the end of the file, not the trailer's start that
    // inspect uses: a picture that overlaps the trailer is flagged there but still rendered.
    if (static_cast<int64_t>(view.offsets[s]) + g.picture_bytes > view.file_bytes) {
      std::fprintf(stderr, "%s: slot %d lies past the end of the file, not rendered\n", program_file.c_str(),
                   s);
      all = false;
      continue;
    }
    SetProgramPath(program_file);
    render_slot = static_cast<ImageSlot>(s);
    HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
    if (RunHeadless(host, LoadOneSlot) != 0) {
      all = false;
      continue;
    }
    const std::string path = (std::filesystem::path(dir) / name).string();
    bool ok = false;
    // The logo is taken from LogoRows, whose rows are copied into one block for the PNG writer;
    // the other slots are taken from the screen they were loaded to.
    if (render_slot == ImageSlot::kLogo) {
      std::vector<uint8_t> logo(static_cast<size_t>(kLogoWidth) * kLogoHeight);
      for (int r = 0; r < kLogoHeight; ++r)
        std::memcpy(&logo[static_cast<size_t>(r) * kLogoWidth], LogoRows[r], kLogoWidth);
      ok = WriteIndexedPng(path, kLogoWidth, kLogoHeight, logo.data(), CurrentPalette());
      ResetPictures();
    } else {
      ok = WriteIndexedPng(path, kScreenWidth, kScreenHeight, ScreenMemory, CurrentPalette());
    }
    if (!ok) {
      std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
      all = false;
    } else {
      std::printf("rendered slot %d to %s\n", s, path.c_str());
    }
  }
  return all;
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args) {
  PackInputs in;
  const char* slot_options[kImageSlots] = {"--farewell", "--altered", "--integrity", "--logo"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so the main loop does not see it
    // again as a release name. False when the option is the last argument.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    bool ok = true;
    bool matched = false;
    for (int s = 0; s < kImageSlots; ++s) {
      if (a == slot_options[s]) {
        ok = value(in.pictures[s]);
        matched = true;
      }
    }
    // The loop above has already taken the value. This empty branch keeps the slot option from
    // reaching the "--" test below, which would refuse it; a still refers to the option itself,
    // though i has moved on.
    if (matched) {
    } else if (a == "--exe") {
      ok = value(in.executable);
    } else if (a == "--out") {
      ok = value(in.output);
    } else if (a == "--release-dir") {
      ok = value(in.release_dir);
    } else if (a.rfind("--", 0) == 0) {
      ok = false;
    } else {
      in.release_names.push_back(a);
    }
    if (!ok) {
      std::fprintf(stderr, "introtool pack: bad option %s\n%s\n", a.c_str(), kPackUsage);
      return 1;
    }
  }
  // The executable, the output and all the pictures are required. The release folder and the names
  // may be left out.
  bool missing = in.executable.empty() || in.output.empty();
  for (const auto& p : in.pictures) missing = missing || p.empty();
  if (missing) {
    std::fprintf(stderr, "%s\n", kPackUsage);
    return 1;
  }
  // An empty list means the file was packed; otherwise every problem is printed, not just the
  // first.
  const auto problems = PackProgramFile(in);
  for (const auto& line : problems) std::fprintf(stderr, "%s\n", line.c_str());
  if (!problems.empty()) return 1;
  std::printf("packed %s with %zu release file(s)\n", in.output.c_str(), in.release_names.size());
  return 0;
}

int RunInspectCommand(const std::vector<std::string>& args) {
  std::string file;
  std::string render_dir;
  for (size_t i = 0; i < args.size(); ++i) {
    // A "--render" without a folder after it fails this test and the next one, as does a second
    // file name, and both end in the usage message.
    if (args[i] == "--render" && i + 1 < args.size()) {
      render_dir = args[++i];
    } else if (file.empty() && args[i].rfind("--", 0) != 0) {
      file = args[i];
    } else {
      std::fprintf(stderr, "%s\n", kInspectUsage);
      return 1;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "%s\n", kInspectUsage);
    return 1;
  }
  std::string error;
  const auto view = ReadTrailerView(file, &error);
  if (!view) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const char* roles[kImageSlots] = {"farewell", "altered", "integrity", "logo"};
  std::printf("%s: %lld bytes, trailer at %lld\n", file.c_str(), static_cast<long long>(view->file_bytes),
              static_cast<long long>(view->file_bytes - kTrailerBytes));
  bool inside = true;
  for (int s = 0; s < kImageSlots; ++s) {
    const SlotGeometry& g = kSlotGeometry[s];
    // A picture must end where the trailer starts or before: with a trailer of 116 bytes, a file
    // of 1000 bytes leaves room up to offset 884.
    const bool fits =
        static_cast<int64_t>(view->offsets[s]) + g.picture_bytes <= view->file_bytes - kTrailerBytes;
    inside = inside && fits;
    std::printf("slot %d %-9s offset %10u  %6d bytes  %3dx%d%s\n", s, roles[s], view->offsets[s],
                g.picture_bytes, g.width, g.height, fits ? "" : "  (runs past the trailer)");
  }
  std::printf("release files: %zu\n", view->names.names.size());
  for (const auto& name : view->names.names) std::printf("  %s\n", PrintableName(name).c_str());
  if (view->names.malformed) std::printf("  (a record's length byte exceeds 12: the list is damaged)\n");
  std::printf("expected checksum: %s\n", Hex(view->expected).c_str());
  std::printf("build constant:    %s\n", Hex(kChecksumStart).c_str());
  // Rendering is tried even when a slot runs past the trailer; a failed rendering gives status 1
  // whatever the offsets were.
  if (!render_dir.empty() && !RenderSlots(file, *view, render_dir)) return 1;
  return inside ? 0 : 1;
}

int RunVerifyCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "%s\n", kVerifyUsage);
    return 1;
  }
  const std::string dir = args.size() == 2 ? args[1] : ".";
  std::string error;
  const auto view = ReadTrailerView(args[0], &error);
  if (!view) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Stays true until the first file that cannot be opened. With the second of three files missing,
  // the third is still listed but marked as not folded, no checksum is computed and the verdict is
  // "failed".
  bool all_open = true;
  std::vector<std::string> folded;
  for (const auto& name : view->names.names) {
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    // Only a regular file is opened (as the intro does): an open of a FIFO would wait for a writer.
    FILE* f =
        !code && std::filesystem::is_regular_file(path, code) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (f == nullptr || code) {
      if (f != nullptr) std::fclose(f);
      std::printf("%-12s  cannot be opened\n", PrintableName(name).c_str());
      all_open = false;
      continue;
    }
    std::fclose(f);
    std::printf("%-12s  %12llu bytes%s\n", PrintableName(name).c_str(), static_cast<unsigned long long>(size),
                all_open ? "" : "  (not folded: an earlier file is missing)");
    if (all_open) folded.push_back(name);
  }
  // A damaged list fails the check even if the checksum of the names that could be read matches.
  bool passed = all_open && !view->names.malformed;
  if (view->names.malformed) std::printf("the list holds a record longer than 12 characters\n");
  if (all_open) {
    const auto fold = FoldReleaseFiles(dir, folded);
    // The files are read again here, so one that opened above can still fail, and that also fails
    // the verdict.
    if (!fold) {
      std::printf("a release file could not be read\n");
      passed = false;
    } else {
      std::printf("computed: %s\nexpected: %s\n", Hex(*fold).c_str(), Hex(view->expected).c_str());
      passed = passed && *fold == view->expected;
    }
  }
  std::printf("verdict: %s\n", passed ? "passed" : "failed");
  return passed ? 0 : 1;
}

int RunTestArtCommand(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--out") {
    std::fprintf(stderr, "usage: introtool testart --out DIR\n");
    return 1;
  }
  if (!WriteTestPictures(args[1])) {
    std::fprintf(stderr, "%s: cannot write the test pictures\n", args[1].c_str());
    return 1;
  }
  return 0;
}
