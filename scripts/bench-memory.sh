#!/usr/bin/env bash
# Peak memory of the validation read over three large files the fixture builder writes: a long one of
# millions of small edit units; a clip-wrapped one of one large element with its checksum file, read
# as written ("Checksum OK") and with one byte of the element changed ("video checksum is
# incorrect"); and one whose header metadata carries a document of hundreds of megabytes (reported as
# an unreadable document).
#
# Environment: VNT_BENCH_EDIT_UNITS  edit units of the long file (5178816: 24 hours at 59.94p)
#              VNT_BENCH_CLIP_MB     megabytes of the clip-wrapped element (600)
#              VNT_BENCH_NRT_MB      megabytes of the embedded document (200)
#              VNT_BENCH_DIR         where the files are written (/tmp/vantrel-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

units=${VNT_BENCH_EDIT_UNITS:-5178816}
clip_mb=${VNT_BENCH_CLIP_MB:-600}
nrt_mb=${VNT_BENCH_NRT_MB:-200}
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
echo "The same with one byte in the middle of the element changed"
at=$(($(stat -c %s "$dir/clip.mxf") / 2))
byte=$(od -An -tu1 -j "$at" -N1 "$dir/clip.mxf")
printf "\\x$(printf %02x $((byte ^ 1)))" | dd of="$dir/clip.mxf" bs=1 seek="$at" conv=notrunc status=none
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" "$bench" check "$dir/clip.mxf"
rm -f "$dir/clip.mxf" "$dir/clip.sum"

echo "Embedded document: an XML item and a set property of $nrt_mb MB each"
"$bench" nrt "$nrt_mb" "$dir/nrt.mxf"
ls -l "$dir/nrt.mxf"
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" "$bench" check "$dir/nrt.mxf"
rm -f "$dir/long.mxf" "$dir/nrt.mxf"
