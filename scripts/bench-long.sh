#!/usr/bin/env bash
# The memory rows of a 24-hour 59.94p check, for scripts/bench-check.sh (VNT_BENCH_LONG): a long file
# with a VBE index (5,178,816 edit units of a system item, a package metadata set and a 16-byte
# picture element; the index in the footer in segments of 600 entries), written by the fixture
# builder into a temporary folder and read through the validator chain (the index check keeps
# every entry and every element until the read ends). Prints the row and removes the file.
#
# Usage: scripts/bench-long.sh [BUILD_DIR]   (build-bench)
# Environment: VNT_BENCH_LONG_UNITS  edit units (5178816: 24 hours at 59.94p)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
units=${VNT_BENCH_LONG_UNITS:-5178816}

cmake --build "$build" --target vantrel_memory_bench >/dev/null
bench="$build/checker/vantrel_memory_bench"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$bench" vbe "$units" "$dir/vbe.mxf" >/dev/null
size=$(stat -c %s "$dir/vbe.mxf")
/usr/bin/time -f "%M" -o "$dir/rss" "$bench" check "$dir/vbe.mxf" >"$dir/out"
rss=$(cat "$dir/rss")
findings=$(grep -cv -e ' x info: ' -e '^check: ' "$dir/out" || true)
awk -v units="$units" -v size="$size" -v rss="$rss" -v findings="$findings" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "24 h 59.94p, VBE index: %d edit units, %.0f MB; peak RSS of the validation read %d MiB (%s 512 MiB), %.0f bytes a frame; %d kinds of finding; load %s\n",
         units, size / 1e6, rss / 1024, rss < 512 * 1024 ? "under" : "NOT under", rss * 1024 / units, findings, load }'
grep -v -e ' x info: ' -e '^check: ' "$dir/out" || true
