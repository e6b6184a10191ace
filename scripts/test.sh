#!/usr/bin/env bash
# Installs what is missing, builds the library, the simulated machine and the
# tests with g++ (Debug) and with clang++ (RelWithDebInfo, optimised, under
# the undefined-behaviour sanitizer), warnings as errors, runs every test in
# each (once more in a shuffled order, once more under the address and
# undefined-behaviour sanitizers, which also report leaks, and once more
# under the thread sanitizer), runs the XML and IVEC tests once more on a
# build without SSE2 blocks, as the 32-bit Windows build scans, runs
# each fuzz target for a bounded time, checks that the folders of src/ include
# each other without a circle, that the version is written in CMakeLists.txt
# alone (scripts/check-version.sh), that every export has its reference
# comment and its API.md section (scripts/check-docs.sh), that libtlmpu.so
# exports exactly the .def list, installs each build and builds an outside
# consumer against it (scripts/check-package.sh), checks that the library,
# the tool and the example programs compile and link for 32-bit Windows,
# makes and checks the Windows release archive (scripts/package-windows.sh,
# scripts/check-windows-package.sh), builds the benchmarks and holds their
# instruction counts (scripts/check-instructions.sh), and runs the DLL,
# its Windows test programs and tlmpu.exe under Wine (scripts/test-wine.sh).
# The example programs and the tool's end-to-end tests run as CTest tests.
# JOBS=<n> caps the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs  # for the scripts below
bash scripts/check-layers.sh
bash scripts/check-version.sh
bash scripts/check-docs.sh

# Configures, builds and tests one tree with `flags` (sanitizer options)
# given to the compilers and the linker alike, warnings as errors.
#   sanitized_suite DIR BUILD_TYPE CXX CC FLAGS
sanitized_suite() {
  local dir=$1 build_type=$2 cxx=$3 cc=$4 flags=$5
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_COMPILER="$cc" -DTLMPU_WERROR=ON -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

# The C compiler of each build is the C++ compiler's own (the examples are C):
# mixing them would also mix their sanitizer runtimes. Warnings are errors
# here (TLMPU_WERROR is off by default, for builds with other compilers).
#
# g++, Debug: the assertions on, the shuffled run below, and the installed
# package checked against an outside consumer.
dir=build/test-g++
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_C_COMPILER=gcc -DTLMPU_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure
bash scripts/check-exports.sh "$dir/src/libtlmpu.so"
bash scripts/check-package.sh "$dir"

# clang++, RelWithDebInfo: the optimised build, which sees warnings and
# undefined behaviour a Debug build does not, is also the undefined-behaviour
# sanitizer build. On clang, -fsanitize=undefined includes the function-type
# check (an entry point called through a pointer of another type). Its
# library needs the sanitizer's runtime, so no outside consumer is built
# against it; clang's Debug warnings are seen by the thread sanitizer build.
UBSAN_OPTIONS=print_stacktrace=1 sanitized_suite build/test-clang-ubsan RelWithDebInfo \
  clang++ clang "-fsanitize=undefined -fno-sanitize-recover=undefined"
bash scripts/check-exports.sh build/test-clang-ubsan/src/libtlmpu.so

# CTest runs each test in a process of its own; one run of the whole binary
# in a random order shows a test that depends on what another left behind.
# TLMPU_TEST_SEED=<seed> repeats an order.
seed=${TLMPU_TEST_SEED:-$((RANDOM % 99999 + 1))}
echo "shuffled run, seed $seed"
build/test-g++/tests/tlmpu_tests --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1

# The scanner as the 32-bit Windows build runs it, without SSE2 blocks (its
# masks put together a byte at a time): the XML and IVEC tests on a build
# that undefines __SSE2__.
dir=build/test-no-blocks
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_C_COMPILER=gcc -DTLMPU_WERROR=ON -DCMAKE_CXX_FLAGS=-U__SSE2__ >/dev/null
cmake --build "$dir" -j "$jobs" --target tlmpu_tests
"$dir/tests/tlmpu_tests" --gtest_filter='Xml*:Ivec*' --gtest_brief=1

# The address and undefined-behaviour sanitizers (g++, Debug), leaks included.
sanitized_suite build/test-sanitizers Debug g++ gcc \
  "-fsanitize=address,undefined -fno-sanitize-recover=undefined"

# The thread sanitizer over the whole suite: the port lock's threads and
# processes, the simulated kernel objects and the cross-thread I/O.
TSAN_OPTIONS=halt_on_error=1 sanitized_suite build/test-tsan Debug clang++ clang -fsanitize=thread

# Every fuzz target for a bounded time (FUZZ_SECONDS, 20 by default).
bash scripts/fuzz.sh

bash scripts/build-windows.sh
bash scripts/package-windows.sh
bash scripts/check-windows-package.sh

# The benchmarks are built (optimised, as they are meant to run) but not run:
# their figures are read by hand, see docs/PERFORMANCE.md.
dir=build/bench
# Warnings are errors here too: g++'s optimised warnings on the library, the
# simulation and the tool.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_BENCH=ON \
      -DTLMPU_BUILD_TESTS=OFF -DTLMPU_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs"
bash scripts/check-instructions.sh "$dir"

bash scripts/test-wine.sh
