#!/usr/bin/env bash
# Every test: native unit tests (sanitizers), then the adapter tests and the end-to-end
# scenarios under Wine, a short fuzzing run, the format check and clang-tidy. Ends with one
# summary line.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" || exit 1
"$top/tools/build.sh" || exit 1

status=0
summary() {  # reads ctest's "N% tests passed, F tests failed out of T"
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\).*/\1 \2/p' "$1" | tail -n 1
}
passed=0; failed=0
for build in native windows; do
  echo "== ctest: $build"
  log="$top/build/$build/ctest-output.txt"
  (cd "$top/build/$build" && ctest --output-on-failure --timeout 600 "$@") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  read -r f t < <(summary "$log") || { f=1; t=1; status=1; }
  failed=$((failed + f)); passed=$((passed + t - f))
done
# A short fuzzing run of every parser target; each target counts as one test.
echo "== fuzz (short run)"
fuzzlog="$top/build/fuzz-output.txt"
"$top/tools/fuzz.sh" 5 2>&1 | tee "$fuzzlog"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fuzz_ok=$(grep -c ' nothing found$' "$fuzzlog")
fuzz_bad=$(grep -c ' FOUND ' "$fuzzlog")
[ "$fuzz_ok" -gt 0 ] || { fuzz_bad=$((fuzz_bad + 1)); status=1; }
passed=$((passed + fuzz_ok)); failed=$((failed + fuzz_bad))
# The source checks: formatting of every source, clang-tidy on the product's. Each counts as one test.
source_check() {  # name, command...
  echo "== $1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); status=1
  fi
}
source_check format "$top/tools/format.sh" --check
source_check lint "$top/tools/lint.sh"

echo "tests: $passed passed, $failed failed"
exit $status
