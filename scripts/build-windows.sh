#!/usr/bin/env bash
# Cross-compiles the library for 32-bit Windows against the real Windows
# headers and checks that tlmpu.dll exports its functions undecorated.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/windows-i686
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
dll="$dir/src/tlmpu.dll"
exports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
missing=0
while read -r name; do
  [ -z "$name" ] && continue
  if ! grep -qw -- "$name" <<<"$exports"; then echo "tlmpu.dll lacks export $name"; missing=1; fi
  if grep -q -- "$name@" <<<"$exports"; then echo "tlmpu.dll exports $name decorated"; missing=1; fi
done < <(sed -n 's/^    \([A-Za-z_0-9]*\).*/\1/p' src/tlmpu.def)
[ "$missing" -eq 0 ] && echo "windows build: tlmpu.dll links with all exports undecorated"

# The tool takes the library's functions from tlmpu.dll alone, by their plain
# names; DllGetVersion it asks for by name at run time.
exe="$dir/tools/tlmpu/tlmpu.exe"
imports=$(i686-w64-mingw32-objdump -p "$exe")
if ! grep -q "DLL Name: tlmpu.dll" <<<"$imports" || grep -q "pu[A-Za-z]*@" <<<"$imports" ||
   grep -qw "DllGetVersion" <<<"$imports"; then
  echo "tlmpu.exe does not import the library as expected"
  missing=1
else
  echo "windows build: tlmpu.exe imports the library from tlmpu.dll"
fi
exit "$missing"
