#!/usr/bin/env bash
# Installs a built tree into a folder under it and uses the installed library
# the way another project would: the consumer of tests/consumer, copied out
# of the source tree, is built once with find_package(tlmpu) and once with
# `pkg-config --cflags --libs tlmpu`, and each build must print the module
# version (major * 256 + minor of the project version).
#   bash scripts/check-package.sh build/test-g++
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: check-package.sh path/to/build}")
work=$build/package-check
prefix=$work/installed
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "package: $*"
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
IFS=. read -r major minor _ <<<"$version"
expected=$((major * 256 + ${minor:-0}))

cmake --install "$build" --prefix "$prefix" >/dev/null

# The installed tree: headers, the versioned library with its soname, the
# simulated Windows beside it and found through RUNPATH, exactly the exports.
for file in include/tlmpu/tlmpu.h include/tlmpu/version.h lib/libtlmpu.so lib/libtlmpu_winsim.so \
  lib/cmake/tlmpu/tlmpuConfig.cmake lib/cmake/tlmpu/tlmpuConfigVersion.cmake lib/pkgconfig/tlmpu.pc; do
  [ -e "$prefix/$file" ] || fail "the installed tree lacks $file"
done
library=$prefix/lib/libtlmpu.so.$version
[ -f "$library" ] || fail "the installed tree lacks libtlmpu.so.$version"
dynamic=$(readelf -d "$library")
grep -q "Library soname: \[libtlmpu.so.$major\]" <<<"$dynamic" || fail "libtlmpu.so.$version has no soname libtlmpu.so.$major"
grep -q 'Library runpath: \[\$ORIGIN\]' <<<"$dynamic" || fail "libtlmpu.so.$version does not look for its libraries beside itself"
[ "$(readlink "$prefix/lib/libtlmpu.so")" = "libtlmpu.so.$major" ] || fail "libtlmpu.so does not point to the soname"
bash scripts/check-exports.sh "$library"
# Captured first: with pipefail, grep -q leaving early can fail the pipe.
dependencies=$(ldd "$library")
grep -q "libtlmpu_winsim.so => $prefix/lib/" <<<"$dependencies" || fail "libtlmpu.so does not find libtlmpu_winsim.so beside it"

# The consumer lives outside the tree: nothing of the sources can leak in.
cp -r tests/consumer "$work/consumer-src"

check_output() {
  local how=$1 program=$2 output
  output=$("$program")
  [ "$output" = "$expected" ] || fail "the consumer built with $how printed '$output', not $expected"
  echo "package: the consumer built with $how against the installed tree printed $output"
}

cmake -S "$work/consumer-src" -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DTLMPU_REQUIRED_VERSION="$version" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
check_output "find_package(tlmpu $version)" "$work/consumer-cmake/consumer"

# The version file refuses another major version.
if cmake -S "$work/consumer-src" -B "$work/consumer-next-major" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DTLMPU_REQUIRED_VERSION=$((major + 1)) >"$work/next-major.log" 2>&1; then
  fail "find_package(tlmpu $((major + 1))) accepted version $version"
fi
grep -q "version: $version" "$work/next-major.log" || fail "find_package(tlmpu $((major + 1))) failed otherwise than on the version"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion tlmpu)" = "$version" ] || fail "tlmpu.pc names version $(pkg-config --modversion tlmpu)"
libdir=$(realpath "$(pkg-config --variable=libdir tlmpu)")
[ "$libdir" = "$prefix/lib" ] || fail "tlmpu.pc names $libdir as its library folder"
# shellcheck disable=SC2046 # the flags are meant to be split
cc -std=c99 -pedantic -Wall -Wextra -Werror "$work/consumer-src/consumer.c" -o "$work/consumer-pkg-config" \
  $(pkg-config --cflags --libs tlmpu) -Wl,-rpath,"$libdir"
check_output "pkg-config --cflags --libs tlmpu" "$work/consumer-pkg-config"
