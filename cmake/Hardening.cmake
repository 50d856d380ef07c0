# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening Debian's packages are built with, in the optimised native builds (not the sanitizer or
# fuzzing builds, whose runtimes do their own checks, nor the cross builds): fortified libc calls,
# stack protection, a read-only relocation table bound at start, position-independent executables.
include(CheckPIESupported)
set(intro_sanitized FALSE)
set(INTRO_HARDENED OFF)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(intro_sanitized TRUE)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT intro_sanitized AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(INTRO_HARDENED ON)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
