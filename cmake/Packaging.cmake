# SPDX-License-Identifier: GPL-3.0-or-later
# Packages, written by `make package` into build/package/:
#  - quorvantis (Section games): /usr/games/quorvantis runs the example release in a window from its
#    own folder, /usr/lib/games/quorvantis/; the man page in section 6;
#  - quorvantis-tools (Section utils): introtool, the bare intros of the three targets (Linux ELF,
#    Windows PE as data, the web page with its JavaScript and WebAssembly, and the intro maker's page
#    beside it) in /usr/lib/quorvantis-tools/,
#    the man page in section 1, bash completion;
#  - quorvantis-tools-dbgsym: the debug symbols of introtool and the Linux intro, split off in the
#    build (the shipped binaries are stripped; the example is packed from the stripped intro and shipped
#    as it is, since stripping a packed intro would drop its pictures and trailer);
#  - the release as a group ships it: a .zip of the packed intro and its release files, Unix permissions
#    kept, and the same for the Windows build when build/windows/release/ exists.

set(INTRO_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/build/package CACHE PATH "Where `make package` writes the packages")
if(PROJECT_VERSION)
  set(INTRO_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(INTRO_PACKAGE_VERSION 1.0.0)
endif()

# Man pages: one Markdown source each, through pandoc, gzipped as Debian installs them.
find_program(PANDOC_COMMAND pandoc)
find_program(GZIP_COMMAND gzip)
set(INTRO_MAN_PAGES introtool.1 quorvantis.6)
set(INTRO_MAN_DIR ${PROJECT_BINARY_DIR}/man)
if(PANDOC_COMMAND AND GZIP_COMMAND)
  set(man_outputs)
  foreach(page ${INTRO_MAN_PAGES})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.md)
    add_custom_command(
      OUTPUT ${INTRO_MAN_DIR}/${page} ${INTRO_MAN_DIR}/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${INTRO_MAN_DIR}
      COMMAND ${PANDOC_COMMAND} -s -t man -M footer=quorvantis\ ${INTRO_PACKAGE_VERSION} -o ${INTRO_MAN_DIR}/${page}
              ${source}
      COMMAND ${GZIP_COMMAND} -9 -n -f -k ${INTRO_MAN_DIR}/${page}
      DEPENDS ${source}
      COMMENT "Man page ${page}"
      VERBATIM)
    list(APPEND man_outputs ${INTRO_MAN_DIR}/${page} ${INTRO_MAN_DIR}/${page}.gz)
  endforeach()
  add_custom_target(man ALL DEPENDS ${man_outputs})
else()
  message(STATUS "pandoc or gzip not found: no man pages (scripts/install-deps --package installs pandoc)")
endif()

# The binaries as shipped: stripped, their debug info in files of their own named by build ID.
find_program(OBJCOPY_COMMAND objcopy)
find_program(READELF_COMMAND readelf)
set(INTRO_STRIPPED_DIR ${PROJECT_BINARY_DIR}/stripped)
set(stripped_outputs)
foreach(binary intro introtool)
  if(TARGET ${binary} AND OBJCOPY_COMMAND)
    add_custom_command(
      OUTPUT ${INTRO_STRIPPED_DIR}/${binary} ${INTRO_STRIPPED_DIR}/${binary}.debug
      COMMAND ${CMAKE_COMMAND} -E make_directory ${INTRO_STRIPPED_DIR}
      COMMAND ${OBJCOPY_COMMAND} --only-keep-debug --compress-debug-sections $<TARGET_FILE:${binary}>
              ${INTRO_STRIPPED_DIR}/${binary}.debug
      COMMAND ${OBJCOPY_COMMAND} --strip-unneeded --remove-section=.comment --remove-section=.note
              --add-gnu-debuglink=${INTRO_STRIPPED_DIR}/${binary}.debug $<TARGET_FILE:${binary}>
              ${INTRO_STRIPPED_DIR}/${binary}
      DEPENDS ${binary}
      COMMENT "Stripping ${binary}, its debug info apart"
      VERBATIM)
    list(APPEND stripped_outputs ${INTRO_STRIPPED_DIR}/${binary} ${INTRO_STRIPPED_DIR}/${binary}.debug)
  endif()
endforeach()

# The example release, packed from the stripped intro (the release target's own is packed from the
# unstripped one, for debugging).
set(INTRO_EXAMPLE_DIR ${PROJECT_BINARY_DIR}/package-example)
set(release_art ${PROJECT_BINARY_DIR}/tools/release_art)
if(TARGET release AND OBJCOPY_COMMAND)
  add_custom_command(
    OUTPUT ${INTRO_EXAMPLE_DIR}/quorvantis
    COMMAND ${CMAKE_COMMAND} -E make_directory ${INTRO_EXAMPLE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/assets/release/QUORVANT.NFO
            ${PROJECT_SOURCE_DIR}/assets/release/FILE_ID.DIZ ${INTRO_EXAMPLE_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${INTRO_EXAMPLE_DIR}/quorvantis
    COMMAND $<TARGET_FILE:introtool> pack -q --exe ${INTRO_STRIPPED_DIR}/intro --farewell ${release_art}/farewell.bmp
            --altered ${release_art}/altered.bmp --integrity ${release_art}/integrity.bmp
            --logo ${release_art}/logo.bmp -o ${INTRO_EXAMPLE_DIR}/quorvantis --release-dir ${INTRO_EXAMPLE_DIR}
            QUORVANT.NFO FILE_ID.DIZ
    COMMAND $<TARGET_FILE:introtool> verify -q ${INTRO_EXAMPLE_DIR}/quorvantis ${INTRO_EXAMPLE_DIR}
    DEPENDS ${INTRO_STRIPPED_DIR}/intro introtool release
    COMMENT "Packing the package's example release from the stripped intro"
    VERBATIM)
  list(APPEND stripped_outputs ${INTRO_EXAMPLE_DIR}/quorvantis)
endif()
add_custom_target(stripped DEPENDS ${stripped_outputs})
# The package tests run cpack on this build: what it installs is built first. lintian is asked about
# the packages of a hardened build only (a sanitizer build's lack the hardening lintian looks for).
if(TARGET package_tests)
  add_dependencies(package_tests stripped)
  if(INTRO_HARDENED)
    target_compile_definitions(package_tests PRIVATE INTRO_HARDENED=1)
  endif()
endif()

# The Debian changelog (a native package) and the doc files each package carries.
set(INTRO_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
foreach(package quorvantis quorvantis-tools)
  set(PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/docs/debian/changelog.in ${INTRO_DEBIAN_DIR}/${package}/changelog @ONLY)
  if(GZIP_COMMAND)
    add_custom_command(
      OUTPUT ${INTRO_DEBIAN_DIR}/${package}/changelog.gz
      COMMAND ${GZIP_COMMAND} -9 -n -f -k ${INTRO_DEBIAN_DIR}/${package}/changelog
      DEPENDS ${INTRO_DEBIAN_DIR}/${package}/changelog
      VERBATIM)
    list(APPEND debian_outputs ${INTRO_DEBIAN_DIR}/${package}/changelog.gz)
  endif()
endforeach()
add_custom_target(debian-docs DEPENDS ${debian_outputs})
add_dependencies(stripped debian-docs)

# What the packages install (paths under /usr).
set(game_launcher ${INTRO_DEBIAN_DIR}/quorvantis.sh)
file(WRITE ${game_launcher}
     "#!/bin/sh\n# Runs the example release in a window, from its folder so that its release files are found.\n"
     "cd /usr/lib/games/quorvantis || exit 1\nexec ./quorvantis \"$@\"\n")
install(PROGRAMS ${game_launcher} DESTINATION games RENAME quorvantis COMPONENT game)
install(PROGRAMS ${INTRO_EXAMPLE_DIR}/quorvantis DESTINATION lib/games/quorvantis COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/assets/release/QUORVANT.NFO ${PROJECT_SOURCE_DIR}/assets/release/FILE_ID.DIZ
        DESTINATION lib/games/quorvantis COMPONENT game)
install(PROGRAMS ${INTRO_STRIPPED_DIR}/introtool DESTINATION bin COMPONENT tools)
install(PROGRAMS ${INTRO_STRIPPED_DIR}/intro DESTINATION lib/quorvantis-tools COMPONENT tools)
# The Windows and web bare intros, as `make package` builds them (scripts/build-windows, build-web).
install(FILES ${PROJECT_SOURCE_DIR}/build/windows/intro.exe DESTINATION lib/quorvantis-tools COMPONENT tools
        OPTIONAL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/build/web/ DESTINATION lib/quorvantis-tools/web COMPONENT tools
        FILES_MATCHING PATTERN "*.html" PATTERN "*.js" PATTERN "*.wasm" PATTERN "*.css" PATTERN "art" EXCLUDE)
# The intro maker (maker.html, beside the player) packs with the bare intros beside web/: links that a
# static server serving web/ follows.
foreach(bare intro intro.exe)
  file(CREATE_LINK ../${bare} ${INTRO_DEBIAN_DIR}/bare-${bare} SYMBOLIC)
endforeach()
install(FILES ${INTRO_DEBIAN_DIR}/bare-intro ${INTRO_DEBIAN_DIR}/bare-intro.exe DESTINATION lib/quorvantis-tools/web
        COMPONENT tools)
if(TARGET man)
  install(FILES ${INTRO_MAN_DIR}/introtool.1.gz DESTINATION share/man/man1 COMPONENT tools)
  install(FILES ${INTRO_MAN_DIR}/quorvantis.6.gz DESTINATION share/man/man6 COMPONENT game)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/introtool.bash DESTINATION share/bash-completion/completions
        RENAME introtool COMPONENT tools)
foreach(package quorvantis quorvantis-tools)
  set(component tools)
  if(package STREQUAL "quorvantis")
    set(component game)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright ${PROJECT_SOURCE_DIR}/docs/debian/README.md
                ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${INTRO_DEBIAN_DIR}/${package}/changelog.gz
          DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright ${INTRO_DEBIAN_DIR}/quorvantis-tools/changelog.gz
        DESTINATION share/doc/quorvantis-tools-dbgsym COMPONENT dbgsym)
# The debug symbols where gdb looks for them: /usr/lib/debug/.build-id/NN/REST.debug.
foreach(binary intro introtool)
  install(CODE "
    execute_process(COMMAND ${READELF_COMMAND} -n ${INTRO_STRIPPED_DIR}/${binary} OUTPUT_VARIABLE notes)
    string(REGEX MATCH \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\" found \"\${notes}\")
    if(NOT found)
      message(FATAL_ERROR \"${binary} has no build ID\")
    endif()
    file(INSTALL ${INTRO_STRIPPED_DIR}/${binary}.debug
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\"
         RENAME \"\${CMAKE_MATCH_2}.debug\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  " COMPONENT dbgsym)
endforeach()

# cpack installs what is built, without building the whole tree first (the packages target and the
# package tests depend on exactly what they install).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvantis)
set(CPACK_PACKAGE_VERSION ${INTRO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR quorvantis)
set(CPACK_PACKAGE_CONTACT "quorvantis <quorvantis@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # stripped in the build; the packed example must never be stripped
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game tools dbgsym)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/quorvantis")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The intro carries SDL, libstdc++ and libgcc, and loads the display libraries of X11 and Wayland at
# start (hosts/display_libraries), running on whichever display's are there: dpkg-shlibdeps finds the C
# library alone, and the game recommends the display libraries.
set(intro_display_libraries "libx11-6, libxext6, libxrandr2, libwayland-client0, libwayland-cursor0, libxkbcommon0")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME quorvantis)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "${intro_display_libraries}")
string(CONCAT CPACK_DEBIAN_GAME_DESCRIPTION  # the first line is the synopsis
    "release intro of the group quorvantis\n"
    "The quorvantis intro checks a release's files, shows its animated screen\n"
    "until a key and ends on the group's closing page, exact to VGA mode 13h:\n"
    "320x200, 256 colours of a 6-bit palette, 70.086 refreshes a second. The\n"
    "quorvantis command runs the group's example release in a window.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quorvantis-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "ffmpeg, bash-completion")
string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION  # the first line is the synopsis
    "tools to pack a group's own quorvantis intro\n"
    "introtool packs a group's own intro from PNG or BMP art and its release\n"
    "files, for Linux, Windows or the browser, verifies it, shows what is inside\n"
    "and records headless runs as pictures or video. The bare intros of the\n"
    "three targets come with it.")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME quorvantis-tools-dbgsym)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "quorvantis-tools (= ${INTRO_PACKAGE_VERSION})")
string(CONCAT CPACK_DEBIAN_DBGSYM_DESCRIPTION  # the first line is the synopsis
    "debug symbols for quorvantis-tools\n"
    "The debug symbols of introtool and of the Linux bare intro, by build ID.")
include(CPack)

# make package: the .deb (cpack) and the release zips, after the release and the man pages are built.
find_program(ZIP_COMMAND zip)
if(TARGET release AND TARGET man AND ZIP_COMMAND)
  add_custom_target(packages
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${INTRO_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${INTRO_PACKAGE_DIR}/_CPack_Packages
    COMMAND ${CMAKE_COMMAND} -DRELEASE_DIR=${INTRO_EXAMPLE_DIR}
            -DOUT=${INTRO_PACKAGE_DIR}/quorvantis-${INTRO_PACKAGE_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.zip
            -DZIP=${ZIP_COMMAND} -DINTROTOOL=$<TARGET_FILE:introtool> -DPROGRAM=quorvantis
            -P ${PROJECT_SOURCE_DIR}/cmake/ZipRelease.cmake
    COMMAND ${CMAKE_COMMAND} -DRELEASE_DIR=${PROJECT_SOURCE_DIR}/build/windows/release
            -DOUT=${INTRO_PACKAGE_DIR}/quorvantis-${INTRO_PACKAGE_VERSION}-windows-x86_64.zip -DZIP=${ZIP_COMMAND}
            -DINTROTOOL=$<TARGET_FILE:introtool> -DPROGRAM=quorvantis.exe -DOPTIONAL=ON -P ${PROJECT_SOURCE_DIR}/cmake/ZipRelease.cmake
    DEPENDS release man introtool stripped
    COMMENT "Packages into ${INTRO_PACKAGE_DIR}"
    VERBATIM)
else()
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E echo "make package needs pandoc, gzip and zip: scripts/install-deps --package"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
