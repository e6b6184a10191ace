#!/usr/bin/env bash
# Installs what is missing, builds the library, the simulated machine and the
# tests with g++ and with clang++, runs every test, and checks that the
# library compiles and links as a 32-bit Windows DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

for compiler in g++ clang++; do
  dir=build/test-$compiler
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$compiler \
        -DTLMPU_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
done

bash scripts/build-windows.sh
