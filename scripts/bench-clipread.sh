#!/usr/bin/env bash
# Read rate of the clip reader: a 2-minute MPEG-2 HD 4:2:2 50i clip with eight PCM tracks recorded
# by the writer onto an emulated volume (cached between runs), then, in one run from the page cache,
# its essence files with plain 1 MiB reads and its synthesised file through OSKO_ReadFile in 1 MiB
# calls: both MB/s, their ratio and the peak memory of the process (vnt_clipread).
#
# Environment: VNT_BENCH_SECONDS  seconds of the clip (120)
#              VNT_BENCH_DIR      where the files are written (/tmp/vantrel-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VNT_BENCH_SECONDS:-120}
dir=${VNT_BENCH_DIR:-/tmp/vantrel-bench}
build=build-bench
volume="$dir/clipread-${seconds}s"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target vnt_rewrap vnt_record vnt_clipread
tool() { find "$build" -name "$1" -type f | head -n 1; }
mkdir -p "$dir"

if [ ! -f "$volume/.recorded" ]; then
  rm -rf "$volume"
  maps="-map 0:v"
  for i in 0 1 2 3 4 5 6 7; do maps="$maps -map [a$i]"; done
  # Two seconds encoded, then looped by copy to the length asked for.
  ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 \
    -filter_complex "[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]" $maps -c:a pcm_s24le \
    -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 \
    -flags +ildct+ilme -top 1 -g 12 -bf 2 -threads 1 "$dir/clipread2s.mxf"
  ffmpeg -v error -y -stream_loop $((seconds / 2 - 1)) -i "$dir/clipread2s.mxf" -map 0 -c copy -threads 1 \
    "$dir/clipread.mxf"
  rm -f "$dir/clipread2s.mxf"
  "$(tool vnt_rewrap)" "$dir/clipread.mxf" "$dir/clipread.rewrap.mxf"
  rm -f "$dir/clipread.mxf"
  mkdir -p "$volume/.rvudf" "$volume/KESTO/CLPR" "$volume/KESTO/EDTR"
  echo "zone0_blocks=16384 zone1_blocks=4194304 zone2_blocks=4194304" | tr ' ' '\n' >"$volume/.rvudf/volume.conf"
  index='<?xml version="1.0" encoding="UTF-8"?>
<indexFile xmlns="urn:schemas-merid:index:ver.2.00" kestoId="0123456789ABCDEF0123456789ABCDEF">
<clipTable path="/Clip/">
</clipTable>
<editlistTable path="/Edit/"></editlistTable></indexFile>'
  echo "$index" >"$volume/KESTO/INDEX.XML"
  echo "$index" >"$volume/KESTO/INDEX.BUP"
  "$(tool vnt_record)" --writer --volume "$volume" "$dir/clipread.rewrap.mxf" | tail -n 1
  rm -f "$dir/clipread.rewrap.mxf"
  touch "$volume/.recorded"
fi

du -sh "$volume/KESTO/CLPR/C0001"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
"$(tool vnt_clipread)" "$volume" C0001
