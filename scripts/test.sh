#!/usr/bin/env bash
# Installs what is missing, builds the library, the simulated machine and the
# tests with g++ and with clang++, runs every test (once more in a shuffled
# order, once more under the address and undefined-behaviour sanitizers,
# which also report leaks, and once more under the thread sanitizer), runs
# each fuzz target for a bounded time, checks that the folders of src/ include
# each other without a circle, that the version is written in CMakeLists.txt
# alone (scripts/check-version.sh), that every export has its reference
# comment and its API.md section (scripts/check-docs.sh), that libtlmpu.so
# exports exactly the .def list, installs each build and builds an outside
# consumer against it (scripts/check-package.sh), checks that the library,
# the tool and the example programs compile and link for 32-bit Windows,
# makes and checks the Windows release archive (scripts/package-windows.sh,
# scripts/check-windows-package.sh), builds the benchmarks, and runs the DLL,
# its Windows test programs and tlmpu.exe under Wine (scripts/test-wine.sh).
# The example programs and the tool's end-to-end tests run as CTest tests.
# JOBS=<n> caps the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs  # for the scripts below
bash scripts/check-includes.sh
bash scripts/check-version.sh
bash scripts/check-docs.sh

# The C compiler of each build is the C++ compiler's own (the examples are C):
# mixing them would also mix their sanitizer runtimes.
for compiler in g++ clang++; do
  dir=build/test-$compiler
  c_compiler=$([ "$compiler" = g++ ] && echo gcc || echo clang)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$compiler \
        -DCMAKE_C_COMPILER=$c_compiler -DTLMPU_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  bash scripts/check-exports.sh "$dir/src/libtlmpu.so"
  bash scripts/check-package.sh "$dir"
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
      -DCMAKE_C_COMPILER=gcc -DCMAKE_C_FLAGS="$sanitize" \
      -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
      -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure

# The thread sanitizer over the whole suite: the port lock's threads and
# processes, the simulated kernel objects and the cross-thread I/O.
dir=build/test-tsan
tsan="-fsanitize=thread"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$tsan" \
      -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan" \
      -DCMAKE_SHARED_LINKER_FLAGS="$tsan" >/dev/null
cmake --build "$dir" -j "$jobs"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$dir" -j "$jobs" --output-on-failure

# Every fuzz target for a bounded time (FUZZ_SECONDS, 20 by default).
bash scripts/fuzz.sh

bash scripts/build-windows.sh
bash scripts/package-windows.sh
bash scripts/check-windows-package.sh

# The benchmarks are built (optimised, as they are meant to run) but not run:
# their figures are read by hand, see docs/PERFORMANCE.md.
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_BENCH=ON \
      -DTLMPU_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs"
bash scripts/check-instructions.sh "$dir"

bash scripts/test-wine.sh
