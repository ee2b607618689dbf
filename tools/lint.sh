#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) on the product sources; exits 1 on any finding.
# Needs both builds configured (tools/build.sh): the portable sources are read with
# build/native's compile commands, the Win32 ones (*_win32.cpp) with build/windows's, parsed
# by clang for the mingw-w64 target against the mingw-w64 C++ headers.
#   tools/lint.sh [file...]   only the files named
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2

if ! command -v clang-tidy >/dev/null; then
  echo "lint: clang-tidy is not installed (Debian: clang-tidy)" >&2
  exit 2
fi
for build in native windows; do
  if [ ! -f "build/$build/compile_commands.json" ]; then
    echo "lint: build/$build/compile_commands.json is missing; run tools/build.sh first" >&2
    exit 2
  fi
done

product='^(app|common|env|console|catalog|ui|winapp|deployment)/[^/]*\.cpp$'
if [ $# -gt 0 ]; then
  mapfile -t files < <(printf '%s\n' "$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' | grep -E "$product")
fi
portable=(); win32=()
for f in "${files[@]}"; do
  case "$f" in
    *_win32.cpp) win32+=("$f") ;;
    *) portable+=("$f") ;;
  esac
done

# clang finds the mingw-w64 C headers for the target by itself, but not g++'s C++ library.
cxx=$(sed -n 's/^ *"command": "\([^ ]*g++[^ ]*\) .*/\1/p' build/windows/compile_commands.json | head -n 1)
mapfile -t cxx_includes < <("$cxx" -E -x c++ -v - </dev/null 2>&1 |
                            sed -n '/search starts here/,/End of search/s|^ \(.*/include/c++.*\)|\1|p')
win32_args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
if [ "${#cxx_includes[@]}" -eq 0 ]; then
  echo "lint: cannot find the C++ headers of the Windows build's compiler (${cxx:-none found})" >&2
  exit 2
fi
for dir in "${cxx_includes[@]}"; do
  win32_args+=("--extra-arg=-isystem$dir")
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run() {  # build, extra arguments..., -- files...
  local build=$1; shift
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  [ $# -gt 0 ] || return 0
  # One file per clang-tidy run, two at a time; a finding makes xargs exit non-zero.
  printf '%s\0' "$@" | xargs -0 -n 1 -P 2 clang-tidy -p "build/$build" --quiet "${args[@]}" \
    >>"$log" 2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings' >&2) ||
    status=1
}
run native -- "${portable[@]}"
run windows "${win32_args[@]}" -- "${win32[@]}"

findings=$(grep -c -E ': (warning|error): ' "$log")
cat "$log"
if [ "$status" -ne 0 ] || [ "$findings" -gt 0 ]; then
  echo "lint: $findings finding(s) in ${#files[@]} files"
  exit 1
fi
echo "lint: ${#files[@]} files, no findings (${#portable[@]} portable, ${#win32[@]} Win32)"
