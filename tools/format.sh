#!/usr/bin/env bash
# Applies .clang-format to every C and C++ source the repository tracks.
#   tools/format.sh           rewrites the files in place
#   tools/format.sh --check   changes nothing; lists each file that is not formatted and exits 1
# Left out: resource scripts (*.rc) and CMake templates (*.in), which clang-format reads as
# C++ and breaks (it splits resource statements and the @NAME@ placeholders).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is not installed (Debian: clang-format)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: no sources found" >&2
  exit 2
fi

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" clang-format -i
  exit $?
fi

# --dry-run reports each line that would change as "file:line:col: error: ..."; list the files.
report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1)
result=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "format: ${#unformatted[@]} of ${#files[@]} files are not formatted (run tools/format.sh):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
if [ "$result" -ne 0 ]; then  # failed for another reason: a broken .clang-format, a missing file
  echo "format: clang-format failed:" >&2
  echo "$report" >&2
  exit 2
fi
echo "format: ${#files[@]} files formatted"
