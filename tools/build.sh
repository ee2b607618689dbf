#!/usr/bin/env bash
# Builds both: the native core with its unit tests (build/native) and the Windows program,
# the development server and the Wine test tools (build/windows).
#   tools/build.sh          everything, for the test command
#   tools/build.sh --demo   only what the main job runs: Libranto.exe, the development server's
#                           console, library archives and package, and the UI driver
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

demo=0
case "${1:-}" in
  --demo) demo=1 ;;
  "") ;;
  *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

if [ "$demo" -eq 0 ]; then
  cmake -S "$top" -B "$top/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$top/build/native" -j "$jobs"
fi

cmake -S "$top" -B "$top/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
if [ "$demo" -eq 1 ]; then
  cmake --build "$top/build/windows" -j "$jobs" --target Libranto uidriver devserver_console devserver_libraries \
        devserver_packages
else
  cmake --build "$top/build/windows" -j "$jobs"
fi
