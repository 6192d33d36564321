# RakNet 4.081, taken from the npm registry package raknet-native@1.2.3 which
# ships the library's source under package/raknet/Source.
#
# The tarball is kept in a cache outside the build tree (TAZU_CACHE_DIR, by
# default ~/.cache/tazu) so that rebuilds and new build trees work offline.
# It is verified against the registry's pinned sha512 before anything is
# extracted; our own patches from patches/raknet/ are then applied to a fresh
# copy, and the whole source is built as one static library, `raknet`. A
# second, unpatched copy is built as `raknet_pristine`.

set(TAZU_RAKNET_PACKAGE "raknet-native@1.2.3")
set(TAZU_RAKNET_TARBALL_NAME "raknet-native-1.2.3.tgz")
set(TAZU_RAKNET_SHA512
    "897a9073fdb6f7c2c91d0032a180ddade67d138cfee1dd72f25c69f842a7a35affa2821eafcdd285ac820ec8e98f044773d46231d273e9f2db8017f684b793cf")

if(NOT TAZU_CACHE_DIR)
  if(DEFINED ENV{TAZU_CACHE_DIR})
    set(TAZU_CACHE_DIR "$ENV{TAZU_CACHE_DIR}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(TAZU_CACHE_DIR "$ENV{XDG_CACHE_HOME}/tazu")
  else()
    set(TAZU_CACHE_DIR "$ENV{HOME}/.cache/tazu")
  endif()
endif()
set(TAZU_CACHE_DIR "${TAZU_CACHE_DIR}" CACHE PATH "Where downloaded dependencies are kept")
file(MAKE_DIRECTORY "${TAZU_CACHE_DIR}")

set(_rn_tarball "${TAZU_CACHE_DIR}/${TAZU_RAKNET_TARBALL_NAME}")

function(_tazu_raknet_verify path out_ok)
  file(SHA512 "${path}" _digest)
  if(_digest STREQUAL TAZU_RAKNET_SHA512)
    set(${out_ok} TRUE PARENT_SCOPE)
  else()
    set(${out_ok} FALSE PARENT_SCOPE)
    message(STATUS "RakNet tarball ${path} has sha512 ${_digest}")
  endif()
endfunction()

if(NOT EXISTS "${_rn_tarball}")
  find_program(TAZU_NPM npm)
  if(NOT TAZU_NPM)
    message(FATAL_ERROR
      "RakNet source is not cached at ${_rn_tarball} and npm is not installed.\n"
      "Run scripts/setup-debian.sh (it installs npm), or place ${TAZU_RAKNET_TARBALL_NAME} there.")
  endif()
  message(STATUS "Fetching ${TAZU_RAKNET_PACKAGE} from the npm registry")
  set(_rn_tmp "${TAZU_CACHE_DIR}/download-tmp")
  file(REMOVE_RECURSE "${_rn_tmp}")
  file(MAKE_DIRECTORY "${_rn_tmp}")
  execute_process(
    COMMAND "${TAZU_NPM}" pack "${TAZU_RAKNET_PACKAGE}" --silent
    WORKING_DIRECTORY "${_rn_tmp}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_rn_tmp}/${TAZU_RAKNET_TARBALL_NAME}")
    message(FATAL_ERROR "npm pack ${TAZU_RAKNET_PACKAGE} failed (${_rc}):\n${_out}\n${_err}")
  endif()
  _tazu_raknet_verify("${_rn_tmp}/${TAZU_RAKNET_TARBALL_NAME}" _ok)
  if(NOT _ok)
    file(REMOVE_RECURSE "${_rn_tmp}")
    message(FATAL_ERROR
      "The downloaded ${TAZU_RAKNET_TARBALL_NAME} does not match the pinned sha512 integrity; refusing to build it.")
  endif()
  file(RENAME "${_rn_tmp}/${TAZU_RAKNET_TARBALL_NAME}" "${_rn_tarball}")
  file(REMOVE_RECURSE "${_rn_tmp}")
endif()

_tazu_raknet_verify("${_rn_tarball}" _ok)
if(NOT _ok)
  message(FATAL_ERROR
    "The cached ${_rn_tarball} does not match the pinned sha512 integrity.\n"
    "Delete it to fetch it again; the build will not use an unverified RakNet.")
endif()

# Extract afresh whenever the tarball or any of our patches change.
file(GLOB TAZU_RAKNET_PATCHES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/raknet/*.patch")
list(SORT TAZU_RAKNET_PATCHES)

# Extracts the tarball's sources into ROOT and applies PATCHES (a list, may
# be empty) in order; skipped when ROOT already holds that combination.
function(_tazu_raknet_tree root patches)
  set(_key "${TAZU_RAKNET_SHA512}")
  foreach(_p IN LISTS patches)
    file(SHA256 "${_p}" _h)
    string(APPEND _key ";${_p}=${_h}")
  endforeach()
  string(SHA256 _key_hash "${_key}")
  set(_source "${root}/package/raknet/Source")
  set(_stamp "${root}/.stamp")
  set(_stamp_value "")
  if(EXISTS "${_stamp}")
    file(READ "${_stamp}" _stamp_value)
  endif()
  if(_stamp_value STREQUAL _key_hash)
    return()
  endif()
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  file(ARCHIVE_EXTRACT INPUT "${_rn_tarball}" DESTINATION "${root}"
       PATTERNS "package/raknet/Source/*")
  if(NOT EXISTS "${_source}/RakPeer.cpp")
    message(FATAL_ERROR "${_rn_tarball} has no package/raknet/Source/RakPeer.cpp")
  endif()
  find_program(TAZU_PATCH patch REQUIRED)
  foreach(_p IN LISTS patches)
    # A dry run first: a patch that no longer fits the source stops the build
    # instead of leaving a half-patched tree behind.
    execute_process(
      COMMAND "${TAZU_PATCH}" -p1 --dry-run --forward --batch -i "${_p}"
      WORKING_DIRECTORY "${_source}"
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "RakNet patch ${_p} does not apply to the fetched source:\n${_out}\n${_err}")
    endif()
    execute_process(
      COMMAND "${TAZU_PATCH}" -p1 --forward --batch --quiet -i "${_p}"
      WORKING_DIRECTORY "${_source}"
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Applying RakNet patch ${_p} failed:\n${_out}\n${_err}")
    endif()
    message(STATUS "Applied RakNet patch ${_p}")
  endforeach()
  file(WRITE "${_stamp}" "${_key_hash}")
endfunction()

# One static library from a source tree, built the same way for both trees.
function(_tazu_raknet_library name source)
  file(GLOB _sources "${source}/*.cpp")
  add_library(${name} STATIC ${_sources})
  # RakNet's own warnings are not ours to fix; silence them inside the library.
  target_compile_options(${name} PRIVATE -w)
  # Its diagnostic prints stay off the server's console.
  target_compile_options(${name} PRIVATE -include "${PROJECT_SOURCE_DIR}/cmake/raknet_quiet.h")
  target_include_directories(${name} SYSTEM PUBLIC "${source}")
  # Game messages carry a 4-byte time after ID_TIMESTAMP, and RakNet rewrites
  # sizeof(RakNet::Time) bytes behind that byte on receipt: with the library's
  # default 64-bit time it would rewrite the identifier and the first payload
  # bytes as well. PUBLIC, so every user of the headers agrees on the width.
  target_compile_definitions(${name} PUBLIC __GET_TIME_64BIT=0)
  target_link_libraries(${name} PUBLIC Threads::Threads)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

find_package(Threads REQUIRED)

# The server's copy, with our patches.
set(TAZU_RAKNET_SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/raknet/package/raknet/Source")
_tazu_raknet_tree("${CMAKE_BINARY_DIR}/_deps/raknet" "${TAZU_RAKNET_PATCHES}")
_tazu_raknet_library(raknet "${TAZU_RAKNET_SOURCE_DIR}")

# The library exactly as the package ships it, for what stands in for the
# clients and servers out there: the client build that checks the wire is
# unchanged, and the bare relay that the server is measured against.
set(TAZU_RAKNET_PRISTINE_SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/raknet-pristine/package/raknet/Source")
_tazu_raknet_tree("${CMAKE_BINARY_DIR}/_deps/raknet-pristine" "")
_tazu_raknet_library(raknet_pristine "${TAZU_RAKNET_PRISTINE_SOURCE_DIR}")
if(TAZU_SANITIZE)
  # The shipped library loads an indeterminate priority on reassembly (our
  # patch 0005); the unpatched copy keeps that, so UBSan stays out of it.
  target_compile_options(raknet_pristine PRIVATE -fno-sanitize=undefined)
endif()
