#!/usr/bin/env bash
# The tool's peak resident memory over a long watch: after 1,000 polls and
# after 1,000,000 (--fast, so the polls take no real time), on each port of
# the built-in machine. Flat memory means the two figures are within a few
# percent. Meant for an optimised build; the long runs take a minute or so.
#   bench/tool_memory.sh build/release/tools/tlmpu/tlmpu [POLLS...]
set -euo pipefail
tool=$1
shift
polls=("$@")
[ ${#polls[@]} -gt 0 ] || polls=(1000 1000000)
for port in USB001 USB002 TLVKNP_OFFICE; do
  for count in "${polls[@]}"; do
    /usr/bin/time -f "$port, $count polls: peak resident %M KB (%e s)" \
      "$tool" --fast watch "$port" --every 100 --count "$count" >/dev/null
  done
done
