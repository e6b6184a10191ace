#!/usr/bin/env bash
# Installs what is missing, builds the library, the simulated machine and the
# tests with g++ and with clang++, runs every test (once more under the
# address and undefined-behaviour sanitizers, which also report leaks),
# checks that the folders of src/ include each other without a circle and
# that libtlmpu.so exports exactly the .def list, and checks that the library
# compiles and links as a 32-bit Windows DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
bash scripts/check-includes.sh

for compiler in g++ clang++; do
  dir=build/test-$compiler
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$compiler \
        -DTLMPU_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  bash scripts/check-exports.sh "$dir/src/libtlmpu.so"
done

dir=build/test-sanitizers
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
      -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure

bash scripts/build-windows.sh
