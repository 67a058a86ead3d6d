#!/usr/bin/env bash
# Benchmark of `vnt_volume check` on a volume of every kind of item: test clips without essence
# (`init --clips`), clips recorded with essence, components recorded from a clip's sound file and
# edit lists that cut the recorded clips. Prints the median wall time of a few checks and, with
# VNT_BENCH_CALLGRIND=1, the instructions of one check under callgrind (which the machine's load
# does not change).
#
# Arguments:   the build folder holding the tools (build)
# Environment: VNT_BENCH_CLIPS       clips of the volume, the recorded ones among them (300)
#              VNT_BENCH_RECORDED    clips recorded with essence (20)
#              VNT_BENCH_EDLS        edit lists (20)
#              VNT_BENCH_COMPONENTS  components (20)
#              VNT_BENCH_RUNS        checks timed (5)
#              VNT_BENCH_CALLGRIND   1: also one check under valgrind --tool=callgrind (0)
#              VNT_BENCH_DIR         where the volume is made, removed after the run (a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
clips=${VNT_BENCH_CLIPS:-300}
recorded=${VNT_BENCH_RECORDED:-20}
edls=${VNT_BENCH_EDLS:-20}
components=${VNT_BENCH_COMPONENTS:-20}
runs=${VNT_BENCH_RUNS:-5}
callgrind=${VNT_BENCH_CALLGRIND:-0}
volume_tool="$build/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/vnt_volume"
record_tool="$build/volumecore/project/OSKOWriter/NALOKQE/NALOKQEAPI/vnt_record"
rewrap_tool="$build/volumecore/metalib/mehf/vnt_rewrap"
rvudfctl="$build/platform/rvudf/rvudfctl"
if [ "$recorded" -lt 1 ] || [ "$recorded" -gt "$clips" ]; then
  echo "VNT_BENCH_RECORDED must be from 1 to VNT_BENCH_CLIPS ($clips)" >&2
  exit 2
fi
for tool in "$volume_tool" "$record_tool" "$rewrap_tool" "$rvudfctl"; do
  [ -x "$tool" ] || { echo "no $tool: build vnt_volume vnt_record vnt_rewrap rvudfctl in $build" >&2; exit 2; }
done
if [ -n "${VNT_BENCH_DIR:-}" ]; then
  work="$VNT_BENCH_DIR/bench-volume-check"
else
  work=$(mktemp -d)
fi
vol="$work/vol"
trap 'rm -rf "$work"' EXIT

# Runs a tool and stops the benchmark, with its output, unless its last line says result 0.
must() {
  local out
  out=$("$@" 2>&1) || true
  if [[ "$(tail -n 1 <<<"$out")" != result=0x00000000* ]]; then
    printf '%s\nfailed: %s\n' "$out" "$*" >&2
    exit 1
  fi
  tail -n 1 <<<"$out"
}

rm -rf "$work"
mkdir -p "$vol"
SECONDS=0
"$rvudfctl" make "$vol" zone1_blocks=1048576 >/dev/null
must "$volume_tool" init "$vol" --clips $((clips - recorded)) >/dev/null

# The shortest recording the writer takes (2 seconds), with two sound tracks.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 \
  -filter_complex "[1:a]asplit=2[a0][a1]" -map 0:v -map "[a0]" -map "[a1]" -c:a pcm_s24le \
  -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 \
  -flags +ildct+ilme -top 1 -g 12 -bf 2 -timecode 10:00:00:00 -signal_standard smpte274m \
  -threads 1 "$work/source.mxf"
"$rewrap_tool" "$work/source.mxf" "$work/stream.mxf"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<plist version="1.0"><dict><key>LogLevel</key><integer>0</integer></dict></plist>' >"$work/quiet.plist"
ids=()
for _ in $(seq "$recorded"); do
  line=$(must env OSKOCORE_SETTINGS_PLIST="$work/quiet.plist" "$record_tool" --writer --volume "$vol" "$work/stream.mxf")
  ids+=("$(sed -n 's/.* clip=\([^ ]*\).*/\1/p' <<<"$line")")
done

# Components from the first recorded clip's first sound file, taken from a copy outside the volume.
cp "$vol/KESTO/CLPR/${ids[0]}/${ids[0]}A01.MXF" "$work/sound.mxf"
for _ in $(seq "$components"); do
  must "$volume_tool" component "$vol" '' "$work/sound.mxf" --mode 1 >/dev/null
done

# Edit lists of six frames of a recorded clip each (a new list takes a UMID of its own).
for n in $(seq "$edls"); do
  id=${ids[$(((n - 1) % recorded))]}
  umid=060A2B34010101050101$(grep -o "clipId=\"$id\"[^>]*" "$vol/KESTO/INDEX.XML" | sed 's/.* umid="\([0-9A-F]*\)".*/\1/')
  cat >"$work/edl.smi" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<smil umid="060A2B340101010501010D4313AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" xmlns="urn:schemas-merid:edl:ver.2.00:editList">
<body>
<par>
<ref src="urn:smpte:umid:$umid" clipBegin="smpte-25=00:00:00:00" clipEnd="smpte-25=00:00:00:06" begin="smpte-25=00:00:00:00"/>
</par>
</body>
</smil>
EOF
  must "$volume_tool" rewrite-edl "$vol" '' "$work/edl.smi" --mode 1 >/dev/null
done
rm -f "$work/source.mxf" "$work/stream.mxf" "$work/sound.mxf" "$work/edl.smi"
made=$SECONDS

line=$("$volume_tool" check "$vol" 2>&1 | tail -n 1) || true
if [[ "$line" != result=0x00000000* ]]; then
  printf 'the volume does not check clean: %s\n' "$line" >&2
  exit 1
fi

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$volume_tool" check "$vol" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc)")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
printf 'clips=%s (%s recorded) edls=%s components=%s, made in %ss: check=%.3fs (median of %s)\n' "$clips" \
  "$recorded" "$edls" "$components" "$made" "$median" "$runs"

if [ "$callgrind" = 1 ]; then
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$volume_tool" check "$vol" >/dev/null 2>&1 || true
  printf 'check instructions=%s (callgrind)\n' "$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.out")"
fi
