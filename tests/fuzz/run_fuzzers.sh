#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, each on a fresh
# copy of its corpus (the repository's corpus stays as it is), all at once.
#   tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS [NAME ...]
# A fault leaves the input as BUILD_DIR/fuzz-out/<name>/crash-* (or leak-,
# timeout-, oom-) and the whole report in BUILD_DIR/fuzz-out/<name>.log;
# reproduce it with BUILD_DIR/fuzz/fuzz_<name> FILE.
set -euo pipefail

build=${1:?usage: run_fuzzers.sh BUILD_DIR SECONDS [NAME ...]}
seconds=${2:?usage: run_fuzzers.sh BUILD_DIR SECONDS [NAME ...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$build" && pwd)/fuzz-out  # absolute: some targets change directory

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for target in "$build"/fuzz/fuzz_*; do names+=("$(basename "$target" | sed 's/^fuzz_//')"); done
fi

# The file targets write a fresh directory for every input; a memory-backed
# one keeps them fast (the program flushes every write).
scratch=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/velmaro-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# All targets at once: a smaller quarantine of freed memory keeps each to a
# few hundred megabytes.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}

declare -A pids
for name in "${names[@]}"; do
  target=$build/fuzz/fuzz_$name
  [ -x "$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
  rm -rf "${out:?}/$name/corpus" "$out/$name.log"
  mkdir -p "$out/$name/corpus" "$scratch/$name"
  if [ -d "$here/corpus/$name" ]; then cp -R "$here/corpus/$name/." "$out/$name/corpus/"; fi
  TMPDIR=$scratch/$name "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/$name/" "$out/$name/corpus" >"$out/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in "${names[@]}"; do
  if wait "${pids[$name]}"; then
    echo "fuzz_$name: clean, $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out/$name.log" | grep -o '[0-9]*$') inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz_$name: FAULT (log $out/$name.log)"
    ls "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-* 2>/dev/null || true
    tail -n 60 "$out/$name.log"
  fi
done
exit $failed
