#!/usr/bin/env bash
# The main job: builds, installs the development server into a Wine prefix of its own
# (build/demo), runs Libranto.exe against it and prints what happened. Options:
#   --screenshots DIR   save a picture of each progress dialog into DIR
#   --gallery DIR       pictures of the prompt and the progress dialog in every language
#   --fresh             empty the development server's library store first
#   -- ARGS             command-line arguments for Libranto.exe
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each stage says what it does; the build shows its own progress (the first one takes minutes).
echo "demo: checking the Debian packages (tools/setup.sh)"
"$top/tools/setup.sh"
echo "demo: building the Windows program, the development server and its package, and the UI driver" \
     "(build/windows); the first build takes a few minutes"
"$top/tools/build.sh" --demo
echo "demo: build done"
exec python3 "$top/tools/demo.py" --top "$top" "$@"
