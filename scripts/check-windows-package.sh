#!/usr/bin/env bash
# Uses the Windows release archive (scripts/package-windows.sh) the way a
# Windows developer would, unpacked away from the build:
#  - tlmpu.dll carries a version resource (i686-w64-mingw32-objdump -p) with
#    file and product version major.minor.patch.0 of the project version
#    (read back by windres), and exports exactly the functions of
#    src/tlmpu.def, undecorated;
#  - tests/consumer/consumer.c, built with i686-w64-mingw32-gcc against the
#    archive's header and libtlmpu.dll.a, imports puGetModuleVersion from
#    tlmpu.dll by that name;
#  - tests/consumer/msvc_caller.c, linked by lld-link (a linker that takes
#    what the Visual C++ linker takes) with /SAFESEH against tlmpu.lib, too;
#  - under Wine, if it is installed, both run beside tlmpu.dll and report
#    the module version (major * 256 + minor), and the tool, if the archive
#    holds it, reports the project version.
#   bash scripts/check-windows-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/windows-i686
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
IFS=. read -r major minor patch _ <<<"$version"
minor=${minor:-0}
patch=${patch:-0}
expected=$((major * 256 + minor))
name=tlmpu-$version-win32
archive=build/package/$name.zip
[ -f "$archive" ] || { echo "windows package: $archive is missing; run scripts/package-windows.sh"; exit 1; }

fail() {
  echo "windows package: $*"
  exit 1
}

work=$root/build/package/check
rm -rf "$work"
mkdir -p "$work/app"
unzip -q "$archive" -d "$work/unpacked"
unpacked=$work/unpacked/$name
dll=$unpacked/bin/tlmpu.dll

# The version resource, and what it says.
headers=$(i686-w64-mingw32-objdump -p "$dll")
resources=$(sed -n '/^The .rsrc Resource Directory section:/,/^$/p' <<<"$headers")
grep -Eq '^[0-9a-f]+   Entry: ID: 0x000010,' <<<"$resources" || fail "tlmpu.dll has no version resource"
resource=$(i686-w64-mingw32-windres -i "$dll" -O rc | tr -d '\r')
file_version="$major.$minor.$patch.0"
for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
  "VALUE \"FileVersion\", \"$file_version\"" "VALUE \"ProductVersion\", \"$file_version\""; do
  grep -qF -- "$line" <<<"$resource" || fail "the version resource of tlmpu.dll lacks: $line"
done
echo "windows package: tlmpu.dll carries its version resource, file and product version $file_version"

# Exactly the .def list, undecorated.
expected_exports=$(sed -n 's/^    \([A-Za-z_0-9]*\).*/\1/p' src/tlmpu.def | LC_ALL=C sort)
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' <<<"$headers" | LC_ALL=C sort)
if [ "$exports" != "$expected_exports" ]; then
  echo "windows package: tlmpu.dll does not export exactly the functions of src/tlmpu.def:"
  diff <(echo "$expected_exports") <(echo "$exports") | sed -n 's/^< /  missing: /p; s/^> /  extra:   /p'
  exit 1
fi
echo "windows package: tlmpu.dll exports the $(wc -l <<<"$exports") functions of src/tlmpu.def undecorated"

# What a program imports from tlmpu.dll, one name a line.
imports_from_tlmpu() {
  i686-w64-mingw32-objdump -p "$1" | sed -n '/DLL Name: tlmpu.dll/,/^$/p' | awk 'NR > 2 && NF >= 3 { print $3 }'
}
expect_import() {
  local program=$1 how=$2
  local imports
  imports=$(imports_from_tlmpu "$program")
  grep -qx puGetModuleVersion <<<"$imports" \
    || fail "$(basename "$program") ($how) does not import puGetModuleVersion from tlmpu.dll"
  echo "windows package: $(basename "$program") links ($how) and imports puGetModuleVersion from tlmpu.dll"
}

i686-w64-mingw32-gcc -std=c99 -pedantic -Wall -Wextra -Werror -I"$unpacked/include" \
  tests/consumer/consumer.c "$unpacked/lib/libtlmpu.dll.a" -o "$work/app/consumer.exe"
expect_import "$work/app/consumer.exe" "i686-w64-mingw32-gcc, libtlmpu.dll.a"

# Compiled for the Visual C++ ABI; with no Windows SDK here, the C library
# headers the SDK would supply (wchar.h, say) come from MinGW-w64, after
# clang's own.
clang --target=i686-pc-windows-msvc -ffreestanding -O1 -Wall -Wextra -Werror -I"$unpacked/include" \
  -idirafter /usr/i686-w64-mingw32/include -c tests/consumer/msvc_caller.c -o "$work/msvc_caller.obj"
lld-link /nologo /machine:x86 /safeseh /subsystem:console /entry:callerEntry /nodefaultlib \
  /out:"$work/app/msvc_caller.exe" "$work/msvc_caller.obj" "$unpacked/lib/tlmpu.lib"
expect_import "$work/app/msvc_caller.exe" "lld-link /safeseh, tlmpu.lib"

if ! command -v wine >/dev/null; then
  echo "windows package: SKIPPED the run under Wine: wine is not installed (Debian: wine and wine32:i386);"
  echo "windows package: the programs were built and inspected but not run"
  exit 0
fi

export WINEPREFIX=$work/wine-prefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko install prompts, no desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
timeout 300 wineboot --init >/dev/null 2>&1 || fail "wineboot could not make a prefix"

# The programs run beside tlmpu.dll, as an application ships it.
cp "$dll" "$work/app/"
cd "$work/app"
output=$(timeout 120 wine consumer.exe | tr -d '\r')
[ "$output" = "$expected" ] || fail "consumer.exe printed '$output' under Wine, not $expected"
echo "windows package: consumer.exe printed $output under Wine"
# The caller has no C runtime to print with: cmd reports its exit code whole.
printf '@echo off\r\nmsvc_caller.exe\r\necho %%ERRORLEVEL%%\r\nexit /b 0\r\n' >run_msvc_caller.bat
output=$(timeout 120 wine cmd /c run_msvc_caller.bat | tr -d '\r')
[ "$output" = "$expected" ] || fail "msvc_caller.exe ended with '$output' under Wine, not $expected"
echo "windows package: msvc_caller.exe ended with $output under Wine"

if [ -f "$unpacked/bin/tlmpu.exe" ]; then
  cp "$unpacked/bin/tlmpu.exe" .
  output=$(timeout 120 wine tlmpu.exe --version | tr -d '\r')
  grep -qF -- "$version" <<<"$output" || fail "tlmpu.exe --version printed '$output' under Wine"
  echo "windows package: tlmpu.exe --version printed '$(head -1 <<<"$output")' under Wine"
fi
