# Writes the package manifest (src/package/package_manifest.h): the firmware version and, for each
# package file in the order of extraction, its name, size and SHA-256. Run at build time, after
# the package folder is made:
#
#   cmake -DPACKAGE_DIR=<folder> -DNAMES_FILE=<file of names, one a line>
#         -DFIRMWARE_VERSION=<version> -DOUTPUT=<manifest> -P package_manifest.cmake
#
# The manifest is rewritten only when its text changes, so that the programs carrying it are not
# rebuilt for nothing.
foreach(variable PACKAGE_DIR NAMES_FILE FIRMWARE_VERSION OUTPUT)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "package_manifest.cmake: ${variable} is not given")
  endif()
endforeach()
if(NOT FIRMWARE_VERSION MATCHES "^[!-~]+$")
  message(FATAL_ERROR "package_manifest.cmake: the firmware version '${FIRMWARE_VERSION}' must be "
                      "printable text without spaces")
endif()

file(STRINGS "${NAMES_FILE}" names)
set(text "tandor-package-manifest 1\nfirmware ${FIRMWARE_VERSION}\n")
foreach(name IN LISTS names)
  if(NOT name MATCHES "^[!-~]+$")
    message(FATAL_ERROR "package_manifest.cmake: the file name '${name}' cannot be recorded")
  endif()
  set(file "${PACKAGE_DIR}/${name}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "package_manifest.cmake: the package file ${file} is missing")
  endif()
  file(SIZE "${file}" size)
  file(SHA256 "${file}" digest)
  string(APPEND text "file ${name} ${size} ${digest}\n")
endforeach()

if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
