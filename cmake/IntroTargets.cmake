# SPDX-License-Identifier: GPL-3.0-or-later
# How the project's libraries are made, so that the build enforces the folders: each library's headers
# are reached only through an include root of its own in the build tree, which holds nothing but a link
# to that library's folder. A file sees the folders of the libraries its target links (PUBLIC links pass
# on, PRIVATE ones do not) and no others: an include across a forbidden line fails to compile.

# The compiler's warnings, for every target of the project (intro_warnings); errors only when
# INTRO_WARNINGS_AS_ERRORS is on (the CI and developer presets), so that a plain build on another
# compiler shows its new warnings without failing.
add_library(intro_warnings INTERFACE)
target_compile_options(intro_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${INTRO_WARNINGS_AS_ERRORS}>:-Werror>)

# intro_include_root(<target> <INTERFACE|PUBLIC> <name as included> <folder>): `#include "<name>/x.h"`
# finds <folder>/x.h for the target and for whatever links it.
function(intro_include_root target scope name folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  # Made again at every configure, so that a moved source tree never leaves a stale link.
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# intro_library(<target> <folder as included> SOURCES ... [PUBLIC deps...] [PRIVATE deps...]): a static
# library of the listed sources in the current folder's <folder>, included as "<folder>/x.h".
function(intro_library target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FOLDER" "SOURCES;PUBLIC;PRIVATE")
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  list(TRANSFORM arg_SOURCES PREPEND ${arg_FOLDER}/)
  add_library(${target} STATIC ${arg_SOURCES})
  intro_include_root(${target} PUBLIC ${name} ${arg_FOLDER})
  target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE intro_warnings ${arg_PRIVATE})
endfunction()

# intro_executable(<target> SOURCES ... [LIBRARIES ...]): a program of the project, with its warnings.
function(intro_executable target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIN32" "" "SOURCES;LIBRARIES")
  if(arg_WIN32)
    add_executable(${target} WIN32 ${arg_SOURCES})
  else()
    add_executable(${target} ${arg_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE intro_warnings ${arg_LIBRARIES})
endfunction()

# intro_implements_os(<target>): the target is this build's operating-system services (hosts/os): it
# sees their header, and whatever links host_os links it after itself (its own headers stay its own).
function(intro_implements_os target)
  target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:host_os,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(host_os INTERFACE $<LINK_ONLY:${target}>)
endfunction()
