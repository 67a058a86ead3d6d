#!/usr/bin/env bash
# Benchmark of `vnt_volume check` on a volume of test clips (`init --clips`), as made and then with
# what a Mac leaves in the folders it opens: an AppleDouble file (._NAME) beside every file of every
# clip and a .DS_Store in each clip's folder. Prints the median time of a few checks of each and
# their ratio; the check of the second should take at most about twice that of the first.
#
# Arguments:   the build folder holding the tools (build)
# Environment: VNT_BENCH_CLIPS  clips of the volume (300)
#              VNT_BENCH_RUNS   checks of each volume (5)
#              VNT_BENCH_DIR    where the volume is made, removed after the run (a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
clips=${VNT_BENCH_CLIPS:-300}
runs=${VNT_BENCH_RUNS:-5}
volume_tool="$build/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/vnt_volume"
rvudfctl="$build/platform/rvudf/rvudfctl"
dir=${VNT_BENCH_DIR:-$(mktemp -d)}
trap 'rm -rf "$dir/vol" "$dir/vol.system-files"' EXIT

rm -rf "$dir/vol" "$dir/vol.system-files"
mkdir -p "$dir/vol"
"$rvudfctl" make "$dir/vol" zone1_blocks=1048576 >/dev/null
"$volume_tool" init "$dir/vol" --clips "$clips" >/dev/null

# The median of the runs' wall times of `vnt_volume check`, in seconds.
median_check() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$volume_tool" check "$dir/vol" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

plain=$(median_check)
added=0
for folder in "$dir"/vol/KESTO/CLPR/*/; do
  for file in "$folder"*; do
    printf 'Mac' > "$folder._$(basename "$file")"
    added=$((added + 1))
  done
  printf 'Mac' > "$folder.DS_Store"
  added=$((added + 1))
done
with=$(median_check)
printf 'clips=%s check=%ss with %s files a Mac adds: check=%ss (%.2fx)\n' "$clips" "$plain" "$added" "$with" \
  "$(echo "$with / $plain" | bc -l)"
