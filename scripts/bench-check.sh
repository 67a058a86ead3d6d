#!/usr/bin/env bash
# Benchmarks, from the page cache and in one run, for each format: `cat FILE > /dev/null`, the whole
# check of a large ffmpeg file (whose simulated ingest refuses ffmpeg's short lengths at once),
# `ffprobe -show_packets` of it, and the same for its vnt_rewrap stream (which the ingest records
# whole). Prints a row per file: the check's MB/s (best and median of a few runs), the check against
# `cat`, ffprobe against the check, the peak RSS and the user-space bytes copied per file byte
# (the build counts them: VNT_COUNT_COPIES; one column, the check's readers and the ingest together,
# each copy counted once). Then the fixed cost of a recorded check: a short (216 MB) rewrap against
# `cat`, with the median page faults of its checks after the first; the growth of peak RSS per frame of originals and of rewraps (the short clip against the
# long one); and the memory rows.
#
# Environment: VNT_BENCH_FORMATS  formats measured, in order (mpeg2hd avci100): mpeg2hd is MPEG-2
#                                 HD 4:2:2 50 Mbit/s, avci100 AVC-Intra 100 1080i25 (a one-second
#                                 clip looped without re-encoding), both with 8 PCM tracks
#                                 (VNT_BENCH_FORMAT, one format, is still understood)
#              VNT_BENCH_SECONDS  length of the generated clips (300 s of mpeg2hd is about 2.2 GB,
#                                 130 s of avci100 about 2.0 GB)
#              VNT_BENCH_SHORT_SECONDS  length of the short mpeg2hd clip of the fixed cost (29: its
#                                 rewrap is about 216 MB); 0 leaves the row out
#              VNT_BENCH_RUNS     runs of cat and of the check (5)
#              VNT_BENCH_FFPROBE  0: leave ffprobe out (1)
#              VNT_BENCH_DIR      where the clips are kept between runs (/tmp/vantrel-bench)
#              VNT_BENCH_DELETE   1: remove the clips and their rewraps after the runs (0)
#              VNT_BENCH_DOUBLE   1: also rewrap the mpeg2hd clip looped to twice its length and
#                                 give the growth of peak RSS per recorded frame (0)
#              VNT_BENCH_LONG     1: print the memory rows of the 24-hour fixtures (scripts/bench-long.sh);
#                                 another value: a command printing them, run with the bench build's
#                                 directory as its argument (none)
set -euo pipefail
cd "$(dirname "$0")/.."

formats=${VNT_BENCH_FORMATS:-${VNT_BENCH_FORMAT:-mpeg2hd avci100}}
for format in $formats; do
  case "$format" in
    mpeg2hd | avci100) ;;
    *) echo "unknown format $format" >&2; exit 2 ;;
  esac
done
runs=${VNT_BENCH_RUNS:-5}
dir=${VNT_BENCH_DIR:-/tmp/vantrel-bench}
build=build-bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_SANITIZE=OFF -DVNT_BUILD_APP=OFF \
  -DVNT_COUNT_COPIES=ON >/dev/null
cmake --build "$build" --target vantrel_check_bench vnt_rewrap vantrel_memory_bench
bench="$build/checker/vantrel_check_bench"
rewrap_tool="$build/volumecore/metalib/mehf/vnt_rewrap"
mkdir -p "$dir"

# Writes the clip of a format and length unless it is there already; sets file. The checker's own
# tests take this clip through every phase of the check; only its length differs. smptehdbars is
# the cheapest of ffmpeg's pattern sources to encode (about 2.4x real time here).
make_clip() {
  local format=$1 seconds=$2
  local sound=(-c:a pcm_s24le -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a)
  local args loop description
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
  local stamp="$(ffmpeg -version | head -n1) ${args[*]} ${loop[*]}"
  if [ -f "$file" ] && [ -f "$file.stamp" ] \
     && [ "$(cat "$file.stamp")" = "$(stat -c %s "$file") $stamp" ]; then
    echo "Using $file ($(stat -c %s "$file") bytes)"
    return
  fi
  echo "Writing $file ($seconds s of $description)..."
  rm -f "$file" "$file.stamp"
  local start=$(date +%s)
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
}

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

# Seconds on stdin, one a line: "best median count".
seconds_summary() {
  sort -g | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                      printf "%.6f %.6f %d\n", t[1], m, NR }'
}

# Runs a command RUNS times; prints the seconds of each run.
time_runs() {
  local n=$1
  shift
  for _ in $(seq "$n"); do
    local start=$(date +%s%N)
    "$@" >/dev/null
    awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
  done
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

# Measures one file: sets cat_median, check_median (seconds), probe_median, rss (KiB), copies
# (bytes per file byte) and prints the check's findings.
status=0
measure() {
  local file=$1 n=$2
  local size=$(stat -c %s "$file") log
  cat "$file" >/dev/null # into the page cache
  cat_median=$(time_runs "$n" cat "$file" | seconds_summary | cut -d' ' -f2)
  log=$(mktemp)
  /usr/bin/time -f "max RSS %M KiB" -o "$log.time" "$bench" "$file" "$n" >"$log" 2>"$log.err" || status=$?
  sed -n -e '/^run [0-9]*:/p' -e '/^result:/,/^findings:/p' -e '/^  finding /p' -e '/^whole file/p' \
    -e '/did NOT/p' -e '/other findings/p' -e '/^check:/p' "$log"
  grep -E 'begin=|OSKO_|ERROR: [0-9a-f]{8}-' "$log" | head -n 5 || true
  check_median=$(sed -n 's/^run [0-9]*: \([0-9.]*\) s.*/\1/p' "$log" | seconds_summary | cut -d' ' -f2)
  # Page faults of a check after the first in the process (the first one touches everything fresh).
  faults=$(sed -n 's/^run \([0-9]*\): .*, \([0-9]*\) page faults$/\1 \2/p' "$log" | awk '$1 > 1 { print $2 }' |
           sort -n | awk '{ f[NR] = $1 } END { if (NR) printf "%d", (NR % 2) ? f[(NR + 1) / 2] : (f[NR / 2] + f[NR / 2 + 1]) / 2 }')
  rss=$(sed -n 's/^max RSS \([0-9]*\) KiB/\1/p' "$log.time")
  # The check's readers (stdout: "copies: ... (N bytes in R runs)") and the ingest (stderr: "ingest
  # copies: N bytes") count different copies.
  copies=$(cat "$log" "$log.err" | awk -v size="$size" -v n="$n" '
    /^copies: / { v = $0; sub(/.*\(/, "", v); reader += v + 0; found = 1 }
    /^ingest copies: / { ingest += $3; found = 1 }
    END { if (found) printf "%.2f", (reader + ingest) / size / n; else printf "-" }')
  probe_median=
  if [ "${VNT_BENCH_FFPROBE:-1}" = 1 ]; then
    probe_median=$(time_runs "$n" ffprobe -v error -threads 1 -show_packets "$file" | seconds_summary | cut -d' ' -f2)
  fi
  rm -f "$log" "$log.time" "$log.err"
}

# One row of the table: file, check MB/s, check against cat, ffprobe against the check, peak RSS,
# copies per byte, load.
rows=()
row() {
  local name=$1 file=$2
  local size=$(stat -c %s "$file")
  rows+=("$(awk -v name="$name" -v size="$size" -v c="$check_median" -v k="$cat_median" -v p="$probe_median" \
              -v rss="$rss" -v copies="$copies" -v load="$(load)" 'BEGIN {
    probe = p == "" ? "-" : sprintf("%.2fx", c / p)
    printf "| %s | %.0f | %.2fx | %s | %d MiB | %s | %s |", name, size / 1e6 / c, k / c, probe, rss / 1024, copies, load }')")
}

echo "Machine: $(nproc) CPUs, $(free -g | awk '/^Mem:/ { print $2 }') GiB memory, $(uname -r), load $(load)"
for format in $formats; do
  case "$format" in
    mpeg2hd) seconds=${VNT_BENCH_SECONDS:-300} ;;
    avci100) seconds=${VNT_BENCH_SECONDS:-130} ;;
  esac
  make_clip "$format" "$seconds"
  original=$file
  rewrapped="$dir/$format-${seconds}s-rewrap.mxf"
  rewrap "$original" "$rewrapped"
  echo "== check of $original (load $(load))"
  measure "$original" "$runs"
  row "$format original" "$original"
  [ "$format" != mpeg2hd ] || long_original_rss=$rss
  echo "== check of its rewrap $rewrapped (load $(load))"
  measure "$rewrapped" "$runs"
  row "$format rewrap" "$rewrapped"
  if [ "$format" = mpeg2hd ]; then
    long_rss=$rss
    long_frames=$(( seconds * 25 ))
  fi
  if [ "${VNT_BENCH_DELETE:-0}" = 1 ]; then
    rm -f "$original" "$original.stamp" "$rewrapped" "$rewrapped.stamp"
  fi
done

fixed=
growth=
short_seconds=${VNT_BENCH_SHORT_SECONDS:-29}
if [ "$short_seconds" != 0 ]; then
  make_clip mpeg2hd "$short_seconds"
  short_original=$file
  short_rewrap="$dir/mpeg2hd-${short_seconds}s-rewrap.mxf"
  rewrap "$file" "$short_rewrap"
  echo "== fixed cost: check of $short_rewrap (load $(load))"
  measure "$short_rewrap" "$runs"
  row "mpeg2hd rewrap, short" "$short_rewrap"
  # What a recorded check keeps per frame: the short and the long mpeg2hd rewraps' peak RSS.
  if [ -n "${long_rss:-}" ] && [ "$long_frames" -gt $(( short_seconds * 25 )) ]; then
    growth=$(awk -v a="$rss" -v b="$long_rss" -v fa=$(( short_seconds * 25 )) -v fb="$long_frames" 'BEGIN {
      printf "growth of a recorded check, short against long: peak RSS %d KiB for %d frames, %d KiB for %d: %.0f bytes a frame (with the recording buffers a short clip leaves untouched; VNT_BENCH_DOUBLE=1 gives the growth alone)", a, fa, b, fb, (b - a) * 1024 / (fb - fa) }')
  fi
  # The same for the originals: what the check keeps per frame without the ingest.
  if [ -n "${long_original_rss:-}" ] && [ "$long_frames" -gt $(( short_seconds * 25 )) ]; then
    echo "== check of $short_original (load $(load))"
    short_check=$check_median short_cat=$cat_median short_rss=$rss short_faults=$faults
    # As many runs as the long one: the peak of repeated checks in one process is what is compared.
    VNT_BENCH_FFPROBE=0 measure "$short_original" "$runs"
    original_growth=$(awk -v a="$rss" -v b="$long_original_rss" -v fa=$(( short_seconds * 25 )) -v fb="$long_frames" 'BEGIN {
      printf "growth of an original'"'"'s check: peak RSS %d KiB for %d frames, %d KiB for %d: %.0f bytes a frame", a, fa, b, fb, (b - a) * 1024 / (fb - fa) }')
    check_median=$short_check cat_median=$short_cat rss=$short_rss
  fi
  fixed=$(awk -v c="$check_median" -v k="$cat_median" -v size="$(stat -c %s "$short_rewrap")" -v load="$(load)" \
              -v faults="${short_faults:-$faults}" 'BEGIN {
    printf "fixed cost: a %.0f MB rewrap checks in %.3f s, cat in %.3f s: %.1fx cat, %s page faults a check after the first (load %s)", size / 1e6, c, k, c / k, faults == "" ? "-" : faults, load }')
  if [ "${VNT_BENCH_DELETE:-0}" = 1 ]; then
    rm -f "$file" "$file.stamp" "$short_rewrap" "$short_rewrap.stamp"
  fi
fi

if [ "${VNT_BENCH_DOUBLE:-0}" = 1 ]; then
  seconds=${VNT_BENCH_SECONDS:-300}
  make_clip mpeg2hd "$seconds"
  single="$dir/mpeg2hd-${seconds}s-rewrap.mxf"
  rewrap "$file" "$single"
  double="$dir/mpeg2hd-$(( seconds * 2 ))s-loop.mxf"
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
  echo "== one check of $single"
  VNT_BENCH_FFPROBE=0 measure "$single" 1
  single_rss=$rss
  echo "== one check of ${double%.mxf}-rewrap.mxf"
  VNT_BENCH_FFPROBE=0 measure "${double%.mxf}-rewrap.mxf" 1
  # 25 frames a second: the longer rewrap records seconds * 25 frames more.
  double_growth=$(awk -v a="$single_rss" -v b="$rss" -v frames=$(( seconds * 25 )) 'BEGIN {
    g = (b - a) * 1024 / frames
    printf "growth of a recorded check: peak RSS %d KiB for %d frames, %d KiB for %d: %.0f bytes a frame;", a, frames, b, 2 * frames, g
    printf " 24 hours of 59.94p (5,178,816 frames) would add %.0f MiB", g * 5178816 / 1048576 }')
  if [ "${VNT_BENCH_DELETE:-0}" = 1 ]; then
    rm -f "$double" "$double.stamp" "${double%.mxf}-rewrap.mxf" "${double%.mxf}-rewrap.mxf.stamp"
  fi
fi

echo
echo "| file | check MB/s | check vs cat | check time / ffprobe -show_packets time | peak RSS | copies per byte (readers + ingest) | load |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
[ -z "$fixed" ] || echo "$fixed"
[ -z "${original_growth:-}" ] || echo "$original_growth"
[ -z "$growth" ] || echo "$growth"
[ -z "${double_growth:-}" ] || echo "$double_growth"
# The memory rows of the 24-hour 59.94p fixtures (a long file with a VBE index, a rewrap-like
# stream the ingest records until its duration limit) come from the command that builds them.
if [ "${VNT_BENCH_LONG:-}" = 1 ]; then
  scripts/bench-long.sh "$build"
elif [ -n "${VNT_BENCH_LONG:-}" ]; then
  $VNT_BENCH_LONG "$build"
fi
exit $status
