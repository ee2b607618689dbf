#!/usr/bin/env bash
# Installs every Debian package that the builds, the demo and the tests need. Idempotent:
# asks apt only for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev                 # native build and unit tests
  clang libclang-rt-14-dev                           # fuzz targets (libFuzzer, sanitizers)
  clang-format clang-tidy                            # source checks (tools/format.sh, tools/lint.sh)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # Windows build
  wine wine64 xvfb xauth wixl                         # running and installing under Wine
  imagemagick python3 zip unzip                       # screenshots, scripts, archives
  osslsigncode openssl                               # signing (tools/sign.sh) and its throwaway certificate
  nsis                                               # the NSIS example of the setup authors' guide
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
