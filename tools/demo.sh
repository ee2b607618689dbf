#!/usr/bin/env bash
# The main job: builds, installs the development server into a Wine prefix of its own
# (build/demo), runs Libranto.exe against it and prints what happened. Options:
#   --screenshots DIR   save a picture of each progress dialog into DIR
#   --gallery DIR       pictures of the prompt and the progress dialog in every language
#   --fresh             empty the development server's library store first
#   -- ARGS             command-line arguments for Libranto.exe
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh" >/dev/null
exec python3 "$top/tools/demo.py" --top "$top" "$@"
