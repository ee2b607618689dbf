#!/usr/bin/env bash
# Fuzzes the portable core's parsers and the console's argument quoting.
#   tools/fuzz.sh [seconds] [target...]
# Configures and builds build/fuzz with clang (libFuzzer, AddressSanitizer, UBSan), then runs
# every target (or the ones named) for the given seconds, default 10, all at the same time.
# Prints per target the executions and whether anything was found. Exit status: 0 when nothing
# was found, 1 on a finding, 2 when the fuzzers cannot be built.
#
# What a run learns stays in build/fuzz/corpus/<target> and is read again by the next run;
# the seeds in tests/fuzz/corpus are only read. A finding is written to
# build/fuzz/findings/<target>/ and can be replayed with: build/fuzz/<target> <file>
set -uo pipefail

seconds=${1:-10}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds] [target...]" >&2
  exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/fuzz"
source_dir="$top/tests/fuzz"

# libFuzzer comes with clang's runtime libraries (Debian: libclang-rt-14-dev).
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/err"; then
  echo "fuzz: clang++ cannot build a libFuzzer program; install clang and libclang-rt-14-dev" >&2
  sed 's/^/  /' "$probe/err" >&2
  exit 2
fi

if [ ! -f "$build/build.ninja" ]; then
  if ! CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja >"$probe/configure.log" 2>&1; then
    echo "fuzz: configuring $build failed:" >&2
    cat "$probe/configure.log" >&2
    exit 2
  fi
fi
if ! cmake --build "$build" >"$probe/build.log" 2>&1; then
  echo "fuzz: building the fuzz targets failed:" >&2
  cat "$probe/build.log" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets <"$build/fuzz-targets.txt"
fi

stamp="$build/run-stamp"
touch "$stamp"
mkdir -p "$build/logs"
declare -A pids
for t in "${targets[@]}"; do
  if [ ! -x "$build/$t" ]; then
    echo "fuzz: no target $t" >&2
    exit 2
  fi
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/findings/$t/")
  [ -f "$source_dir/dict/$t.dict" ] && options+=(-dict="$source_dir/dict/$t.dict")
  seeds=()
  [ -d "$source_dir/corpus/$t" ] && seeds+=("$source_dir/corpus/$t")
  UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$t" "${options[@]}" "$build/corpus/$t" "${seeds[@]}" >"$build/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

status=0
printf '%-22s %12s  %s\n' target executions result
for t in "${targets[@]}"; do
  wait "${pids[$t]}"
  rc=$?
  log="$build/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
  mapfile -t found < <(find "$build/findings/$t" -type f -newer "$stamp" 2>/dev/null)
  if [ "$rc" -eq 0 ] && [ ${#found[@]} -eq 0 ]; then
    printf '%-22s %12s  %s\n' "$t" "${runs:-?}" "nothing found"
  else
    status=1
    printf '%-22s %12s  %s\n' "$t" "${runs:-?}" "FOUND (exit $rc), log $log"
    grep -m 3 -E '^\*\*\* |^SUMMARY|runtime error' "$log" | sed 's/^/    /'
    for f in "${found[@]}"; do
      echo "    input: $f  (replay: $build/$t $f)"
    done
  fi
done
exit $status
