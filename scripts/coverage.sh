#!/usr/bin/env bash
# Builds the library and the tests with g++ coverage instrumentation, runs
# every test and reports the line and branch coverage of src/ (the library
# alone: the simulated machine and the tests are left out). The summary is
# printed; the per-file report lands in build/coverage/coverage.html.
# Not part of scripts/test.sh: a figure to read, not a gate.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${COVERAGE_JOBS:-6}
dir=build/coverage
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_CXX_FLAGS="--coverage -O0" -DCMAKE_EXE_LINKER_FLAGS="--coverage" \
      -DCMAKE_SHARED_LINKER_FLAGS="--coverage" >/dev/null
cmake --build "$dir" -j "$jobs"
find "$dir" -name '*.gcda' -delete
ctest --test-dir "$dir" -j "$jobs" --output-on-failure >/dev/null
# Branches the compiler adds for exceptions are not the code's own decisions.
gcovr --root . --object-directory "$dir" --filter 'src/' --exclude-directories "$dir/CMakeFiles" \
      --exclude-throw-branches --exclude-unreachable-branches \
      --html-details "$dir/coverage.html" --print-summary --branches --txt "$dir/branches.txt"
tail -n 4 "$dir/branches.txt"
