#!/usr/bin/env bash
# Under Wine, in a prefix of its own: the argument splitter against CommandLineToArgvW, the
# package installed and removed by the real msiexec, and the installed console answering
# command lines as Libranto sends them.
# Usage: wine_check.sh <Windows build bin folder> <Wine prefix> <DeploymentData.cpp>
set -uo pipefail
bin=$1
deployment_file=$3
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
check() {  # check <description> <expected> <actual>
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
fi
wineserver -p
trap 'wineserver -k' EXIT

wine "$bin/devserver/devserver-splitcheck.exe"
check "splitter matches CommandLineToArgvW" 0 $?

tools=$(cd "$(dirname "$0")/../tools" && pwd)
deployment() {  # deployment <table> <index>
  python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import deployment_data as d
print(d.read(sys.argv[2])[sys.argv[3]][int(sys.argv[4])])' "$tools" "$deployment_file" "$1" "$2"
}
code=$(deployment g_serverProductCodes 0)
alt=$(deployment g_altServerProductCodes -1)
wine msiexec /x "$bin/LibrantoDevServer.msi" /qn >/dev/null 2>&1  # a previous run's leftovers
wine msiexec /i "$bin/LibrantoDevServer.msi" /qn
check "msiexec /i" 0 $?
wine "$bin/devserver/devserver-msistate.exe" "$code" >/dev/null
check "MsiQueryProductStateW reports the package installed" 0 $?
location=$(wine reg query 'HKLM\Software\Velmora\PLM\12.0\Common' /v InstallLocation /reg:64 2>/dev/null | tr -d '\r' |
           sed -n 's/.*REG_SZ *//p')
check "InstallLocation" 'C:\Program Files\Velmora\Data Management Server\' "$location"
version=$(wine reg query 'HKLM\Software\Velmora\PLM' /v CurVersion /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
check "CurVersion" "12.0" "$version"

console='C:\Program Files\Velmora\Data Management Server\ORVIS Console\Lattice.ORVISConsole.exe'
data="$WINEPREFIX/drive_c/ProgramData/Velmora/DevServer"
rm -rf "$data"
bin_win=$(winepath -w "$bin" 2>/dev/null | tr -d '\r')
temp='C:\windows\temp'
call() { wine "$console" "$@" >/dev/null 2>&1; echo $?; }
check "b2bmigrate with the empty password" 1 "$(call -Ob2bmigrate -S -L"$temp\\B2B.log" -VUadministrator -VP)"
check "b2bmigrate with -WA" 0 "$(call -Ob2bmigrate -S -L"$temp\\B2B.log" -WA)"
check "migratearkivemaster, wrong database password" 14 \
  "$(call -Omigratearkivemaster -S -L"$temp\\KAM.log" -WA -DBUsa -DBPHarborLightsX)"
guid=$(unzip -p "$bin/KintraANSI.zip" library.ini | tr -d '\r' | sed -n 's/^Identifier=//p')
check "doeslibraryexist before the import" 0 "$(call -Odoeslibraryexist -G"$guid" -S -WA -PIDQX2015)"
check "importlibrary" 0 "$(call -Oimportlibrary "-NQX2020_Kintra ANSI" -S -ZIP "-DF$bin_win\\KintraANSI.zip" \
  -L"$temp\\Import.log" -WA -DBUsa -DBPHarborLightsX@73914)"
check "doeslibraryexist after the import" 16 "$(call -Odoeslibraryexist -G"$guid" -S -WA -PIDQX2015)"
check "importlibrary of a name the archive does not hold" 15 "$(call -Oimportlibrary "-NQX2020_Kintra DIN" -S -ZIP \
  "-DF$bin_win\\KintraANSI.zip" -L"$temp\\Import.log" -WA -DBUsa -DBPHarborLightsX@73914)"
check "unknown operation" 3 "$(call -Orestore -S -WA)"
grep -q 'HarborLightsX' "$WINEPREFIX/drive_c/windows/temp/KAM.log" "$WINEPREFIX/drive_c/windows/temp/Import.log"
check "no password in the logs" 1 $?

wine msiexec /x "$bin/LibrantoDevServer.msi" /qn
check "msiexec /x" 0 $?
wine "$bin/devserver/devserver-msistate.exe" "$code" >/dev/null
check "the package is gone" 1 $?
wine reg query 'HKLM\Software\Velmora\PLM' /reg:64 >/dev/null 2>&1
check "the keys are gone" 1 $?
[ -e "$WINEPREFIX/drive_c/Program Files/Velmora/Data Management Server" ]
check "the files are gone" 1 $?

wine msiexec /i "$bin/DevServerAltProduct.msi" /qn
check "msiexec /i of the alternate product" 0 $?
wine "$bin/devserver/devserver-msistate.exe" "$alt" >/dev/null
check "the alternate product is installed" 0 $?
wine msiexec /x "$bin/DevServerAltProduct.msi" /qn
wine "$bin/devserver/devserver-msistate.exe" "$alt" >/dev/null
check "the alternate product is gone" 1 $?

[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks failed"
exit $((failures > 0))
