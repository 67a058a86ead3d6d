#!/usr/bin/env bash
# Peak memory of the validation read over two large files the fixture builder writes: a long one of
# millions of small edit units, and a clip-wrapped one of one large element with a checksum file.
#
# Environment: VNT_BENCH_EDIT_UNITS  edit units of the long file (5178816: 24 hours at 59.94p)
#              VNT_BENCH_CLIP_MB     megabytes of the clip-wrapped element (600)
#              VNT_BENCH_DIR         where the files are written (/tmp/vantrel-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

units=${VNT_BENCH_EDIT_UNITS:-5178816}
clip_mb=${VNT_BENCH_CLIP_MB:-600}
dir=${VNT_BENCH_DIR:-/tmp/vantrel-bench}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target vantrel_memory_bench
bench="$build/checker/vantrel_memory_bench"
mkdir -p "$dir"

echo "Long file: $units edit units"
"$bench" long "$units" "$dir/long.mxf"
ls -l "$dir/long.mxf"
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" "$bench" check "$dir/long.mxf"

echo "Clip-wrapped file: one element of $clip_mb MiB, with a checksum file"
"$bench" clip "$clip_mb" "$dir/clip.mxf"
ls -l "$dir/clip.mxf" "$dir/clip.sum"
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" "$bench" check "$dir/clip.mxf"
rm -f "$dir/long.mxf" "$dir/clip.mxf" "$dir/clip.sum"
