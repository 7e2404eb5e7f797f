# Shared build settings and the helpers every component uses.
#
# A module is a static library made of every .cpp below its folders, found again whenever files are
# added or removed. A module with no sources yet is an INTERFACE library, so its dependants link the
# same way before and after its first source lands.

add_library(tarnel_options INTERFACE)
target_compile_options(tarnel_options INTERFACE -Wall -Wextra)
target_include_directories(tarnel_options INTERFACE ${PROJECT_SOURCE_DIR})

find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# tarnel_module(<name> [DIRS <dir>...] [FLAT_DIRS <dir>...] [DEPS <target>...] [PCH <header>...])
#   DIRS are relative to the calling CMakeLists.txt and searched recursively; FLAT_DIRS only at
#   their top level. PCH names the headers that most of the module's sources include and that cost
#   them the most to parse; they are compiled once per configuration.
# Precompiled header names: <system> headers as they stand, project headers rooted at the
# repository root like every include.
function(tarnel_pch_headers out)
  set(headers)
  foreach(h IN LISTS ARGN)
    if(h MATCHES "^<")
      list(APPEND headers "${h}")
    else()
      list(APPEND headers "\"${h}\"")
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(tarnel_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS;DEPS;PCH" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  foreach(d IN LISTS ARG_FLAT_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC tarnel_options ${ARG_DEPS})
    if(ARG_PCH)
      tarnel_pch_headers(pch ${ARG_PCH})
      target_precompile_headers(${name} PRIVATE ${pch})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tarnel_options ${ARG_DEPS})
  endif()
endfunction()

# tarnel_test(<name> DIRS <dir>... LIBS <target>... [PCH <header>...])
#   One GoogleTest executable made of every *_test.cpp below DIRS (FLAT_DIRS: top level only);
#   skipped while there is none. GoogleTest's headers and the PCH headers are precompiled once for
#   the executable.
function(tarnel_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS;LIBS;PCH" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cpp)
    list(APPEND srcs ${found})
  endforeach()
  foreach(d IN LISTS ARG_FLAT_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarnel_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
  tarnel_pch_headers(pch <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
  target_precompile_headers(${name} PRIVATE ${pch})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
