#!/usr/bin/env bash
# Checks that the folders of src/ include each other without a circle.
#   bash scripts/check-includes.sh        (prints the folder graph with -v)
set -euo pipefail
cd "$(dirname "$0")/../src"
layer() { echo "${1%%/*}"; }

edges=$(
  for file in */*.h */*.cpp; do
    from=$(layer "$file")
    sed -n 's/^#include "\([a-z_0-9]*\/[a-z_0-9.]*\)".*/\1/p' "$file" | while read -r included; do
      if [ ! -e "$included" ]; then continue; fi  # the public header lives outside src/
      to=$(layer "$included")
      if [ "$from" != "$to" ]; then echo "$from $to"; fi
    done
  done | sort -u
)
if [ "${1:-}" = "-v" ]; then echo "$edges"; fi
if ! tsort <<<"$edges" >/dev/null 2>/tmp/tlmpu-includes.$$; then
  echo "src/ folders include each other in a circle:"
  cat /tmp/tlmpu-includes.$$
  rm -f /tmp/tlmpu-includes.$$
  exit 1
fi
rm -f /tmp/tlmpu-includes.$$
echo "includes: no circle among the folders of src/"
