// SPDX-License-Identifier: GPL-3.0-or-later
// introtool pack: the program file from the bare intro, its four pictures and the release files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "introtool/commands/command.h"
#include "introtool/intro_places.h"
#include "introtool/output_file.h"
#include "introtool/pack_checks.h"
#include "introtool/pack_writer.h"
#include "introtool/regular_file.h"
#include "introtool/texts_file.h"

namespace {

// The options marked true are the ones RunPack dereferences without a null check; making one
// optional needs a check there. The -1 lets any number of names through the parser, so the limit
// of 7 in the operand text is not kept by this table.
const CommandSyntax kSyntax = {
    "introtool pack",
    "[--exe EXE] [--texts FILE] [--target linux|windows|web] --farewell PICTURE --altered PICTURE "
    "--integrity PICTURE --logo PICTURE --out FILE [--release-dir DIR] [--dither] [NAME...]",
    "Writes the program file FILE: the bare intro executable with the group's texts, the four pictures\n"
    "and the trailer appended, the trailer holding the release file names and the checksum of those\n"
    "files as they are now. Every input is checked first; each problem is one line naming its file (and\n"
    "for the texts file its line, column and key), and nothing is written while there is one. One line\n"
    "per picture says how it was taken or fitted: the colours used and the mean error per channel, and\n"
    "for a picture of more colours than fit, fitted without --dither, that --dither smooths its steps.\n"
    "\n"
    "--target linux (the default) packs the Linux intro into FILE; --target windows packs the Windows\n"
    "intro into FILE.exe (\".exe\" added when FILE lacks it); --target web makes FILE a folder that any\n"
    "static web server serves: the page, the web intro, the program file (named after the folder) and\n"
    "the release files. Packing the folder again removes what an earlier pack wrote there and this one\n"
    "does not (a release file dropped from the list), and nothing else: the names pack wrote are kept\n"
    "in FILE/.introtool-packed.\n"
    "\n"
    "The pictures are 8-bit BMP files in the slots' own form, or PNG files, of the slots' sizes:\n"
    "farewell 197x200, altered 155x200, integrity 257x200, logo 568x142. An indexed PNG whose palette\n"
    "fits the slot is used as it is; any other PNG is fitted to the slot's colours by a quantiser: the\n"
    "farewell picture has colours 0-253, the integrity and logo pictures 0-254, the altered picture\n"
    "0-255, each a colour of the 6-bit DAC (red, green and blue), with the darkest at 0 (always without\n"
    "red) and the brightest last.\n"
    "\n"
    "Without --exe, the target's bare intro is taken from DIR/../lib/quorvantis-tools/ (intro,\n"
    "intro.exe, web/), DIR being the folder of introtool itself, else from the build tree introtool runs\n"
    "from. The web target needs no executable: its program file starts with an empty WebAssembly module.",
    {
        {"--exe", "EXE", "the bare intro executable (an ELF or PE file of at most 64 MiB)"},
        {"--texts", "FILE", "the group's texts (TOML, see `introtool texts`); default: the intro's own"},
        {"--target", "NAME", "linux (default), windows or web"},
        {"--farewell", "PICTURE", "the farewell screen's picture, BMP or PNG", true},
        {"--altered", "PICTURE", "the picture shown when the release was altered, BMP or PNG", true},
        {"--integrity", "PICTURE", "the integrity check screen's picture, BMP or PNG", true},
        {"--logo", "PICTURE", "the logo of the animated screen, BMP or PNG", true},
        {"--out", "FILE", "the program file to write (written whole or not at all, as a regular file)", true},
        {"--release-dir", "DIR", "where the release files are (default: the current folder)"},
        {"--dither", nullptr, "dither PNG pictures that are fitted to their slot's colours"},
    },
    "NAME...  the release files, at most 7 bare names of 1 to 12 characters, in the order they are checked",
    0,
    -1,
    "0 packed, 1 a problem with an input (one line each), 2 a bad command line",
};

// The bytes every WebAssembly module starts with: the web page runs its own intro.wasm and reads only
// what the program file carries after its executable.
constexpr uint8_t kEmptyWasmModule[8] = {0, 'a', 's', 'm', 1, 0, 0, 0};

// Copies a file whole through a temporary file beside the copy; "" or the reason. The player's page
// (replace_name) is named after the program file and loses its link to the maker.
std::string CopyFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace_name,
                     const std::string& name) {
  // The size is taken first and the read must then return exactly that many bytes, so a file that
  // became shorter in between is refused and not copied in part. The copy is held in memory whole,
  // which lets the page be edited before it is written.
  std::string why;
  const auto size = RegularFileSize(from.string(), &why);
  if (!size) return from.string() + ": cannot be read: " + why;
  const int fd = OpenRegularFile(from.string(), &why);
  if (fd < 0) return from.string() + ": cannot be read: " + why;
  std::string bytes(static_cast<size_t>(*size), '\0');
  const int64_t n = ReadAt(fd, 0, bytes.data(), bytes.size(), &why);
  ::close(fd);
  if (n != static_cast<int64_t>(bytes.size())) return from.string() + ": cannot be read";
  if (replace_name) {
    // The page names the program file it loads and carries it as its title.
    for (const std::string& old : {std::string("'quorvantis'"), std::string("<title>quorvantis</title>")}) {
      // The first character tells the two patterns apart. With the name myintro, 'quorvantis' in
      // quotes becomes 'myintro' and the title element is rebuilt around the same name.
      const std::string now = old[0] == '\'' ? "'" + name + "'" : "<title>" + name + "</title>";
      // The search goes on behind the inserted text. For a folder that is itself called quorvantis
      // the new text equals the old, and a search from the same position would find it again
      // without end.
      for (size_t at = bytes.find(old); at != std::string::npos; at = bytes.find(old, at + now.size()))
        bytes.replace(at, old.size(), now);
    }
    // The player's link to the maker: the maker is not in a group's folder.
    const std::string link = "<span id=\"maker\">", close = "</span>";
    // Only the first such span is taken out, tags included, up to the first closing tag after it:
    // with the opening at 100 and the closing tag at 140, the 7 characters of the latter make it
    // 47 bytes. A page without the span, or without its end, is left as it is.
    if (const size_t at = bytes.find(link); at != std::string::npos) {
      if (const size_t end = bytes.find(close, at); end != std::string::npos)
        bytes.erase(at, end + close.size() - at);
    }
  }
  // The mode is set here and not taken from the source: the owner may write, everyone may read.
  if (const std::string why =
          WriteWholeFile(to.string(), std::vector<uint8_t>(bytes.begin(), bytes.end()), 0644);
      !why.empty())
    return to.string() + ": cannot be written: " + why;
  return {};
}

// The files a pack for the web wrote into its folder, one name a line, so that the next pack of the
// folder removes those it does not write again (a release file dropped from the list) and nothing else.
constexpr const char* kWebManifest = ".introtool-packed";
// 65536 bytes, the most that is read of a manifest.
constexpr int64_t kMaxWebManifestBytes = 64 << 10;

// Whether a name from the manifest is a bare file name in the folder.
bool IsBareName(const std::string& name) {
  // The names come from a file in the folder and are joined to its path before a removal, so a
  // slash or ".." would lead out of the folder. The manifest's own name is refused because the
  // file is rewritten, not removed, and 255 is the usual longest file name on Linux.
  return !name.empty() && name != "." && name != ".." && name != kWebManifest &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name.size() <= 255;
}

// Removes what the folder's manifest names and neither `written` nor `kept` (the release files, some of
// which may have been in the folder already) does, then writes `written` as the manifest; "" or one
// line naming what could not be done. Only regular files are removed.
std::string ReplaceWebManifest(const std::filesystem::path& web_dir, const std::vector<std::string>& written,
                               const std::vector<std::string>& kept) {
  const std::filesystem::path manifest = web_dir / kWebManifest;
  std::string why;
  // A folder packed for the first time has no manifest; the open then fails and, without an error,
  // nothing is removed.
  if (const int fd = OpenRegularFile(manifest.string(), &why); fd >= 0) {
    std::string earlier(static_cast<size_t>(kMaxWebManifestBytes), '\0');
    const int64_t n = ReadAt(fd, 0, earlier.data(), earlier.size(), &why);
    ::close(fd);
    // A failed read gives a negative count, which becomes an empty list and so no removals.
    earlier.resize(n > 0 ? static_cast<size_t>(n) : 0);
    size_t start = 0;
    while (start < earlier.size()) {
      // A last line without a newline still counts. For "a\nb" the first turn takes "a" and moves
      // start to 2, the second finds no newline, takes "b" up to 3 and sets start to 4, which ends
      // the loop.
      size_t end = earlier.find('\n', start);
      if (end == std::string::npos) end = earlier.size();
      const std::string name = earlier.substr(start, end - start);
      start = end + 1;
      // Names this pack wrote again stay, and so do its release files, even those that were in the
      // folder already and are therefore missing from `written`.
      if (!IsBareName(name) || std::find(written.begin(), written.end(), name) != written.end() ||
          std::find(kept.begin(), kept.end(), name) != kept.end())
        continue;
      const std::filesystem::path old = web_dir / name;
      std::error_code error;
      // symlink_status looks at the link and not at what it points to, so a symbolic link under a
      // listed name is left alone, as are folders and names that are gone.
      if (std::filesystem::is_regular_file(std::filesystem::symlink_status(old, error))) {
        std::filesystem::remove(old, error);
        // Returning here leaves the earlier manifest in place, so the next pack still knows the
        // file and tries again.
        if (error) return old.string() + ": an earlier pack's file cannot be removed: " + error.message();
      }
    }
  }
  // Every name ends with a newline, the form the loop above splits. The new list replaces the old
  // one only after the removals have succeeded.
  std::string names;
  for (const std::string& name : written) names += name + "\n";
  if (const std::string problem =
          WriteWholeFile(manifest.string(), std::vector<uint8_t>(names.begin(), names.end()), 0644);
      !problem.empty())
    return manifest.string() + ": cannot be written: " + problem;
  return {};
}

// "no release files", "1 release file", "3 release files".
std::string ReleaseFiles(size_t count) {
  if (count == 0) return "no release files";
  return std::to_string(count) + (count == 1 ? " release file" : " release files");
}

// Collects the inputs, lets PackProgramFile check them and write the program file, and for the web
// then copies the page and the release files and ends with the manifest. The web steps come after
// packing so that a refused input leaves the folder's page and release files untouched.
int RunPack(const ParsedArguments& arguments) {
  PackInputs in;
  PackTarget target = PackTarget::kLinux;
  if (const std::string* name = arguments.Value("--target")) {
    const auto parsed = ParsePackTarget(*name);
    // Goes through UsageError so that a bad target ends with status 2 like the parser's own
    // errors; the other failures here return 1.
    if (!parsed) return UsageError(kSyntax, "--target takes linux, windows or web, not " + *name);
    target = *parsed;
  }
  std::string web_bare;  // the web page's folder
  // The web target needs the lookup even with --exe, because the folder found is where the page's
  // three files are copied from.
  if (target == PackTarget::kWeb || !arguments.Has("--exe")) {
    std::string looked;
    const auto found = FindBareIntro(target, &looked);
    if (!found) {
      // Indexed by the value of PackTarget, so the order has to follow its enumerators.
      const char* const names[] = {"Linux intro", "Windows intro", "web intro"};
      Problem(std::string("no ") + names[static_cast<int>(target)] + " at " + looked);
      return 1;
    }
    if (target == PackTarget::kWeb) {
      web_bare = *found;
    } else {
      in.executable = *found;
    }
  }
  // Comes after the lookup so that a given file wins. For the web it takes the place of the empty
  // module made further down.
  if (const std::string* exe = arguments.Value("--exe")) in.executable = *exe;
  if (const std::string* file = arguments.Value("--texts")) {
    // All problems of the texts file are printed before giving up. Without --texts, in.texts stays
    // empty, which the last message of this function tests.
    TextsFileRead read = ReadTextsFile(*file);
    for (const std::string& line : read.problems) Problem(line);
    if (!read.problems.empty()) return 1;
    in.texts = std::move(read.texts);
  }
  // The order is that of the slots, the same index that kSlotNames is read with in the verbose
  // output; swapping two entries would put a picture on the wrong screen.
  const char* slot_options[kImageSlots] = {"--farewell", "--altered", "--integrity", "--logo"};
  for (int s = 0; s < kImageSlots; ++s) in.pictures[s] = *arguments.Value(slot_options[s]);
  in.output = *arguments.Value("--out");
  if (const std::string* dir = arguments.Value("--release-dir")) in.release_dir = *dir;
  in.release_names = arguments.Operands();
  in.dither = arguments.Has("--dither");

  namespace fs = std::filesystem;
  std::string temp_exe;
  fs::path web_dir;
  bool created_web_dir = false;  // so that a refused pack leaves no empty folder behind
  std::string name;
  // myintro becomes myintro.exe, and myintro.exe stays as it is. This comes before packing, so the
  // messages show the final name.
  if (target == PackTarget::kWindows && !in.output.ends_with(".exe")) in.output += ".exe";
  if (target == PackTarget::kWeb) {
    web_dir = fs::path(in.output);
    name = WebProgramName(web_dir.string());
    std::error_code error;
    // True only when the folder was made by this call. One that was there already gives false
    // without an error, and is then kept when the pack is refused.
    created_web_dir = fs::create_directories(web_dir, error);
    if (error) {
      Problem(web_dir.string() + ": cannot be created: " + error.message());
      return 1;
    }
    // The program file is named after the folder; the page is told that name.
    in.output = (web_dir / name).string();
    // PackInputs takes the executable as a path, so the eight bytes of the module have to be a
    // file while PackProgramFile runs.
    if (!arguments.Has("--exe")) {
      temp_exe = (web_dir / ".empty-module.wasm").string();
      FILE* f = std::fopen(temp_exe.c_str(), "wb");
      if (f == nullptr ||
          std::fwrite(kEmptyWasmModule, 1, sizeof kEmptyWasmModule, f) != sizeof kEmptyWasmModule) {
        if (f != nullptr) std::fclose(f);
        Problem(temp_exe + ": cannot be written");
        return 1;
      }
      // Closed before packing, because the bytes may sit in the stream's buffer until then and
      // PackProgramFile would find an empty file.
      std::fclose(f);
      in.executable = temp_exe;
    }
  }
  std::vector<std::string> picture_lines;
  // An empty list of problems means the program file was written. The picture lines are printed in
  // either case, so a refused pack still shows how the pictures were taken.
  const auto problems = PackProgramFile(in, &picture_lines);
  // Done whatever the outcome, and before the folder is removed below: fs::remove deletes only an
  // empty folder, and the module file would keep it there.
  if (!temp_exe.empty()) ::unlink(temp_exe.c_str());
  for (const auto& line : picture_lines) std::printf("%s\n", line.c_str());
  for (const auto& line : problems) Problem(line);
  if (!problems.empty()) {
    std::error_code error;
    if (created_web_dir) fs::remove(web_dir, error);  // only while it is empty
    return 1;
  }
  if (arguments.Verbose()) {
    // For the web without --exe, in.executable is the temporary module that has just been deleted,
    // so the folder of the web intro is named instead.
    std::fprintf(
        stderr, "introtool: the bare intro: %s\n",
        target == PackTarget::kWeb && !arguments.Has("--exe") ? web_bare.c_str() : in.executable.c_str());
    for (int s = 0; s < kImageSlots; ++s)
      std::fprintf(stderr, "introtool: the %s picture: %s\n", kSlotNames[s], in.pictures[s].c_str());
    for (const std::string& release : in.release_names)
      std::fprintf(stderr, "introtool: release file %s in %s\n", release.c_str(), in.release_dir.c_str());
  }
  if (target == PackTarget::kWeb) {
    std::vector<std::string> copy_problems;
    // Only the page has the name put into it; the script and the module are copied byte for byte.
    for (const char* file : {"index.html", "intro.js", "intro.wasm"}) {
      const std::string problem =
          CopyFile(fs::path(web_bare) / file, web_dir / file, std::string(file) == "index.html", name);
      if (!problem.empty()) copy_problems.push_back(problem);
    }
    for (const std::string& release : in.release_names) {
      const fs::path from = fs::path(in.release_dir) / release;
      std::error_code error;
      // True when the release folder is the web folder itself, or the name there leads to the same
      // file: there is nothing to copy. If the copy does not exist yet the answer is false, and
      // the file is copied.
      if (fs::equivalent(from, web_dir / release, error)) continue;
      const std::string problem = CopyFile(from, web_dir / release, false, name);
      if (!problem.empty()) copy_problems.push_back(problem);
    }
    for (const auto& line : copy_problems) Problem(line);
    // The manifest is not touched after a failed copy, so nothing from an earlier pack is removed
    // in exchange for an incomplete one.
    if (!copy_problems.empty()) return 1;
    // Lists what this pack put into the folder. A release file that was in the folder from the
    // start is the group's own and stays off the list; otherwise a later pack without it would
    // delete the original.
    std::vector<std::string> written = {"index.html", "intro.js", "intro.wasm", name};
    for (const std::string& release : in.release_names) {
      std::error_code error;
      if (!fs::equivalent(fs::path(in.release_dir) / release, web_dir / release, error))
        written.push_back(release);
    }
    // Comes last because it deletes: by now every file that replaces the earlier ones is in place.
    if (const std::string problem = ReplaceWebManifest(web_dir, written, in.release_names);
        !problem.empty()) {
      Problem(problem);
      return 1;
    }
    std::printf("packed the folder %s for the web: the page, the web intro, the program file %s and %s\n",
                web_dir.c_str(), name.c_str(), ReleaseFiles(in.release_names.size()).c_str());
    return 0;
  }
  std::printf("packed %s from %s with %s%s\n", in.output.c_str(), in.executable.c_str(),
              ReleaseFiles(in.release_names.size()).c_str(), in.texts ? " and the group's texts" : "");
  return 0;
}

}  // namespace

// The extern declaration in command.h gives this const object external linkage. kSyntax and
// RunPack stay inside this file's unnamed namespace, so other commands can use the same names for
// theirs, and both are reached from outside through this object.
const Command kPackCommand = {
    "pack", "assemble a program file from the intro, four pictures and the release files", kSyntax, RunPack};
