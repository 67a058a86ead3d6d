#!/usr/bin/env bash
# Rate of the recording engine: an ffmpeg MPEG-2 HD 4:2:2 50i file with eight PCM tracks (about
# 2 GB of edit units: two encoded seconds looped) rewrapped into the recording format, read once by klvmxf's reader alone and
# then recorded through the engine with an empty volume path, from the page cache; with the peak
# memory of the process.
#
# Environment: VNT_BENCH_SECONDS  seconds of the ffmpeg file (270: about 2 GB)
#              VNT_BENCH_DIR      where the files are written (/tmp/vantrel-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VNT_BENCH_SECONDS:-270}
dir=${VNT_BENCH_DIR:-/tmp/vantrel-bench}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target vnt_rewrap vnt_record_bench
mkdir -p "$dir"

maps="-map 0:v"
for i in 0 1 2 3 4 5 6 7; do maps="$maps -map [a$i]"; done
# Two seconds encoded, then looped by copy to the length asked for.
ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 \
  -filter_complex "[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]" $maps -c:a pcm_s24le \
  -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 \
  -flags +ildct+ilme -top 1 -g 12 -bf 2 -threads 1 "$dir/record2s.mxf"
ffmpeg -v error -y -stream_loop $((seconds / 2 - 1)) -i "$dir/record2s.mxf" -map 0 -c copy -threads 1 "$dir/record.mxf"
rm -f "$dir/record2s.mxf"
"$(find "$build" -name vnt_rewrap -type f | head -n 1)" "$dir/record.mxf" "$dir/record.rewrap.mxf"
rm -f "$dir/record.mxf"
ls -l "$dir/record.rewrap.mxf"
cat "$dir/record.rewrap.mxf" >/dev/null # into the page cache
"$(find "$build" -name vnt_record_bench -type f | head -n 1)" "$dir/record.rewrap.mxf"
rm -f "$dir/record.rewrap.mxf"
