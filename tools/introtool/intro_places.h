// SPDX-License-Identifier: GPL-3.0-or-later
// Where introtool finds the bare intros it packs, for each target: only relative to its own executable,
// in the installed layout (PREFIX/bin/introtool beside PREFIX/lib/quorvantis-tools/) or, when it runs
// from a build tree, in that tree's layout. No path is fixed when introtool is built.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class PackTarget { kLinux, kWindows, kWeb };

// "linux", "windows", "web" as a target; nothing for another name.
std::optional<PackTarget> ParsePackTarget(const std::string& name);

// The places looked at, in order, for the target's bare intro: the Linux executable, the Windows
// executable, or the folder of the web page (index.html, intro.js, intro.wasm).
std::vector<std::string> BareIntroPlaces(PackTarget target);
// The first place that holds it, or nothing with *looked naming every place tried.
std::optional<std::string> FindBareIntro(PackTarget target, std::string* looked);

// The name of the program file in a folder packed for the web: the folder's own name ("web" for web,
// web/ or, run inside it, "."), which the page is told.
std::string WebProgramName(const std::string& folder);
