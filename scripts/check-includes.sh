#!/usr/bin/env bash
# Checks that the folders of src/ include each other without a circle. The
# top of frame/ (the dispatch hub, handle lifetime, the locked open sequences
# and the exports) stands above the subsystems and counts as a layer of its
# own, "frame-top"; the rest of frame/ is the base every subsystem stands on.
#   bash scripts/check-includes.sh        (prints the folder graph with -v)
set -euo pipefail
cd "$(dirname "$0")/../src"
top='^frame/(transport_dispatch|locked_open|handle_lifetime|[a-z_]*_exports)\.'

layer() {
  if [[ $1 =~ $top ]]; then echo frame-top; else echo "${1%%/*}"; fi
}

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
echo "includes: no circle among the folders of src/ (frame-top above the subsystems)"
