#!/usr/bin/env bash
# Cross-compiles the library and the example programs for 32-bit Windows
# against the real Windows headers, checks that tlmpu.dll exports its
# functions undecorated and that the examples import them so.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/windows-i686
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_TESTS=OFF -DTLMPU_WERROR=ON >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
dll="$dir/src/tlmpu.dll"
exports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
missing=0
while read -r name; do
  [ -z "$name" ] && continue
  if ! grep -qw -- "$name" <<<"$exports"; then echo "tlmpu.dll lacks export $name"; missing=1; fi
  if grep -q -- "$name@" <<<"$exports"; then echo "tlmpu.dll exports $name decorated"; missing=1; fi
done < <(sed -n 's/^    \([A-Za-z_0-9]*\).*/\1/p' src/tlmpu.def)
for program in "$dir"/examples/*.exe; do
  imports=$(i686-w64-mingw32-objdump -p "$program" | sed -n '/DLL Name: tlmpu.dll/,/^$/p')
  if [ -z "$imports" ] || grep -q '@' <<<"$imports"; then
    echo "$(basename "$program") does not import tlmpu.dll's exports undecorated"; missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "windows build: tlmpu.dll links with all exports undecorated, and so do the examples"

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
