// SPDX-License-Identifier: GPL-3.0-or-later
#include "introtool/intro_places.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The folder of the running introtool.
std::optional<fs::path> SelfFolder() {
  // The link names the executable itself, so the places do not depend on the current folder or on
  // how the command was typed. If it cannot be read, BareIntroPlaces returns an empty list.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path();
}

// A place that is missing or cannot be looked at counts as not holding the intro. A web folder
// counts only with all three files, so an incomplete one is passed over and the search goes on.
bool Holds(PackTarget target, const fs::path& place) {
  std::error_code error;
  if (target != PackTarget::kWeb) return fs::is_regular_file(place, error);
  return fs::is_regular_file(place / "index.html", error) && fs::is_regular_file(place / "intro.js", error) &&
         fs::is_regular_file(place / "intro.wasm", error);
}

}  // namespace

std::optional<PackTarget> ParsePackTarget(const std::string& name) {
  if (name == "linux") return PackTarget::kLinux;
  if (name == "windows") return PackTarget::kWindows;
  if (name == "web") return PackTarget::kWeb;
  return std::nullopt;
}

std::vector<std::string> BareIntroPlaces(PackTarget target) {
  const std::optional<fs::path> dir = SelfFolder();
  if (!dir) return {};
  const char* const installed[] = {"intro", "intro.exe", "web"};
  // The build tree: BUILD/<preset>/tools/introtool, the Linux intro in BUILD/<preset>/hosts, the Windows
  // and web builds in BUILD/windows and BUILD/web.
  const char* const built[] = {"../hosts/intro", "../../windows/intro.exe", "../../web"};
  // The target's value indexes both installed and built, so their entries must stay in the order
  // of PackTarget: 0 linux, 1 windows, 2 web.
  const auto index = static_cast<size_t>(target);
  std::vector<fs::path> places = {*dir / ".." / "lib" / "quorvantis-tools" / installed[index]};
  if (target == PackTarget::kLinux) places.push_back(*dir / ".." / "lib" / "quorvantis" / "intro");
  places.push_back(*dir / built[index]);
  std::vector<std::string> out;
  out.reserve(places.size());
  // Normalising works on the text alone: /opt/bin/../lib/quorvantis-tools/web becomes
  // /opt/lib/quorvantis-tools/web, which reads better when the places are listed in *looked.
  for (const fs::path& place : places) out.push_back(place.lexically_normal().string());
  return out;
}

std::optional<std::string> FindBareIntro(PackTarget target, std::string* looked) {
  looked->clear();
  for (const std::string& place : BareIntroPlaces(target)) {
    if (Holds(target, place)) return place;
    *looked += (looked->empty() ? "" : " nor ") + place;
  }
  return std::nullopt;
}

std::string WebProgramName(const std::string& folder) {
  // The path as given is tried first, then its absolute form. Inside /srv/web, "." yields the name
  // "." and is refused; the absolute form normalises to "/srv/web/" and gives "web". The root
  // folder has no name in either form, so the result is empty.
  for (const std::filesystem::path& path :
       {std::filesystem::path(folder), std::filesystem::absolute(folder)}) {
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();  // "web/" is web
    std::string name = normal.filename().string();
    if (!name.empty() && name != "." && name != "..") return name;
  }
  return {};
}
