# SPDX-License-Identifier: GPL-3.0-or-later
# Zips a release folder the way groups ship it: the files at the top of the archive (FILE_ID.DIZ where
# boards look for it), Unix permissions kept (no -X), no folder entries, a fresh archive every time.
#   cmake -DRELEASE_DIR=DIR -DOUT=FILE.zip -DZIP=zip [-DINTROTOOL=introtool -DPROGRAM=NAME] [-DOPTIONAL=ON]
#         -P ZipRelease.cmake
# With INTROTOOL, the program file PROGRAM in the folder must pass `introtool verify` first. With OPTIONAL,
# a missing folder is no error (nothing is written).
foreach(variable RELEASE_DIR OUT ZIP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ZipRelease.cmake needs -D${variable}=...")
  endif()
endforeach()

if(NOT IS_DIRECTORY ${RELEASE_DIR})
  if(OPTIONAL)
    message(STATUS "No ${RELEASE_DIR}: no ${OUT}")
    return()
  endif()
  message(FATAL_ERROR "No release folder ${RELEASE_DIR} (make release packs it)")
endif()

if(DEFINED INTROTOOL AND DEFINED PROGRAM AND EXISTS ${RELEASE_DIR}/${PROGRAM})
  execute_process(COMMAND ${INTROTOOL} verify ${RELEASE_DIR}/${PROGRAM} ${RELEASE_DIR} RESULT_VARIABLE verified
                  OUTPUT_QUIET)
  if(NOT verified EQUAL 0)
    message(FATAL_ERROR "${RELEASE_DIR}/${PROGRAM} does not pass introtool verify: not zipped")
  endif()
endif()

# The regular files of the folder, hidden ones aside, in a stable order.
file(GLOB entries LIST_DIRECTORIES false RELATIVE ${RELEASE_DIR} ${RELEASE_DIR}/*)
list(FILTER entries EXCLUDE REGEX "^\\.")
list(SORT entries)
if(NOT entries)
  message(FATAL_ERROR "${RELEASE_DIR} holds no files")
endif()

get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
# zip adds to an archive that exists: start from nothing so that no stale entry survives.
file(REMOVE ${OUT} ${OUT}.partial)
execute_process(COMMAND ${ZIP} -q -D ${OUT}.partial ${entries} WORKING_DIRECTORY ${RELEASE_DIR}
                RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  file(REMOVE ${OUT}.partial)
  message(FATAL_ERROR "zip failed (${zipped}) for ${OUT}")
endif()
file(RENAME ${OUT}.partial ${OUT})
message(STATUS "Release zip: ${OUT}")
