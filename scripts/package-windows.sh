#!/usr/bin/env bash
# Builds tlmpu.dll for 32-bit Windows (scripts/build-windows.sh) and makes the
# release archive build/package/tlmpu-<version>-win32.zip from its installed
# tree: bin/tlmpu.dll, the tool bin/tlmpu.exe,
# lib/libtlmpu.dll.a for MinGW, lib/tlmpu.lib for Visual C++, include/tlmpu/,
# the CMake package and tlmpu.pc, README.md, LICENSE and CHANGELOG.md.
#   bash scripts/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh
build=build/windows-i686
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package-windows: no project version in $build/CMakeCache.txt"; exit 1; }
name=tlmpu-$version-win32
out=build/package
stage=$out/$name
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$out"
cmake --install "$build" --prefix "$PWD/$stage" >/dev/null
cp README.md LICENSE CHANGELOG.md "$stage/"

required=(bin/tlmpu.dll bin/tlmpu.exe lib/libtlmpu.dll.a lib/tlmpu.lib include/tlmpu/tlmpu.h
          include/tlmpu/version.h README.md LICENSE CHANGELOG.md)
for file in "${required[@]}"; do
  [ -e "$stage/$file" ] || { echo "package-windows: the archive would lack $file"; exit 1; }
done

# The archive's own records do not vary from run to run: entries in a fixed
# order, dated by the last commit, no extra file attributes.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
find "$stage" -exec touch -h -d "@$stamp" {} +
(cd "$out" && find "$name" | LC_ALL=C sort | TZ=UTC zip -qX "$name.zip" -@)
echo "package-windows: $out/$name.zip"
unzip -l "$out/$name.zip" | sed -n "s|^ *[0-9]\{1,\}  .\{16\}   $name/\(.*[^/]\)$|  \1|p"
