# Packages, written by `make package` into build/package/:
#  - a .deb with introtool, the bare intro that `introtool pack` builds on, the man pages, bash completion,
#    the README and the default release as an example (the packed intro is data: it is never stripped);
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

# What the .deb installs (paths under /usr).
install(TARGETS introtool RUNTIME DESTINATION bin)
if(TARGET intro)
  install(TARGETS intro RUNTIME DESTINATION lib/quorvantis)
endif()
if(TARGET man)
  install(FILES ${INTRO_MAN_DIR}/introtool.1.gz DESTINATION share/man/man1)
  install(FILES ${INTRO_MAN_DIR}/quorvantis.6.gz DESTINATION share/man/man6)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/introtool.bash DESTINATION share/bash-completion/completions
        RENAME introtool)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/quorvantis)
file(GLOB readme_pictures ${PROJECT_SOURCE_DIR}/docs/*.png ${PROJECT_SOURCE_DIR}/docs/*.gif)
install(FILES ${readme_pictures} DESTINATION share/doc/quorvantis/docs)  # where the README finds them
# The default release, as `make release` packed it: the program file keeps its pictures and trailer.
install(PROGRAMS ${INTRO_RELEASE_DIR}/quorvantis DESTINATION share/doc/quorvantis/example)
install(FILES ${INTRO_RELEASE_DIR}/QUORVANT.NFO ${INTRO_RELEASE_DIR}/FILE_ID.DIZ
        DESTINATION share/doc/quorvantis/example)

# cpack installs what is built, without building the whole tree first (the packages target and the
# package tests depend on exactly what they install).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvantis)
set(CPACK_PACKAGE_VERSION ${INTRO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR quorvantis)
set(CPACK_PACKAGE_CONTACT "quorvantis <quorvantis@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "release intro of the group quorvantis, and introtool to pack your own")
set(CPACK_PACKAGE_DESCRIPTION
    "The quorvantis intro checks a release's files, shows its animated screen until a key and ends on the\n"
    "group's closing page. introtool packs a group's own intro from PNG or BMP art and its release files,\n"
    "verifies it, shows what is inside and records headless runs.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # stripping the packed example would drop its pictures and trailer
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, bash-completion")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)

# make package: the .deb (cpack) and the release zips, after the release and the man pages are built.
find_program(ZIP_COMMAND zip)
if(TARGET release AND TARGET man AND ZIP_COMMAND)
  add_custom_target(packages
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${INTRO_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${INTRO_PACKAGE_DIR}/_CPack_Packages
    COMMAND ${CMAKE_COMMAND} -DRELEASE_DIR=${INTRO_RELEASE_DIR}
            -DOUT=${INTRO_PACKAGE_DIR}/quorvantis-${INTRO_PACKAGE_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.zip
            -DZIP=${ZIP_COMMAND} -DINTROTOOL=$<TARGET_FILE:introtool> -DPROGRAM=quorvantis
            -P ${PROJECT_SOURCE_DIR}/cmake/ZipRelease.cmake
    COMMAND ${CMAKE_COMMAND} -DRELEASE_DIR=${PROJECT_SOURCE_DIR}/build/windows/release
            -DOUT=${INTRO_PACKAGE_DIR}/quorvantis-${INTRO_PACKAGE_VERSION}-windows-x86_64.zip -DZIP=${ZIP_COMMAND}
            -DINTROTOOL=$<TARGET_FILE:introtool> -DPROGRAM=quorvantis.exe -DOPTIONAL=ON -P ${PROJECT_SOURCE_DIR}/cmake/ZipRelease.cmake
    DEPENDS release man introtool
    COMMENT "Packages into ${INTRO_PACKAGE_DIR}"
    VERBATIM)
else()
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -E echo "make package needs pandoc, gzip and zip: scripts/install-deps --package"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
