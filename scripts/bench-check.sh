#!/usr/bin/env bash
# Benchmarks the whole check of a large ffmpeg MPEG-2 HD file against `cat FILE > /dev/null`, both from
# the page cache, and prints the MB/s of each (best and median of a few runs).
#
# Environment: VNT_BENCH_SECONDS  length of the generated clip (300 s is about 2.2 GB)
#              VNT_BENCH_RUNS     runs of cat and of the check (5)
#              VNT_BENCH_DIR      where the clip is kept between runs (/tmp/vantrel-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VNT_BENCH_SECONDS:-300}
runs=${VNT_BENCH_RUNS:-5}
dir=${VNT_BENCH_DIR:-/tmp/vantrel-bench}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target vantrel_check_bench
bench="$build/checker/vantrel_check_bench"

# The checker's own tests take this clip through every phase of the check; only its length differs.
# smptehdbars is the cheapest of ffmpeg's pattern sources to encode (about 2.4x real time here).
args=(-f lavfi -i "smptehdbars=size=1920x1080:rate=25" -f lavfi -i sine=sample_rate=48000 -t "$seconds"
      -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792
      -g 12 -bf 2 -flags +ildct+ilme -top 1 -c:a pcm_s24le -map 0:v
      -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a
      -signal_standard smpte274m -threads 1 -f mxf)
file="$dir/mpeg2hd-${seconds}s.mxf"
# The stamp beside the clip holds its size and the arguments that wrote it; a clip cut short or
# written with other arguments is written again.
stamp="$(ffmpeg -version | head -n1) ${args[*]}"
mkdir -p "$dir"
if [ -f "$file" ] && [ -f "$file.stamp" ] \
   && [ "$(cat "$file.stamp")" = "$(stat -c %s "$file") $stamp" ]; then
  echo "Using $file ($(stat -c %s "$file") bytes)"
else
  echo "Writing $file ($seconds s of 1920x1080 MPEG-2 4:2:2 50 Mbit/s with 8 PCM tracks)..."
  rm -f "$file" "$file.stamp"
  start=$(date +%s)
  ffmpeg -nostdin -hide_banner -loglevel error -y "${args[@]}" "$file.partial"
  mv "$file.partial" "$file"
  echo "$(stat -c %s "$file") $stamp" >"$file.stamp"
  echo "Written in $(( $(date +%s) - start )) s"
fi
size=$(stat -c %s "$file")

# Best and median of the seconds on stdin, one a line, as MB/s of the file.
summary() {
  sort -g | awk -v size="$size" '{ t[NR] = $1 }
    END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
          printf "best %.3f s = %.1f MB/s, median %.3f s = %.1f MB/s (%d runs)\n",
                 t[1], size / 1e6 / t[1], m, size / 1e6 / m, NR }'
}

# Other work on the machine shows in both figures: the load average says how much there was.
echo "Machine: $(nproc) CPUs, $(free -g | awk '/^Mem:/ { print $2 }') GiB memory, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$file" >/dev/null # into the page cache
cat_times=$(for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  cat "$file" >/dev/null
  awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
done)

status=0
"$bench" "$file" "$runs" || status=$?

echo "cat:   $(echo "$cat_times" | summary)"
exit $status
