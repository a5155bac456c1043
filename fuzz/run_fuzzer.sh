#!/usr/bin/env bash
# Runs one fuzz target, in one of two ways:
#
#   run_fuzzer.sh <fuzzer> <seed corpus> <crash inputs> <work folder> [libFuzzer options...]
#
# Replay (the tests' way): every file of <seed corpus> and <crash inputs> runs once, nothing
# else, and nothing is written: the same commit always runs the same inputs.
# Exploration (make fuzz-long, with HARVANE_FUZZ_SECONDS set): random inputs for that many
# seconds, starting from the seeds; new inputs go to <work folder>/corpus/<fuzzer> (the
# repository's folders are only read), a crashing input to <work folder>/artifacts/<fuzzer>/.
set -uo pipefail
fuzzer=$1 seeds=$2 crashes=$3 work=$4
shift 4
name=$(basename "$fuzzer")

if [ -z "${HARVANE_FUZZ_SECONDS:-}" ]; then
  mapfile -t inputs < <(find "$seeds" "$crashes" -type f 2>/dev/null | sort)
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "$name: no seed in $seeds"
    exit 1
  fi
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  if ! "$fuzzer" -artifact_prefix="$scratch/" "$@" "${inputs[@]}" >"$scratch/log" 2>&1; then
    tail -n 60 "$scratch/log"
    echo "$name: FAILED on $(sed -n 's/^Running: //p' "$scratch/log" | tail -n 1)"
    exit 1
  fi
  echo "$name: replayed ${#inputs[@]} inputs"
  exit 0
fi

seconds=$HARVANE_FUZZ_SECONDS
corpus=$work/corpus/$name
artifacts=$work/artifacts/$name
log=$work/$name.log
mkdir -p "$corpus" "$artifacts"

"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" \
  "$corpus" "$seeds" >"$log" 2>&1
status=$?

if [ $status -ne 0 ]; then
  tail -n 60 "$log"
  echo "$name: FAILED (exit $status); the input that failed is kept in $artifacts/:"
  ls -1t "$artifacts" | head -n 3 | sed "s|^|  $artifacts/|"
  exit 1
fi
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
files=$(find "$corpus" "$seeds" -type f | wc -l)
bytes=$(find "$corpus" "$seeds" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
# libFuzzer's own account of the corpus it holds (inputs/bytes) and the edges covered.
held=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1)
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
echo "$name: ${seconds} s, $executions executions ($per_second/s), $coverage, $held; on disk $files inputs, $bytes bytes"
