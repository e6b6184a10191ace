#!/usr/bin/env bash
# Builds tlmpu.dll and its Windows test programs with MinGW-w64 and runs
# them under Wine, once per Windows version Wine can report: win98
# (generation 1), win2k (generation 2), winxp (generation 4) and nt40
# (refused). The run makes a throw-away 32-bit Wine prefix under build/ and
# installs the test peers into its system directory; it needs no display.
# Logs: build/wine-logs/.
#
#   bash scripts/test-wine.sh [--keep] [VERSION...]
#
# --keep leaves the prefix in place for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-wine-deps.sh

keep=0
versions=()
for argument in "$@"; do
  case "$argument" in
    --keep) keep=1 ;;
    win98 | win2k | winxp | nt40) versions+=("$argument") ;;
    *) echo "usage: $0 [--keep] [win98|win2k|winxp|nt40]..." >&2; exit 2 ;;
  esac
done
[ ${#versions[@]} -eq 0 ] && versions=(win98 win2k winxp nt40)

# Every Wine step is time-bounded: a hung Wine must fail the run, never
# stall CI.
step_limit=300
start_seconds=$SECONDS

build=build/wine-i686
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_TESTS=OFF -DTLMPU_BUILD_WINE_TESTS=ON \
      -DTLMPU_WERROR=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

# The DLL must stand alone: system DLLs only, no MinGW runtime beside it.
imports=$(i686-w64-mingw32-objdump -p "$build/src/tlmpu.dll" | sed -n 's/^\s*DLL Name: //p')
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | msvcrt.dll | winspool.drv | user32.dll) ;;
    *) echo "tlmpu.dll imports $dll, which is not a system DLL"; exit 1 ;;
  esac
done

mkdir -p build
prefix=$(mktemp -d "$root/build/wine-prefix.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko install prompts, no desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# One code page for the port names' conversions on every machine.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

stop_wine() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  if [ "$keep" -eq 0 ]; then rm -rf "$prefix"; else echo "wine prefix kept: $prefix"; fi
}
trap stop_wine EXIT

# A run that outlives its limit is killed, and so is every other process of
# the prefix (the network printers' process, a second test process).
wine_run() {
  local status=0
  timeout -k 10 "$step_limit" wine "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine $1 did not end within $step_limit s" >&2
    timeout 30 wineserver -k >/dev/null 2>&1 || true
  fi
  return "$status"
}

timeout "$step_limit" wineboot --init >/dev/null 2>&1
# One server for the whole run, ended by stop_wine.
timeout 30 wineserver -p >/dev/null 2>&1 || true

drive=$prefix/drive_c
system32=$drive/windows/system32
tests=$drive/tlmpu-tests
mkdir -p "$tests"
# tlmpu.dll lies beside its callers, as the driver package installs it.
cp "$build/src/tlmpu.dll" "$build"/tests/wine/*.exe "$build/tests/wine/tlmprobe.dll" \
   "$build/tools/tlmpu/tlmpu.exe" "$tests/"
cp "$build"/tests/wine/system32/*.dll "$system32/"

passed=0
failed=0
logs=$root/build/wine-logs
rm -rf "$logs" && mkdir -p "$logs"
for version in "${versions[@]}"; do
  wine_run reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null 2>&1
  for program in tlmpu_wine_tests tlmpu_wine_internals; do
    log=$logs/$version-$program.log
    echo "== $program on $version"
    set +e
    # Into a file, not a pipe: a process left behind holding the output
    # cannot keep the run waiting.
    (cd "$tests" && wine_run "C:\\tlmpu-tests\\$program.exe" --windows "$version") \
      >"$log.raw" 2>&1
    status=$?
    set -e
    tr -d '\r' <"$log.raw" >"$log" && rm -f "$log.raw"
    grep -v '^\[  OK  \]' "$log" || true
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1 || true)
    if [ -z "$summary" ] || { [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; }; then
      echo "$program on $version ended with status $status and no summary"
      failed=$((failed + 1))
      continue
    fi
    passed=$((passed + ${summary%% passed*}))
    failed_part=${summary##*, }
    failed=$((failed + ${failed_part%% failed}))
  done
done

echo "wine part took $((SECONDS - start_seconds)) s"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
