#!/usr/bin/env bash
# Installs the dependencies, builds the program VantrelApp (and only what it needs, no tests) in the
# release tree and starts it with the files or folders given on the command line. The release tree
# compiles in unity batches, which halves a first start's build.
#
# Environment: VNT_BUILD_DIR       the release tree (build-run)
#              JOBS                parallel compile jobs (the number of CPUs)
#              VNT_CHECK_AND_QUIT  1: check the files given as soon as they are listed and quit when
#                                  the check has ended (exit code 0 only when the main window was
#                                  drawn and the check ended); CI starts the program so under Xvfb
#              VNT_BUILD_ONLY      1: build the release tree and end without starting the program
#                                  (CI builds it so beside the test suite)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${VNT_BUILD_DIR:-build-run}
# A tree configured before (by hand, with another generator) keeps its generator.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
# -O2: a quarter less compile time than CMake's -O3 for Release.
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVNT_UNITY_BUILD=ON \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVNT_BUILD_APP=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target VantrelApp
[ "${VNT_BUILD_ONLY:-0}" = 1 ] && exit 0

exec "$build/app/VantrelApp" "$@"
