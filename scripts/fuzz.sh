#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ and runs each for a bounded time on
# its seed corpus (fuzz/corpus/<target without _fuzz>). Any crash, hang or
# leak fails the run. CI gives each target 20 s (seven targets, well inside
# the time CI has); a longer local run: FUZZ_SECONDS=3600 bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
dir=build/fuzz
# The library's own build, every object with the fuzzer's coverage and the
# sanitizers (fuzz/CMakeLists.txt).
flags="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_COMPILER=clang -DTLMPU_BUILD_FUZZ=ON -DTLMPU_BUILD_TESTS=OFF \
      -DTLMPU_BUILD_EXAMPLES=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target tlmpu_fuzz
for binary in "$dir"/fuzz/*_fuzz; do
  name=$(basename "$binary" _fuzz)
  seeds=fuzz/corpus/$name
  work=$dir/corpus-$name
  mkdir -p "$work"
  echo "fuzzing $name for ${seconds}s"
  # A fresh working corpus each run keeps the seeds in the tree unchanged;
  # the artifacts of a failure land in the build folder.
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
            -artifact_prefix="$dir/$name-" "$work" "$seeds" 2>&1 | tail -n 3
done
