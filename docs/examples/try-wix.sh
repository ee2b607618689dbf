#!/usr/bin/env bash
# Builds the example package LibrantoContent.wxs with wixl and tries it under Wine, in a prefix
# of its own where the development server is installed first:
#   1. a quiet install with Return="check": Libranto runs, loads the thirteen libraries, stores 0
#   2. Return="check" and LIBRANTO_ARGS="QUIET=1 CONTINUE=99": Libranto exits 1639, the install
#      fails and rolls back
#   3. Return="check" with the development server uninstalled: Libranto stores 2 and exits 1603,
#      the install fails and rolls back
#   4. Return="ignore", server still uninstalled: the install succeeds; ReturnCode says 2
# Usage: docs/examples/try-wix.sh <Windows build folder>   (one that holds bin/Libranto.exe)
# Work folder: <build>/wix-try (packages, Wine session, msiexec logs). Exit status 0 when every
# step behaved as expected.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
harness="$top/tests/harness/libranto_harness.py"

if [ "${1:-}" = "--inside" ]; then
    inside=1
    work=$2
else
    inside=0
    [ $# -eq 1 ] || { echo "usage: $0 <Windows build folder>" >&2; exit 2; }
    build=$(cd "$1" && pwd)
    work=$build/wix-try
fi

# ---- outside the Wine session: build the two packages, start the session ----------------------
if [ $inside = 0 ]; then
    bin=$build/bin
    for f in Libranto.exe LibrantoDevServer.msi devserver/devserver-msistate.exe KintraANSI.zip Custom.zip; do
        [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the Windows build first" >&2; exit 2; }
    done
    mkdir -p "$work"
    # wixl refuses absolute Source paths and takes relative ones from the current folder.
    for ret in check ignore; do
        (cd "$bin" && wixl -a x64 -D LibrantoBin=. -D LibrantoReturn=$ret \
            -o "$work/LibrantoContent-$ret.msi" "$here/LibrantoContent.wxs")
        echo "built $work/LibrantoContent-$ret.msi"
    done
    if command -v msiinfo >/dev/null; then
        echo "CustomAction table (check):"
        msiinfo export "$work/LibrantoContent-check.msi" CustomAction | tail -n +4
        echo "InstallExecuteSequence around it:"
        msiinfo export "$work/LibrantoContent-check.msi" InstallExecuteSequence | grep -E "InstallFiles|RunLibranto|InstallFinalize"
    fi
    session=$work/session
    rm -rf "$session"
    python3 "$harness" setup --dir "$session" --build "$build" --bin "$bin" --artifacts "$build/test-artifacts/wix-example" \
        >"$work/session-setup.log" 2>&1 || {
        cat "$work/session-setup.log" >&2; exit 1; }
    status=0
    python3 "$harness" exec --dir "$session" -- bash "$0" --inside "$work" || status=$?
    python3 "$harness" cleanup --dir "$session" >/dev/null 2>&1 || true
    exit $status
fi

# ---- inside the session: WINEPREFIX, DISPLAY, LIBRANTO_BIN_DIR are set -------------------------
bin=$LIBRANTO_BIN_DIR
drive_c=$WINEPREFIX/drive_c
store=$drive_c/ProgramData/Velmora/DevServer/store.txt
installed_exe="$drive_c/Program Files/Velmora/Content Libraries/Libranto.exe"
product="{21A61290-3398-4794-9D64-7615E1C620EB}"
key='HKCU\Software\Velmora\ZBLibrary\Setup'
failures=0

winpath() { winepath -w "$1" 2>/dev/null; }

msiexec() {  # msiexec VERB TARGET LOGNAME [PROPERTY=VALUE...] -> prints and returns the status
    local verb=$1 target=$2 log=$work/$3.log
    shift 3
    local status=0
    timeout 600 wine msiexec "$verb" "$target" /qn /l*v "$(winpath "$log")" "$@" </dev/null >/dev/null 2>&1 || status=$?
    echo "  wine msiexec $verb ... $* -> status $status (low 8 bits), log $log"
    return $status
}

return_code() {  # the stored result code, signed, or "none"
    local line
    line=$(wine reg query "$key" /v ReturnCode /reg:64 2>/dev/null | tr -d '\r' | grep ReturnCode || true)
    if [ -z "$line" ]; then echo none; return; fi
    local hex=${line##* }
    local value=$((hex))
    [ $value -ge 2147483648 ] && value=$((value - 4294967296))
    echo $value
}

run_log() {  # path of the log Libranto was told to write (LOGFILE=[TempFolder]Libranto-setup.log)
    find "$drive_c/users" -path '*/Public' -prune -o -name Libranto-setup.log -print 2>/dev/null | head -1
}

product_state() {
    wine "$bin/devserver/devserver-msistate.exe" "$product" 2>/dev/null | tr -d '\r' | tail -1
}

expect() {  # expect WHAT ACTUAL WANTED
    if [ "$2" = "$3" ]; then
        echo "  ok   $1: $2"
    else
        echo "  FAIL $1: $2 (expected $3)"
        failures=$((failures + 1))
    fi
}

fresh_case() {  # forget the previous run's traces
    wine reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true
    local log
    log=$(run_log)
    [ -n "$log" ] && rm -f "$log"
    return 0
}

show_run() {
    local log
    log=$(run_log)
    if [ -n "$log" ]; then
        echo "  Libranto's log $log:"
        grep -E "Command line:|Quiet mode|Run ends" "$log" | sed 's/^/    /'
    else
        echo "  Libranto's log: not found"
    fi
    echo "  ReturnCode: $(return_code)"
}

echo "== development server"
msiexec /i "$(winpath "$bin/LibrantoDevServer.msi")" devserver-install || true
rm -rf "$drive_c/ProgramData/Velmora/DevServer"   # start with an empty store

echo "== 1. Return=\"check\", QUIET=1: the libraries are loaded"
fresh_case
status=0; msiexec /i "$(winpath "$work/LibrantoContent-check.msi")" case1-install || status=$?
expect "msiexec status" "$status" 0
show_run
expect "ReturnCode" "$(return_code)" 0
expect "libraries in store.txt" "$(grep -c '^library' "$store" 2>/dev/null || echo 0)" 13
expect "Libranto.exe installed" "$([ -f "$installed_exe" ] && echo yes || echo no)" yes
expect "product state" "$(product_state)" "$product 5"
status=0; msiexec /x "$product" case1-uninstall || status=$?
expect "uninstall status" "$status" 0

echo "== 2. Return=\"check\", LIBRANTO_ARGS=\"QUIET=1 CONTINUE=99\": Libranto exits 1639, the install rolls back"
fresh_case
status=0; msiexec /i "$(winpath "$work/LibrantoContent-check.msi")" case2-install "LIBRANTO_ARGS=QUIET=1 CONTINUE=99" || status=$?
expect "msiexec status is not 0" "$([ $status -ne 0 ] && echo yes || echo "no ($status)")" yes
show_run
expect "ReturnCode" "$(return_code)" 87
expect "Libranto.exe rolled back" "$([ -f "$installed_exe" ] && echo present || echo absent)" absent
expect "product state" "$(product_state)" "$product -1"

echo "== 3. Return=\"check\", development server uninstalled: result 2, exit 1603, the install rolls back"
msiexec /x "$(winpath "$bin/LibrantoDevServer.msi")" devserver-uninstall || true
fresh_case
status=0; msiexec /i "$(winpath "$work/LibrantoContent-check.msi")" case3-install || status=$?
expect "msiexec status is not 0" "$([ $status -ne 0 ] && echo yes || echo "no ($status)")" yes
show_run
expect "ReturnCode" "$(return_code)" 2
expect "Libranto.exe rolled back" "$([ -f "$installed_exe" ] && echo present || echo absent)" absent

echo "== 4. Return=\"ignore\", server still uninstalled: the install succeeds, ReturnCode tells"
fresh_case
status=0; msiexec /i "$(winpath "$work/LibrantoContent-ignore.msi")" case4-install || status=$?
expect "msiexec status" "$status" 0
show_run
expect "ReturnCode" "$(return_code)" 2
expect "Libranto.exe installed" "$([ -f "$installed_exe" ] && echo yes || echo no)" yes
status=0; msiexec /x "$product" case4-uninstall || status=$?
expect "uninstall status" "$status" 0

echo "== $failures unexpected result(s)"
[ $failures -eq 0 ]
