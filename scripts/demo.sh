#!/usr/bin/env bash
# Installs what is missing, builds the tlmpu tool and runs a short session on
# its built-in simulated machine (a Windows XP PC with an IVEC printer at
# USB001, a ZUZA printer at USB002 and a network printer at TLVKNP_OFFICE).
# The library's pauses take real time, as on Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=build/demo
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLMPU_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target tlmpu_cli
tlmpu="$dir/tools/tlmpu/tlmpu"

run() {
  echo
  echo "\$ tlmpu $*"
  "$tlmpu" "$@"
}

run ports
run info USB001
run --trace status USB001 INK
run pli USB001
run locks
