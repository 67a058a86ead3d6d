#!/usr/bin/env bash
# Benchmarks, from the page cache, `cat FILE > /dev/null`, the whole check of a large ffmpeg file
# (whose simulated ingest refuses ffmpeg's short lengths at once) and the check of its vnt_rewrap
# stream (which the ingest records whole), and prints the MB/s of each (best and median of a few
# runs), the rewrap's median against the original's and the peak RSS of each check.
#
# Environment: VNT_BENCH_FORMAT   mpeg2hd (MPEG-2 HD 4:2:2 50 Mbit/s) or avci100 (AVC-Intra 100
#                                 1080i25: a one-second clip looped without re-encoding) (mpeg2hd)
#              VNT_BENCH_SECONDS  length of the generated clip (300 s of mpeg2hd is about 2.2 GB,
#                                 130 s of avci100 about 2.0 GB)
#              VNT_BENCH_RUNS     runs of cat and of the check (5)
#              VNT_BENCH_DIR      where the clip is kept between runs (/tmp/vantrel-bench)
#              VNT_BENCH_DELETE   1: remove the clip and its rewraps after the runs (0)
#              VNT_BENCH_DOUBLE   1: also rewrap the clip looped to twice its length and compare the
#                                 peak RSS of one check of each rewrap (0)
set -euo pipefail
cd "$(dirname "$0")/.."

format=${VNT_BENCH_FORMAT:-mpeg2hd}
case "$format" in
  mpeg2hd) seconds=${VNT_BENCH_SECONDS:-300} ;;
  avci100) seconds=${VNT_BENCH_SECONDS:-130} ;;
  *) echo "unknown VNT_BENCH_FORMAT $format" >&2; exit 2 ;;
esac
runs=${VNT_BENCH_RUNS:-5}
dir=${VNT_BENCH_DIR:-/tmp/vantrel-bench}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target vantrel_check_bench vnt_rewrap
bench="$build/checker/vantrel_check_bench"
rewrap_tool="$build/volumecore/metalib/mehf/vnt_rewrap"

# The checker's own tests take this clip through every phase of the check; only its length differs.
# smptehdbars is the cheapest of ffmpeg's pattern sources to encode (about 2.4x real time here).
sound=(-c:a pcm_s24le -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a)
if [ "$format" = mpeg2hd ]; then
  args=(-f lavfi -i "smptehdbars=size=1920x1080:rate=25" -f lavfi -i sine=sample_rate=48000 -t "$seconds"
        -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792
        -g 12 -bf 2 -flags +ildct+ilme -top 1 "${sound[@]}"
        -signal_standard smpte274m -threads 1 -f mxf)
  loop=()
  description="1920x1080 MPEG-2 4:2:2 50 Mbit/s with 8 PCM tracks"
else
  # x264 writes AVC-Intra at about 10 frames a second here: one second is encoded, then looped.
  args=(-f lavfi -i "smptehdbars=size=1920x1080:rate=25" -f lavfi -i sine=sample_rate=48000 -t 1
        -c:v libx264 -pix_fmt yuv422p10le -avcintra-class 100 -flags +ildct+ilme -top 1 "${sound[@]}"
        -signal_standard smpte274m -threads 1 -f mxf)
  loop=(-map 0 -c copy -signal_standard smpte274m -f mxf)
  description="AVC-Intra 100 1080i25 with 8 PCM tracks"
fi
file="$dir/$format-${seconds}s.mxf"
# The stamp beside the clip holds its size and the arguments that wrote it; a clip cut short or
# written with other arguments is written again.
stamp="$(ffmpeg -version | head -n1) ${args[*]} ${loop[*]}"
mkdir -p "$dir"
if [ -f "$file" ] && [ -f "$file.stamp" ] \
   && [ "$(cat "$file.stamp")" = "$(stat -c %s "$file") $stamp" ]; then
  echo "Using $file ($(stat -c %s "$file") bytes)"
else
  echo "Writing $file ($seconds s of $description)..."
  rm -f "$file" "$file.stamp"
  start=$(date +%s)
  if [ "$format" = mpeg2hd ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y "${args[@]}" "$file.partial"
  else
    ffmpeg -nostdin -hide_banner -loglevel error -y "${args[@]}" "$file.clip"
    ffmpeg -nostdin -hide_banner -loglevel error -y -stream_loop $(( seconds - 1 )) -i "$file.clip" \
      "${loop[@]}" "$file.partial"
    rm -f "$file.clip"
  fi
  mv "$file.partial" "$file"
  echo "$(stat -c %s "$file") $stamp" >"$file.stamp"
  echo "Written in $(( $(date +%s) - start )) s"
fi
size=$(stat -c %s "$file")

# The recording-format stream of a file, kept beside it with a stamp of the file it came from.
rewrap() {
  local in=$1 out=$2
  local from="$(stat -c '%s %Y' "$in")"
  if [ -f "$out" ] && [ -f "$out.stamp" ] && [ "$(cat "$out.stamp")" = "$(stat -c %s "$out") $from" ]; then
    echo "Using $out ($(stat -c %s "$out") bytes)"
  else
    echo "Rewrapping $in..."
    rm -f "$out" "$out.stamp"
    "$rewrap_tool" "$in" "$out.partial"
    mv "$out.partial" "$out"
    echo "$(stat -c %s "$out") $from" >"$out.stamp"
  fi
}
rewrapped="$dir/$format-${seconds}s-rewrap.mxf"
rewrap "$file" "$rewrapped"

# Best and median of the seconds on stdin, one a line, as MB/s of the file.
summary() {
  sort -g | awk -v size="$size" '{ t[NR] = $1 }
    END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
          printf "best %.3f s = %.1f MB/s, median %.3f s = %.1f MB/s (%d runs)\n",
                 t[1], size / 1e6 / t[1], m, size / 1e6 / m, NR }'
}

# Runs the check bench on a file; sets median (MB/s) and rss (KiB, the peak over all runs).
status=0
check() {
  local log
  log=$(mktemp)
  /usr/bin/time -f "max RSS %M KiB" -o "$log.time" "$bench" "$1" "$2" >"$log" || status=$?
  sed -n -e '/^run [0-9]*:/p' -e '/^result:/,/^findings:/p' -e '/^  finding /p' -e '/^whole file/p' \
    -e '/did NOT/p' -e '/other findings/p' -e '/^check:/p' "$log"
  grep -E 'begin=|OSKO_|ERROR: [0-9a-f]{8}-' "$log" | head -n 5 || true
  median=$(sed -n 's/^check: .*median [0-9.]* s = \([0-9.]*\) MB\/s.*/\1/p' "$log")
  rss=$(sed -n 's/^max RSS \([0-9]*\) KiB/\1/p' "$log.time")
  echo "peak RSS: $rss KiB"
  rm -f "$log" "$log.time"
}

# Other work on the machine shows in every figure: the load average says how much there was.
echo "Machine: $(nproc) CPUs, $(free -g | awk '/^Mem:/ { print $2 }') GiB memory, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$file" >/dev/null # into the page cache
cat "$rewrapped" >/dev/null
cat_times=$(for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  cat "$file" >/dev/null
  awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
done)

echo "== check of $file"
check "$file" "$runs"
original=$median
original_rss=$rss
echo "== check of its rewrap $rewrapped ($(stat -c %s "$rewrapped") bytes)"
check "$rewrapped" "$runs"
rewrap_median=$median
rewrap_rss=$rss

echo "cat:    $(echo "$cat_times" | summary)"
echo "check:  median $original MB/s, peak RSS $original_rss KiB"
echo "rewrap: median $rewrap_median MB/s, peak RSS $rewrap_rss KiB"
awk -v a="$rewrap_median" -v b="$original" 'BEGIN {
  r = b > 0 ? a / b : 0
  printf "rewrap / original: %.2f (%s 0.4)\n", r, (r >= 0.4 ? "at least" : "BELOW") }'

if [ "${VNT_BENCH_DOUBLE:-0}" = 1 ]; then
  double="$dir/$format-$(( seconds * 2 ))s-loop.mxf"
  if [ ! -f "$double" ] || [ ! -f "$double.stamp" ] \
     || [ "$(cat "$double.stamp")" != "$(stat -c %s "$double") $(stat -c '%s %Y' "$file")" ]; then
    echo "Looping $file to twice its length..."
    rm -f "$double" "$double.stamp"
    ffmpeg -nostdin -hide_banner -loglevel error -y -stream_loop 1 -i "$file" -map 0 -c copy \
      -signal_standard smpte274m -threads 1 -f mxf "$double.partial"
    mv "$double.partial" "$double"
    echo "$(stat -c %s "$double") $(stat -c '%s %Y' "$file")" >"$double.stamp"
  fi
  rewrap "$double" "${double%.mxf}-rewrap.mxf"
  size=$(stat -c %s "${double%.mxf}-rewrap.mxf")
  echo "== one check of $rewrapped"
  check "$rewrapped" 1
  single_rss=$rss
  echo "== one check of ${double%.mxf}-rewrap.mxf ($size bytes)"
  check "${double%.mxf}-rewrap.mxf" 1
  echo "peak RSS: $single_rss KiB for $(stat -c %s "$rewrapped") bytes, $rss KiB for $size bytes," \
       "difference $(( (rss - single_rss) / 1024 )) MiB"
  if [ "${VNT_BENCH_DELETE:-0}" = 1 ]; then
    rm -f "$double" "$double.stamp" "${double%.mxf}-rewrap.mxf" "${double%.mxf}-rewrap.mxf.stamp"
  fi
fi

# Bytes copied in user space per file byte, counted by a build of their own (VNT_BENCH_COPIES=0
# leaves it out): the counting costs time, so the figures above come from the plain build.
if [ "${VNT_BENCH_COPIES:-1}" = 1 ]; then
  cmake -S . -B build-bench-copies -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF \
    -DVNT_COUNT_COPIES=ON >/dev/null
  cmake --build build-bench-copies --target vantrel_check_bench >/dev/null
  for checked in "$file" "$rewrapped"; do
    echo "copies, $(basename "$checked"): $(build-bench-copies/checker/vantrel_check_bench "$checked" 1 2>/dev/null \
      | sed -n 's/^copies: //p')"
  done
fi

if [ "${VNT_BENCH_DELETE:-0}" = 1 ]; then
  rm -f "$file" "$file.stamp" "$rewrapped" "$rewrapped.stamp"
fi
exit $status
