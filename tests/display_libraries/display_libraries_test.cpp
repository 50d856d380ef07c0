// SPDX-License-Identifier: GPL-3.0-or-later
// The display libraries' table, filled on this machine (which has both displays' libraries): every entry
// of the list comes from the library it is listed under, and each interface is the one it is named for.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// After GoogleTest: Xlib's macros (None, Bool, Status) would rename its identifiers.
#include "hosts/display_libraries/display_libraries.h"

namespace {

struct Entry {
  const char* name;
  const char* soname;
  const void* address;
  bool interface;
};

// The list as loaded: each entry's name, its library's soname, and what the table holds for it.
std::vector<Entry> LoadedEntries() {
  std::vector<Entry> entries;
#define INTRO_TEST_SONAME(library, soname, system) \
  if (std::string_view(#library) == which) return soname;
  auto soname_of = [](std::string_view which) -> const char* {
    INTRO_DISPLAY_LIBRARIES(INTRO_TEST_SONAME)
    return "";
  };
#undef INTRO_TEST_SONAME
#define INTRO_TEST_ENTRY(kind, library, name) INTRO_TEST_ENTRY_##kind(library, name)
#define INTRO_TEST_ENTRY_function(library, name) \
  entries.push_back({#name, soname_of(#library), reinterpret_cast<const void*>(intro_display.name), false});
#define INTRO_TEST_ENTRY_interface(library, name) \
  entries.push_back({#name, soname_of(#library), intro_##name, true});
  INTRO_DISPLAY_ENTRIES(INTRO_TEST_ENTRY)
#undef INTRO_TEST_ENTRY_interface
#undef INTRO_TEST_ENTRY_function
#undef INTRO_TEST_ENTRY
  return entries;
}

TEST(DisplayLibrariesTest, EveryEntryIsTakenFromTheLibraryItIsListedUnder) {
  for (DisplaySystem system : {DisplaySystem::kX11, DisplaySystem::kWayland}) {
    std::string missing;
    ASSERT_TRUE(LoadDisplayLibraries(system, missing)) << missing;
    EXPECT_TRUE(missing.empty()) << missing;
    EXPECT_TRUE(DisplayLibrariesLoaded(system));
    EXPECT_TRUE(LoadDisplayLibraries(system, missing)) << "a second load";
  }
  const std::vector<Entry> entries = LoadedEntries();
  ASSERT_FALSE(entries.empty());
  for (const Entry& entry : entries) {
    ASSERT_NE(entry.address, nullptr) << entry.name;
    Dl_info info{};
    ASSERT_NE(dladdr(entry.address, &info), 0) << entry.name;
    ASSERT_NE(info.dli_fname, nullptr) << entry.name;
    // The library's file, as the loader found it: its soname is the file's name or the start of it.
    const std::string file =
        std::strrchr(info.dli_fname, '/') ? std::strrchr(info.dli_fname, '/') + 1 : info.dli_fname;
    EXPECT_EQ(file.rfind(entry.soname, 0), 0u)
        << entry.name << " is listed under " << entry.soname << " but comes from " << info.dli_fname;
    if (entry.interface) {
      // wl_shm_interface describes "wl_shm".
      const std::string_view name = entry.name;
      const auto* interface = static_cast<const wl_interface*>(entry.address);
      EXPECT_EQ(std::string_view(interface->name), name.substr(0, name.size() - std::strlen("_interface")))
          << entry.name;
    }
  }
}

}  // namespace
