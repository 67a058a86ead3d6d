# Build-wide settings: language level, warnings, sanitizers, ccache.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

option(VNT_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# ThreadSanitizer, for runs by hand of the threaded and forking suites (no CI job builds it); not
# together with VNT_SANITIZE.
option(VNT_TSAN "Build everything with ThreadSanitizer" OFF)
if(VNT_TSAN AND VNT_SANITIZE)
  message(FATAL_ERROR "VNT_TSAN and VNT_SANITIZE exclude each other")
endif()
option(VNT_BUILD_APP "Build the desktop program VantrelApp (needs Qt 5)" ON)
option(VNT_WERROR "Treat warnings as errors" OFF)
option(VNT_COUNT_COPIES "Count the bytes copied in user space: the check's chain (the check bench prints them) and the ingest (printed at exit); for benchmarks" OFF)
option(VNT_FUZZ "With clang: build the libFuzzer harnesses and instrument every library for them" OFF)
# Unity build (scripts/test.sh turns it on): each target compiles its sources a few at a time as one
# translation unit, so shared headers are parsed and their templates generated once per batch. Names
# local to a source file (anonymous namespace, static) must then differ between the files of a
# target; when a build fails on a redefinition, configure with -DVNT_UNITY_BUILD=OFF to tell a clash
# from a real error, and rename the file-local name (or set SKIP_UNITY_BUILD_INCLUSION on the file).
option(VNT_UNITY_BUILD "Compile each target's sources in batches of VNT_UNITY_BATCH_SIZE files" OFF)
set(VNT_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per translation unit of a unity build")
if(VNT_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VNT_UNITY_BATCH_SIZE})
  # A test fixture in an anonymous namespace is no longer in the main file of its translation unit.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
# Extra compile options for the test executables' own sources (scripts/test.sh: -fno-sanitize=undefined,
# which generates the assertion-heavy test code in about half the time; the libraries keep their flags).
set(VNT_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options added to the sources of vnt_add_test executables")

find_program(VNT_CCACHE ccache)
if(VNT_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${VNT_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VNT_CCACHE}")
endif()

# gold links the sanitizer build's large libraries and test executables in about 60 % of the
# default linker's time; the default linker stays where gold is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold VNT_HAVE_GOLD)
if(VNT_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()

add_compile_options(-Wall -Wextra)
if(VNT_WERROR)
  add_compile_options(-Werror)
endif()

if(VNT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VNT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The harnesses link -fsanitize=fuzzer themselves; the libraries they drive need the coverage
# instrumentation too, or the fuzzer runs blind.
if(VNT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Shared libraries must resolve every symbol at link time. The sanitizer runtimes
# are linked into the executables only, so the check is left to the normal build.
if(NOT VNT_SANITIZE AND NOT VNT_TSAN)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
endif()

# The GoogleTest header, parsed once for every test source: one precompiled header, made by a
# small executable compiled with the test sources' own options (GCC takes a precompiled header only
# where these match, and parses the header again, with a warning, where they do not).
option(VNT_TEST_PCH "Compile the test executables' sources with one precompiled GoogleTest header" ON)
function(vnt_test_pch_target)
  if(NOT TARGET vnt_test_pch)
    add_executable(vnt_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch_main.cpp)
    target_compile_options(vnt_test_pch PRIVATE ${VNT_TEST_COMPILE_OPTIONS})
    target_link_libraries(vnt_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(vnt_test_pch PRIVATE <gtest/gtest.h>)
    set_target_properties(vnt_test_pch PROPERTIES UNITY_BUILD OFF)
    vnt_test_pch_launcher(vnt_test_pch)
  endif()
endfunction()
# ccache caches a source compiled with a precompiled header only when told that the header's
# macros and time stamps may be taken as they are.
function(vnt_test_pch_launcher target)
  if(VNT_CCACHE)
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${VNT_CCACHE}")
  endif()
endfunction()

# How CTest runs the test executables. OFF: every case is a CTest test of its own (listed by running
# the executable at build time), which suits picking one case in a development tree. ON (scripts/test.sh):
# each executable is one test, or SHARDS tests that split its cases through GoogleTest's sharding, so a
# sanitizer build starts each executable a few times instead of once per case.
option(VNT_CTEST_PER_EXECUTABLE "Register each test executable (or each of its shards) as one CTest test" OFF)

# Test executables: one per library. In per-executable mode SHARDS n runs the cases in n parts and COST
# (CTest's scheduling weight, higher starts earlier) lets the long ones start first on a fresh tree.
function(vnt_add_test name)
  cmake_parse_arguments(T "" "SHARDS;COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${VNT_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(VNT_TEST_PCH)
    vnt_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM vnt_test_pch)
    vnt_test_pch_launcher(${name})
  endif()
  if(NOT VNT_CTEST_PER_EXECUTABLE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    return()
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  set(tests)
  foreach(shard RANGE ${last})
    set(test ${name})
    if(T_SHARDS GREATER 1)
      set(test ${name}.${shard})
    endif()
    list(APPEND tests ${test})
    add_test(NAME ${test} COMMAND ${name})
    # A temporary folder of each test's own (GoogleTest's TempDir()), so that fixed names in it
    # meet no other test, shard or build tree running at the same time.
    set(tmp ${CMAKE_CURRENT_BINARY_DIR}/tmp/${test})
    file(MAKE_DIRECTORY ${tmp})
    set_tests_properties(${test} PROPERTIES TIMEOUT 600 COST ${T_COST}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard};TEST_TMPDIR=${tmp}/")
  endforeach()
  # The CTest tests of the executable, for settings of their own (vnt_volume_master_fixture).
  set_target_properties(${name} PROPERTIES VNT_CTESTS "${tests}")
endfunction()
