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

# Sources compile in batches: one unit per folder includes up to this many of its files, so the
# headers and the inline code they share are parsed and instantiated once per batch instead of once
# per file. A file's local helpers must therefore not clash with those of the other files of its
# folder: test files keep theirs in a namespace named after the file, and library files give theirs
# names of their own. A file that must be compiled alone (its own defines or pragmas ahead of its
# includes) sets SKIP_UNITY_BUILD_INCLUSION.
#
# There are no precompiled headers: with the batches they saved nothing measurable (a batch of
# eight test files compiles in the same time with or without one), and a precompiled header does
# not survive the compiler cache shared between checkouts: the cache stores it keyed on the
# headers' text, while the compiler ties it to the paths and times of the checkout that made it.
set(TARNEL_BATCH 16)
# Test and benchmark files are heavier on shared headers (their framework and the engine's whole
# surface) and lighter on code of their own: a unit of one test file takes about 18 s of compiler
# time, one of sixteen about 43 s, so each unit fewer saves the headers' 15 s or so
# (tarnel_path_batches). Larger units lengthen only the longest unit of a many-core build.
set(TARNEL_TEST_BATCH 32)

# The sanitizer configurations instrument the units of these folders (each with everything below
# it) and compile every other unit with the release build's command line, so that the compiler
# cache serves it from there: a cold run compiles the instrumented code once more, not the whole
# tree. Instrumented code calls, and is called by, the rest as usual; the sanitizers' runtime
# watches every allocation. Instrumented units keep their assertions (NDEBUG is undefined again).
#
# Asan checks the code that reads outside input: graph files (the loaders, the stored columns,
# records and indexes they decode), query text (the parser), CSV files, JSON, the command line,
# HTTP and WebSocket requests and MCP calls, and the fuzz drivers that feed them. The rest (the
# planner, the executor, the algorithms, the session's view logic, the test files themselves)
# runs at release speed under the sanitizer's runtime.
set(TARNEL_ASAN_FOLDERS
    engine/base engine/datatypes engine/graph/core engine/graph/storage engine/graph/records
    engine/graph/indexes engine/graph/io engine/graph/cypher/parser
    engine/graph/cypher/exec/load_csv visual-core/protocol visual-cli tests/fuzz)
# Tsan checks the session, the server and the storage that parallel scans read, whose concurrency
# tests are the only ones it runs, and the session's and the server's tests.
set(TARNEL_TSAN_FOLDERS visual-core visual-cli engine/graph/storage tests/visual-core tests/visual-cli)
foreach(folder IN LISTS TARNEL_ASAN_FOLDERS TARNEL_TSAN_FOLDERS)
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "tarnel-visual: the sanitized folder ${folder} named in "
                        "cmake/tarnel.cmake does not exist")
  endif()
endforeach()
if(CMAKE_BUILD_TYPE STREQUAL "Asan")
  set(TARNEL_SANITIZED_FOLDERS ${TARNEL_ASAN_FOLDERS})
  set(TARNEL_SANITIZE_OPTIONS -O1 -UNDEBUG -fsanitize=address,undefined -fno-omit-frame-pointer
                              -fno-sanitize-recover=undefined -Wno-maybe-uninitialized)
elseif(CMAKE_BUILD_TYPE STREQUAL "Tsan")
  set(TARNEL_SANITIZED_FOLDERS ${TARNEL_TSAN_FOLDERS})
  set(TARNEL_SANITIZE_OPTIONS -O1 -UNDEBUG -fsanitize=thread -Wno-maybe-uninitialized -Wno-tsan)
endif()
# (g++ 12's uninitialised-use analysis misfires on sanitizer-instrumented library code,
# std::function and std::variant, at -O1; the release build keeps the warning. Asio's fenced
# blocks use std::atomic_thread_fence, which g++ notes as unsupported under the thread sanitizer
# in every unit that inlines them: a library note, not a finding, so it stays out of the log.)

# tarnel_sanitize_unit(<file> <folder>)
#   In a sanitizer configuration, instruments <file> (a unit of the calling folder's targets) when
#   <folder>, relative to the repository root, lies in one of its folders.
function(tarnel_sanitize_unit file folder)
  tarnel_folder_root(root ${folder} ${TARNEL_SANITIZED_FOLDERS})
  if(root)
    set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${TARNEL_SANITIZE_OPTIONS}")
  endif()
endfunction()

# tarnel_folder_root(<out> <folder> <root>...)
#   The first <root> that is <folder> or holds it, or empty.
function(tarnel_folder_root out folder)
  foreach(root IN LISTS ARGN)
    if(folder STREQUAL root OR folder MATCHES "^${root}/")
      set(${out} ${root} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Globs are not re-checked by every build (ninja could then never tell that a build has nothing
# to do); tools/build.sh configures again when the set of source files changes.

# tarnel_find_sources(<out> <pattern> [DIRS <dir>...] [FLAT_DIRS <dir>...])
#   The files matching <pattern> below DIRS (recursively) and in FLAT_DIRS (top level only), both
#   relative to the calling CMakeLists.txt, sorted. A folder that does not exist is an error, so
#   that a folder moved or removed leaves the lists that name it.
function(tarnel_find_sources out pattern)
  cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIRS ARG_FLAT_DIRS)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${d})
      file(RELATIVE_PATH list ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
      message(FATAL_ERROR "tarnel-visual: the folder ${rel} named in ${list} does not exist")
    endif()
  endforeach()
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found ${CMAKE_CURRENT_SOURCE_DIR}/${d}/${pattern})
    list(APPEND srcs ${found})
  endforeach()
  foreach(d IN LISTS ARG_FLAT_DIRS)
    file(GLOB found ${CMAKE_CURRENT_SOURCE_DIR}/${d}/${pattern})
    list(APPEND srcs ${found})
  endforeach()
  list(REMOVE_DUPLICATES srcs)
  list(SORT srcs)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# tarnel_module(<name> [DIRS <dir>...] [FLAT_DIRS <dir>...] [DEPS <target>...])
#   DIRS are relative to the calling CMakeLists.txt and searched recursively; FLAT_DIRS only at
#   their top level.
function(tarnel_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS;DEPS" ${ARGN})
  tarnel_find_sources(srcs "*.cpp" DIRS ${ARG_DIRS} FLAT_DIRS ${ARG_FLAT_DIRS})
  if(srcs)
    tarnel_batches(units ${name} ${srcs})
    add_library(${name} STATIC ${units})
    target_link_libraries(${name} PUBLIC tarnel_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tarnel_options ${ARG_DEPS})
  endif()
endfunction()

# Under the sanitizers a test executable runs as shards of this many test files' worth of tests,
# one process each, instead of one process per test.
set(TARNEL_TEST_SHARD_FILES 6)

# tarnel_test(<name> DIRS <dir>... LIBS <target>... [TSAN_FILTER <gtest filter>])
#   One GoogleTest executable made of every *_test.cpp below DIRS (FLAT_DIRS: top level only);
#   skipped while there is none. In the Tsan configuration only executables with a TSAN_FILTER are
#   built, and they run the tests that filter selects. Test code compiles at -O1: its time goes to
#   parsing and template instantiation, and the code it tests keeps its library's optimisation. At
#   -O1 g++ 12's uninitialised-use analysis misfires on optional strings in aggregates (as under
#   the sanitizers), so test code leaves that warning out.
function(tarnel_test name)
  cmake_parse_arguments(ARG "" "TSAN_FILTER" "DIRS;FLAT_DIRS;LIBS" ${ARGN})
  if(CMAKE_BUILD_TYPE STREQUAL "Tsan" AND NOT ARG_TSAN_FILTER)
    return()
  endif()
  tarnel_find_sources(srcs "*_test.cpp" DIRS ${ARG_DIRS} FLAT_DIRS ${ARG_FLAT_DIRS})
  if(NOT srcs)
    return()
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
    tarnel_files_with_suites(srcs "${ARG_TSAN_FILTER}" ${srcs})
  endif()
  tarnel_path_batches(units ${name} tests ${srcs})
  add_executable(${name} ${units})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarnel_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE -O1 -Wno-maybe-uninitialized)
  if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
    add_test(NAME ${name}.concurrency COMMAND ${name} --gtest_filter=${ARG_TSAN_FILTER})
    set_tests_properties(${name}.concurrency PROPERTIES ENVIRONMENT
      "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1;TARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  elseif(CMAKE_BUILD_TYPE STREQUAL "Asan")
    # A sanitizer process start costs about a second, so the tests run in shards. The leak
    # checker passes over what the system's font library keeps for the life of the process.
    list(LENGTH srcs files)
    math(EXPR shards "(${files} + ${TARNEL_TEST_SHARD_FILES} - 1) / ${TARNEL_TEST_SHARD_FILES}")
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.shard${i} COMMAND ${name})
      set_tests_properties(${name}.shard${i} PROPERTIES ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};TARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.txt")
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "TARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# tarnel_files_with_suites(<out> <gtest filter> <source>...)
#   The sources that define a test of a suite the filter names (its patterns' suite parts, `*` as
#   any name characters): the thread sanitizer's configuration compiles only those test files.
function(tarnel_files_with_suites out filter)
  string(REPLACE ":" ";" patterns "${filter}")
  set(suites)
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "\\..*$" "" suite "${pattern}")
    string(REPLACE "*" "[A-Za-z0-9_]*" suite "${suite}")
    list(APPEND suites "${suite}")
  endforeach()
  list(JOIN suites "|" alternatives)
  set(kept)
  foreach(src IN LISTS ARGN)
    file(STRINGS ${src} hits REGEX "TEST(_F|_P)?\\((${alternatives}),")
    if(hits)
      list(APPEND kept ${src})
    endif()
  endforeach()
  if(NOT kept)
    message(FATAL_ERROR "no test file defines a suite of the filter '${filter}'")
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tarnel_batches(<out> <name> <source>...)
#   Writes the batch units of target <name> into the build folder and returns their paths, together
#   with the sources that compile alone. A batch includes its files by their path from the
#   repository root, so its text is the same in every checkout and a clone elsewhere reuses the
#   compiler cache. A unit is rewritten only when its text changes.
function(tarnel_batches out name)
  set(units)
  set(dirs)
  foreach(src IN LISTS ARGN)
    get_filename_component(src_dir ${src} DIRECTORY)
    list(APPEND dirs ${src_dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  foreach(dir IN LISTS dirs)
    set(text "")
    set(count 0)
    set(index 0)
    foreach(src IN LISTS ARGN)
      get_filename_component(src_dir ${src} DIRECTORY)
      if(NOT src_dir STREQUAL dir)
        continue()
      endif()
      get_source_file_property(no_batch ${src} SKIP_UNITY_BUILD_INCLUSION)
      if(no_batch)
        list(APPEND units ${src})
        file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${dir})
        tarnel_sanitize_unit(${src} ${rel_dir})
        continue()
      endif()
      if(count EQUAL TARNEL_BATCH)
        tarnel_write_batch()
        math(EXPR index "${index} + 1")
      endif()
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
    endforeach()
    tarnel_write_batch()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# tarnel_path_batches(<out> <name> <stem> <source>...)
#   The batch units <stem>_<n> of test or benchmark executable <name>: its files in path order,
#   across its folders, TARNEL_TEST_BATCH to a unit. Such a unit's time is mostly the headers every
#   file shares (the test or benchmark framework and the engine's surface), which a unit of one
#   file pays as much as a unit of sixteen, so a small folder shares its unit with the next. A
#   batch never mixes folders that a sanitizer configuration instruments with folders it does not
#   (tarnel_folder_class).
function(tarnel_path_batches out name stem)
  set(units)
  set(text "")
  set(count 0)
  set(index 0)
  set(class "")
  set(first_dir "")
  foreach(src IN LISTS ARGN)
    get_filename_component(src_dir ${src} DIRECTORY)
    file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${src_dir})
    get_source_file_property(no_batch ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(no_batch)
      list(APPEND units ${src})
      tarnel_sanitize_unit(${src} ${rel_dir})
      continue()
    endif()
    tarnel_folder_class(src_class ${rel_dir})
    if(count EQUAL TARNEL_TEST_BATCH OR (count GREATER 0 AND NOT src_class STREQUAL class))
      tarnel_write_unit(${stem} "${first_dir}")
      math(EXPR index "${index} + 1")
    endif()
    if(count EQUAL 0)
      set(class "${src_class}")
      set(first_dir ${rel_dir})
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
  endforeach()
  tarnel_write_unit(${stem} "${first_dir}")
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# tarnel_folder_class(<out> <folder>)
#   Which sanitizer folders <folder> lies in, in every sanitizer configuration (empty for none):
#   units that mix folders must agree on it.
function(tarnel_folder_class out folder)
  tarnel_folder_root(asan ${folder} ${TARNEL_ASAN_FOLDERS})
  tarnel_folder_root(tsan ${folder} ${TARNEL_TSAN_FOLDERS})
  set(${out} "asan:${asan},tsan:${tsan}" PARENT_SCOPE)
endfunction()

# Writes the batch collected in `text` (batch number `index` of target `name`) as the unit
# <stem>_<index>, instrumented as <folder>'s files are, if the batch holds any file.
macro(tarnel_write_unit stem folder)
  if(count GREATER 0)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}/${stem}_${index}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
    tarnel_sanitize_unit(${unit} ${folder})
    list(APPEND units ${unit})
    set(text "")
    set(count 0)
  endif()
endmacro()

# Writes the batch of folder `dir` collected in `text`.
macro(tarnel_write_batch)
  file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${dir})
  string(REPLACE "/" "_" stem "${rel_dir}")
  tarnel_write_unit(${stem} ${rel_dir})
endmacro()
