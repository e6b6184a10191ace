#!/usr/bin/env bash
# cmake --install puts the tool with its manual page, its bash completion,
# the documents and the example machines in place, and the installed tool's
# help and machine-file errors point to those installed files.
#   check_install.sh CMAKE BUILD_DIR CHECK_MAN_AND_COMPLETION
set -euo pipefail
cmake=$1 build=$2 check_man_and_completion=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tlmpu-install-check-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
# The installed tool's named objects stay in the throw-away tree.
export TLMPU_SIM_OBJECTS=$prefix/objects
tool=$prefix/bin/tlmpu
docs=$prefix/share/doc/tlmpu
machines=$prefix/share/tlmpu/machines
for file in "$tool" "$prefix/share/man/man1/tlmpu.1" "$prefix/share/bash-completion/completions/tlmpu" \
  "$docs/README.md" "$docs/TOOL.md" "$docs/MACHINE_FILES.md" "$machines/xp-office.json"; do
  [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done

# The help and the errors name the installed files, and those exist.
help=$("$tool" --help)
grep -qF "$docs/TOOL.md" <<<"$help" || fail "--help does not point to $docs/TOOL.md"
grep -qF "$docs/MACHINE_FILES.md" <<<"$help" || fail "--help does not point to $docs/MACHINE_FILES.md"
status=0
error=$("$tool" --machine "$prefix/no-such-machine.json" locks 2>&1) || status=$?
[ "$status" -eq 3 ] || fail "a missing machine file gives exit $status, not 3"
grep -qF "$docs/MACHINE_FILES.md describes machine files; $machines/ has some" <<<"$error" ||
  fail "a machine-file error does not point to the installed files: $error"
# Each installed example is a machine the installed tool runs on.
for machine in "$machines"/*.json; do
  "$tool" --machine "$machine" locks >/dev/null || fail "the installed $machine does not load"
done

bash "$check_man_and_completion" "$tool" "$prefix/share/man/man1/tlmpu.1" \
  "$prefix/share/bash-completion/completions/tlmpu" >/dev/null || fail "installed manual page or completion"

if [ "$failures" -gt 0 ]; then
  echo "$failures problem(s)" >&2
  exit 1
fi
echo "installed: the tool, its manual page and completion, the documents and $(ls "$machines" | wc -l) machines"
