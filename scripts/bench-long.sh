#!/usr/bin/env bash
# The memory rows of a 24-hour 59.94p check, for scripts/bench-check.sh (VNT_BENCH_LONG), each file
# written into a temporary folder and removed after its row:
# - a long file with a VBE index (5,178,816 edit units of a system item, a package metadata set and a
#   16-byte picture element; the index in the footer in segments of 600 entries), written by the
#   fixture builder and read through the validator chain (the index check keeps every entry and
#   every element until the read ends);
# - a rewrap-like recording-format stream of as many edit units (vnt_rewrap --long: 1280x720 MPEG-2
#   at 59.94p in GOPs of 12, each picture its headers alone, two 16-bit sound tracks, body partitions
#   of 600 edit units with their index segments) taken through the whole check, whose simulated
#   ingest records it until its duration limit. Only the edit units the ingest can take carry sound
#   (the limit's 1,296,000, six hours at the nominal 60), the rest empty sound elements, so that the
#   file is about 7.5 GB instead of 20: the ingest stopping with "Disc Full(Over max recordable
#   frame)" rather than with invalid audio shows that it reached its limit within them.
# Both rows give the peak RSS against 512 MiB and per edit unit.
#
# Usage: scripts/bench-long.sh [BUILD_DIR]   (build-bench)
# Environment: VNT_BENCH_LONG_UNITS  edit units (5178816: 24 hours at 59.94p)
#              VNT_BENCH_LONG_SOUND  edit units of the rewrap-like stream with sound (1296000; rounded
#                                    up to 600; the edit units for sound in all)
#              VNT_BENCH_LONG_DIR    where the files are written (a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
units=${VNT_BENCH_LONG_UNITS:-5178816}
sound=${VNT_BENCH_LONG_SOUND:-1296000}

cmake --build "$build" --target vantrel_memory_bench vantrel_check_bench vnt_rewrap >/dev/null
bench="$build/checker/vantrel_memory_bench"
check_bench="$build/checker/vantrel_check_bench"
rewrap_tool="$build/volumecore/metalib/mehf/vnt_rewrap"
dir=$(mktemp -d "${VNT_BENCH_LONG_DIR:-/tmp}/vantrel-long.XXXXXX")
trap 'rm -rf "$dir"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

"$bench" vbe "$units" "$dir/vbe.mxf" >/dev/null
size=$(stat -c %s "$dir/vbe.mxf")
/usr/bin/time -f "%M" -o "$dir/rss" "$bench" check "$dir/vbe.mxf" >"$dir/out"
rm -f "$dir/vbe.mxf"
rss=$(cat "$dir/rss")
findings=$(grep -cv -e ' x info: ' -e '^check: ' "$dir/out" || true)
awk -v units="$units" -v size="$size" -v rss="$rss" -v findings="$findings" -v load="$(load)" 'BEGIN {
  printf "24 h 59.94p, VBE index: %d edit units, %.0f MB; peak RSS of the validation read %d MiB (%s 512 MiB), %.0f bytes a frame; %d kinds of finding; load %s\n",
         units, size / 1e6, rss / 1024, rss < 512 * 1024 ? "under" : "NOT under", rss * 1024 / units, findings, load }'
grep -v -e ' x info: ' -e '^check: ' "$dir/out" || true

# The rewrap-like stream: the whole check (validators and ingest) once, in a process of its own.
# An edit unit takes about 3.9 kB with sound and 0.7 kB without; the row is left out when the
# file system lacks room for the file and 2 GB more.
units=$(( units / 12 * 12 ))
with_sound=$(( (sound + 599) / 600 * 600 ))
with_sound=$(( with_sound < units ? with_sound : units ))
needed=$(( with_sound * 3900 + (units - with_sound) * 700 + 2000000000 ))
free=$(( $(df --output=avail -B1 "$dir" | tail -n 1) ))
if [ "$free" -lt "$needed" ]; then
  echo "24 h 59.94p, rewrap-like: left out, $(( free / 1000000 )) MB free where $(( needed / 1000000 )) MB are needed"
  exit 0
fi
"$rewrap_tool" --long "$units" "$dir/rewrap.mxf" "$sound"
size=$(stat -c %s "$dir/rewrap.mxf")
status=0
/usr/bin/time -f "%M" -o "$dir/rss" "$check_bench" "$dir/rewrap.mxf" 1 >"$dir/out" 2>/dev/null || status=$?
rm -f "$dir/rewrap.mxf"
rss=$(cat "$dir/rss")
findings=$(grep -c '^  finding ' "$dir/out" || true)
# The ingest's failure, if any: "ERROR: <identifier> OSKO_<repair> : <text> : result=<code>".
stop=$(sed -n 's/^  line ERROR: [0-9a-f-]* OSKO_[A-Z_]* : \(.*\)$/\1/p' "$dir/out" | head -n 1)
recorded=$(awk -v units="$units" -v sound="$with_sound" -v stop="$stop" 'BEGIN {
  if (stop == "") printf "the ingest recorded all %d edit units", units
  else if (stop ~ /^Disc Full\(Over max recordable frame\)/ && sound < units)
    printf "the ingest stopped at its duration limit within the %d edit units with sound (a silent one would stop it with invalid audio): %s", sound, stop
  else printf "the ingest stopped: %s", stop }')
awk -v units="$units" -v size="$size" -v rss="$rss" -v findings="$findings" -v recorded="$recorded" -v load="$(load)" 'BEGIN {
  printf "24 h 59.94p, rewrap-like: %d edit units, %.0f MB; peak RSS of the check with the ingest %d MiB (%s 512 MiB), %.0f bytes a frame; %d findings; %s; load %s\n",
         units, size / 1e6, rss / 1024, rss < 512 * 1024 ? "under" : "NOT under", rss * 1024 / units, findings, recorded, load }'
sed -n -e '/^  finding /p' -e '/^  line \(ERROR\|WARN\)/p' -e '/did NOT/p' "$dir/out"
[ "$status" = 0 ] || echo "the check bench exited with $status"
