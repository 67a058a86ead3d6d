#!/usr/bin/env bash
# Installs the dependencies, builds the release tree and starts VantrelApp with the
# files or folders given on the command line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${VNT_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

app="$build/app/VantrelApp"
if [ ! -x "$app" ]; then
  echo "Built the libraries; the program VantrelApp is not part of the build yet."
  exit 0
fi
exec "$app" "$@"
