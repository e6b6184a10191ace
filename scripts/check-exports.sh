#!/usr/bin/env bash
# Checks that a built libtlmpu.so exports exactly the functions of
# src/tlmpu.def: nothing missing, nothing internal let out.
#   bash scripts/check-exports.sh build/dev/src/libtlmpu.so
set -euo pipefail
cd "$(dirname "$0")/.."
library=${1:?usage: check-exports.sh path/to/libtlmpu.so}
expected=$(sed -n 's/^    \([A-Za-z_0-9]*\).*/\1/p' src/tlmpu.def | sort)
# Symbols of the version script's node itself are not functions.
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort)
if [ "$expected" != "$exported" ]; then
  echo "$library does not export exactly the functions of src/tlmpu.def:"
  diff <(echo "$expected") <(echo "$exported") | sed -n 's/^< /  missing: /p; s/^> /  extra:   /p'
  exit 1
fi
echo "exports: $library lists exactly the $(wc -l <<<"$expected") functions of src/tlmpu.def"
