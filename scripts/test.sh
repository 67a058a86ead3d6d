#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${VNT_TEST_BUILD_DIR:-build-asan}
jobs=$(nproc)
# -Og with line tables only: a third less compile time than -O1 and half that of -O2 -g; sanitizer
# reports keep their function names and source lines.
flags="-Og -g1 -DNDEBUG"
# Unity batches (VNT_UNITY_BUILD=OFF scripts/test.sh tells a name clash from an error) and one CTest
# test per test executable or shard: see cmake/ProjectOptions.cmake. The libraries carry both
# sanitizers. The tests' own sources (mostly expanded assertions) keep AddressSanitizer's heap and
# global checks but not UndefinedBehaviorSanitizer nor the checks of their own stack frames, which
# together take more than half off their compile time, and share one precompiled GoogleTest header
# (VNT_TEST_PCH). Their checks call the sanitizer's runtime instead of being expanded inline at each
# access: the same checks, an eighth less compile time for these sources. The volume tools the tests
# start link the libraries' objects statically (VNT_STATIC_TOOLS, see cmake/StaticTools.cmake), which
# takes the loader's relocations off each start.
test_options="-fno-sanitize=undefined;--param=asan-stack=0;--param=asan-instrumentation-with-call-threshold=0"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNT_SANITIZE=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DVNT_UNITY_BUILD="${VNT_UNITY_BUILD:-ON}" -DVNT_CTEST_PER_EXECUTABLE=ON \
  -DVNT_TEST_COMPILE_OPTIONS="$test_options" >/dev/null
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The tests' ffmpeg fixtures are encoded once a run and copied to every test program that makes the
# same one (see klvmxf/testing/Ffmpeg.h); a new run encodes them afresh.
export VNT_FFMPEG_CACHE="$(realpath -m "$build")/ffmpeg-cache"
rm -rf "$VNT_FFMPEG_CACHE"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
