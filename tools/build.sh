#!/usr/bin/env bash
# Builds both: the native core with its unit tests (build/native) and the Windows program,
# the development server and the Wine test tools (build/windows).
#   tools/build.sh            everything
#   tools/build.sh --native   only the native build
#   tools/build.sh --windows  only the Windows build
#   tools/build.sh --demo     only what the main job runs: Libranto.exe, the development server's
#                             console, library archives and package, and the UI driver
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

native=1; windows=1; demo=0
case "${1:-}" in
  --demo) native=0; demo=1 ;;
  --native) windows=0 ;;
  --windows) native=0 ;;
  "") ;;
  *) echo "usage: $0 [--native|--windows|--demo]" >&2; exit 2 ;;
esac

if [ "$native" -eq 1 ]; then
  cmake -S "$top" -B "$top/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$top/build/native" -j "$jobs"
fi
[ "$windows" -eq 1 ] || exit 0

cmake -S "$top" -B "$top/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
if [ "$demo" -eq 1 ]; then
  cmake --build "$top/build/windows" -j "$jobs" --target Libranto uidriver devserver_console devserver_libraries \
        devserver_packages
else
  cmake --build "$top/build/windows" -j "$jobs"
fi
