#!/usr/bin/env bash
# Every test: native unit tests (sanitizers), the adapter tests and the end-to-end scenarios
# under Wine, a short fuzzing run, the format check and clang-tidy.
#
# The Windows build comes first; then two things run side by side: the Wine tests, in several
# Wine sessions (they mostly wait on their programs), and, at a lower priority, the CPU-bound
# stages one after another (the built program's checks with its second build, native build,
# native tests, fuzz, format, lint), whose output is kept in build/test-logs/ and shown once the
# Wine tests are done. Ends with each stage's time and one summary line. Arguments go to every
# ctest run.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
logs="$top/build/test-logs"
times="$logs/times.tsv"    # stage, start, end (milliseconds since the command's start)
counts="$logs/counts.tsv"  # stage, passed, failed
began=$(date +%s%N)

now() { echo $((($(date +%s%N) - began) / 1000000)); }
# stage NAME COMMAND...: runs it and notes when it began and ended.
stage() {
  local name=$1 start rc
  shift
  start=$(now)
  "$@"
  rc=$?
  printf '%s\t%s\t%s\n' "$name" "$start" "$(now)" >>"$times"
  return $rc
}
count() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$counts"; }
# ctest_stage LOG BUILD CTEST-OPTIONS...: ctest in build/BUILD, its output in $logs/LOG.txt
# (and on the screen as it comes with live=1). Counts what ctest's own summary says; a ctest
# that fails without one counts one failure.
ctest_stage() {
  local name=$1 build=$2 log="$logs/$1.txt" rc f t
  shift 2
  (cd "$top/build/$build" && ctest --output-on-failure --timeout 600 "$@") 2>&1 |
    if [ "${live:-0}" = 1 ]; then tee "$log"; else cat >"$log"; fi
  rc=${PIPESTATUS[0]}
  if ! read -r f t < <(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\).*/\1 \2/p' "$log" |
                       tail -n 1); then
    f=1; t=1
  fi
  [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || { f=1; t=$((t + 1)); }
  count "$name" $((t - f)) "$f"
  return $rc
}

rm -rf "$logs"
mkdir -p "$logs"
: >"$times"
: >"$counts"

echo "== setup"
stage setup "$top/tools/setup.sh" || exit 1
echo "== windows build"
stage "windows build" "$top/tools/build.sh" --windows || exit 1

# ---- the CPU-bound stages, at a lower priority, beside the Wine tests ----------------------------
cpu_stages() {
  renice -n 10 -p "$BASHPID" >/dev/null
  # The checks of the built program (its imports, a second build that must give the same bytes).
  stage "binary checks" ctest_stage binary-checks windows -j "$(nproc)" -L binary "$@"
  if stage "native build" "$top/tools/build.sh" --native >"$logs/native-build.txt" 2>&1; then
    stage "native tests" ctest_stage native-tests native -j "$(nproc)" "$@"
  else
    count "native build" 0 1
  fi
  # A short fuzzing run of every parser target; each target counts as one test.
  stage fuzz "$top/tools/fuzz.sh" 5 >"$logs/fuzz.txt" 2>&1
  local ok bad
  ok=$(grep -c ' nothing found$' "$logs/fuzz.txt")
  bad=$(grep -c ' FOUND ' "$logs/fuzz.txt")
  [ "$ok" -gt 0 ] || bad=$((bad + 1))
  count fuzz "$ok" "$bad"
  # The source checks: formatting of every source, clang-tidy on the product's. One test each.
  if stage format "$top/tools/format.sh" --check >"$logs/format.txt" 2>&1; then count format 1 0; else count format 0 1; fi
  if stage lint "$top/tools/lint.sh" >"$logs/lint.txt" 2>&1; then count lint 1 0; else count lint 0 1; fi
}
cpu_stages "$@" &
cpu_pid=$!

# ---- the Wine tests, in the foreground ------------------------------------------------------------
sessions=$(sed -n 's/^LIBRANTO_WINE_SESSIONS:[A-Z]*=//p' "$top/build/windows/CMakeCache.txt")
echo "== ctest: windows, $sessions Wine sessions side by side (the CPU-bound stages run beside them)"
# No more tests at a time than sessions: each takes a session that no other test holds.
live=1 stage "windows tests" ctest_stage windows-tests windows -j "$sessions" -LE binary "$@"

wait "$cpu_pid"
show() {  # file, heading
  [ -f "$logs/$1.txt" ] || return 0
  echo "== $2"
  cat "$logs/$1.txt"
}
if grep -q $'^native build\t0\t1$' "$counts"; then
  show native-build "native build (failed)"
fi
show binary-checks "ctest: windows, the built program's checks"
show native-tests "ctest: native"
show fuzz "fuzz (short run)"
show format format
show lint lint

# ---- what each stage took ---------------------------------------------------------------------------
seconds() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }
row() {  # name, start ms, end ms[, note]
  printf '  %-40s %8s %8s %8s  %s\n' "$1" "$(seconds "$2")" "$(seconds "$3")" "$(seconds $(($3 - $2)))" "${4:-}"
}
# ctest_times LOG NAME...: the named tests' times as ctest gave them, one row each.
ctest_times() {
  local log="$logs/$1.txt" test
  shift
  for test in "$@"; do
    sed -n "s/^.*Test *#[0-9]*: ${test//./\\.} [ .]*\([A-Za-z*][^0-9]*\) *\([0-9.]*\) sec\$/\2 \1/p" "$log" |
      while read -r took result; do printf '  %-40s %8s %8s %8s  %s\n' "  $test" "" "" "$took" "$result"; done
  done
}
echo "== stage times, seconds from the start of the command"
printf '  %-40s %8s %8s %8s\n' stage began ended took
while IFS=$'\t' read -r name start end; do
  row "$name" "$start" "$end"
  case "$name" in
    "binary checks") ctest_times binary-checks binary_reproducible ;;
    "windows tests")
      # Each Wine session's tests, from the lines the harness keeps: first start to last end,
      # and how long the session was busy.
      for list in "$top"/build/windows/wine-sessions/*/tests.tsv; do
        [ -f "$list" ] || continue
        read -r first last busy n < <(awk -F'\t' -v began="$began" '
          { s = $2 * 1000 - began / 1000000; e = s + $3 * 1000; busy += $3 * 1000; n++
            if (first == "" || s < first) first = s; if (e > last) last = e }
          END { printf "%d %d %d %d\n", first, last, busy, n }' "$list")
        row "  wine session $(basename "$(dirname "$list")")" "$first" "$last" "$n tests, busy $(seconds "$busy") s"
      done
      # The Wine tests that take no session.
      ctest_times windows-tests e2e_wix_example devserver.wine_package_and_console ;;
  esac
done < <(sort -t$'\t' -k2,2n "$times")
printf '  %-40s %8s %8s %8s\n' total "" "" "$(seconds "$(now)")"

passed=0
failed=0
while IFS=$'\t' read -r _ p f; do
  passed=$((passed + p))
  failed=$((failed + f))
done <"$counts"
for expected in windows-tests binary-checks fuzz format lint; do  # a stage that never got to count is a failure
  grep -q "^$expected"$'\t' "$counts" || failed=$((failed + 1))
done
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
