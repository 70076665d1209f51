#!/usr/bin/env bash
# fuzz.sh [-t SECONDS | -n RUNS] [-b BUILD_DIR] [TARGET...] [-- LIBFUZZER_FLAGS...]
# Builds the native fuzz targets (fuzz/: clang, libFuzzer, the address and
# undefined-behaviour sanitizers) and runs each named target (all when none
# is named) in parallel, for SECONDS each (default 60) or RUNS inputs each,
# from the seeds in fuzz/corpus/<target>. New inputs go to BUILD_DIR/corpus,
# crash inputs to BUILD_DIR/artifacts, each run's output to BUILD_DIR/logs.
# Prints one line per target with its executions; exits non-zero when any
# target failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
limit=(-max_total_time=60)
targets=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) limit=(-max_total_time="$2"); shift 2 ;;
    -n) limit=(-runs="$2"); shift 2 ;;
    -b) build="$2"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/targets/fuzz_*.cpp; do
    t="$(basename "$f" .cpp)"
    targets+=("${t#fuzz_}")
  done
fi

mkdir -p "$build/logs"
if ! { cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= &&
       cmake --build "$build" -j "$(nproc)" -- "${targets[@]/#/fuzz_}"; } >"$build/logs/build.log" 2>&1; then
  tail -n 40 "$build/logs/build.log"
  echo "fuzz.sh: the fuzz targets did not build (log: $build/logs/build.log)" >&2
  exit 1
fi

stamp="$build/logs/.started"
touch "$stamp"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  # Program output is closed (-close_fd_mask=3); reports still reach the log.
  "$build/fuzz_$t" "${limit[@]}" -timeout=20 -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" ${extra[@]+"${extra[@]}"} \
    "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  status=ok
  wait "${pids[$i]}" || { status=FAILED; failed=1; }
  log="$build/logs/$t.log"
  runs="$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1 || true)"
  if [ -z "$runs" ]; then
    # Fork mode: the last progress line carries the total.
    runs="$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)"
  fi
  crashes="$(find "$build/artifacts/$t" -type f -newer "$stamp" | wc -l)"
  printf '%-18s %-6s executions %-12s crash inputs %s\n' "$t" "$status" "${runs:-?}" "$crashes"
  [ "$status" = ok ] || tail -n 40 "$log"
done
exit "$failed"
