#!/usr/bin/env bash
# The long run of the shipped Harvane.dll on the real runtime: harvane-host.exe --in-place
# under a plain `wine` (no runner, no WINEPRELOADRESERVE), on a scratch copy of
# examples/server, for NOTICES level-loaded notices (Complex and Walls in turn). Reports the
# time per notice, the host heap blocks live after start-up and at the end (must be equal),
# the process's handles at both moments (must not grow), and that every copy succeeded.
#   wine-soak.sh BUILD_FOLDER NOTICES SCRATCH_PARENT
set -euo pipefail
build=$1 notices=$2 parent=$3
cd "$(dirname "$0")/.."
prefix=$PWD/build/wine-prefix
scripts/wine-run.sh "$prefix" cmd /c exit 0 >/dev/null 2>&1 || true  # makes the prefix once
folder=$(mktemp -d "$parent/harvane-wine-soak.XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp -R examples/server "$folder/server"
repeats=$(( (notices + 1) / 2 ))
started=$(date +%s.%N)
status=0
(cd "$folder" && env -u WINEPRELOADRESERVE -u DISPLAY WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all \
   wine "$OLDPWD/$build/harvane-host.exe" --in-place --quiet --figures \
   --play 'C&C_Complex.mix' --play 'C&C_Walls.mix' --repeat "$repeats" server) >"$folder/console.txt" 2>&1 || status=$?
ended=$(date +%s.%N)
tr -d '\r' <"$folder/console.txt" >"$folder/console.lf"
grep '^\[host\]' "$folder/console.lf" || true
figures() {  # blocks, handles as the system counts them, handles found open
  sed -n "s/^\[host\] figures $1: host heap blocks live \([0-9]*\), process handles \([0-9]*\), handles found open \([0-9]*\)$/\1 \2 \3/p" "$folder/console.lf"
}
read -r blocks_start handles_start found_start < <(figures 'after start-up')
read -r blocks_end handles_end found_end < <(figures 'after the last play')
copied=$(grep -c '^Next version of .* has been copied successfully' "$folder/console.lf" || true)
failed=$(grep -c '^Copying failed' "$folder/console.lf" || true)
echo "wine-soak: $((repeats * 2)) notices, exit status $status, wall time $(echo "$ended - $started" | bc) s for the whole process"
echo "wine-soak: host heap blocks live after start-up $blocks_start, after the last notice $blocks_end"
echo "wine-soak: GetProcessHandleCount after start-up $handles_start, after the last notice $handles_end"
echo "wine-soak: handles found open after start-up $found_start, after the last notice $found_end"
echo "wine-soak: copies succeeded $copied, failed $failed"
[ "$status" -eq 0 ] && [ "$blocks_start" = "$blocks_end" ] && [ "$handles_end" -le "$handles_start" ] \
  && [ "$found_end" -le "$found_start" ] \
  && [ "$failed" -eq 0 ] && [ "$copied" -eq $((repeats * 2)) ]
