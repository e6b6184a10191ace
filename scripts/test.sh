#!/usr/bin/env bash
# Installs what is missing, builds the library, the simulated machine and the
# tests with g++ and with clang++, runs every test (once more in a shuffled
# order, and once more under the address and undefined-behaviour sanitizers,
# which also report leaks), checks that the folders of src/ include each other
# without a circle and that libtlmpu.so exports exactly the .def list, and
# checks that the library compiles and links as a 32-bit Windows DLL, and
# runs that DLL and its Windows test programs under Wine
# (scripts/test-wine.sh). JOBS=<n> caps the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs  # for the scripts below
bash scripts/check-includes.sh

for compiler in g++ clang++; do
  dir=build/test-$compiler
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$compiler \
        -DTLMPU_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  bash scripts/check-exports.sh "$dir/src/libtlmpu.so"
done

# CTest runs each test in a process of its own; one run of the whole binary
# in a random order shows a test that depends on what another left behind.
# TLMPU_TEST_SEED=<seed> repeats an order.
seed=${TLMPU_TEST_SEED:-$((RANDOM % 99999 + 1))}
echo "shuffled run, seed $seed"
build/test-g++/tests/tlmpu_tests --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1

dir=build/test-sanitizers
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
      -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure

bash scripts/build-windows.sh

# The benchmarks are built (optimised, as they are meant to run) but not run:
# their figures are read by hand, see docs/PERFORMANCE.md.
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_BENCH=ON \
      -DTLMPU_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

bash scripts/test-wine.sh
