#!/usr/bin/env bash
# The benchmark: builds Libranto, the baseline program and the development server, sets up a
# Wine session of its own on Xvfb, and prints what a full Libranto run costs beyond waiting for
# the server console (medians and ratios against the baseline). See tools/bench/README.md.
#
#   tools/bench.sh [--quick] [--runs N] [--long-runs N] [--delay MS] [--long-delay MS]
#                  [--build DIR] [--source DIR]
#
# --quick: 2 runs of each program per console time and one with 1000 ms calls (a few minutes);
# the full benchmark takes about 10 to 15 minutes. It asserts nothing: it prints figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
source=$root
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --quick) args+=("$1"); shift ;;
    --runs|--long-runs|--delay|--long-delay) args+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
  esac
done

"$root/tools/setup.sh"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target bench
python3 "$root/tools/bench/bench.py" --build "$build" --bin "$build/bin" --source "$source" \
  --session "$build/session" --results "$build/results" "${args[@]}"
