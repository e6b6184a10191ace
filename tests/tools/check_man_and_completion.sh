#!/usr/bin/env bash
# The manual page and the bash completion against the tool itself: the page
# renders with man without a warning, and both name every command and every
# option the tool's --help lists, so that neither falls behind the tool.
#   check_man_and_completion.sh TLMPU MANPAGE COMPLETION
set -euo pipefail
tool=$1 manpage=$2 completion=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The lines of one section of a --help text ("Options:", "Subcommands:").
section() {
  awk -v name="$2" '$0 == name { on = 1; next } on && /^[^ ]/ { on = 0 } on' <<<"$1"
}
# The option names of a --help text: "-h,--help ..." gives -h and --help.
options_of() {
  section "$1" "Options:" | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n'
}

top_help=$("$tool" --help)
commands=$(section "$top_help" "Subcommands:" | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')
common=$(options_of "$top_help")
[ -n "$commands" ] || fail "no commands found in tlmpu --help"
[ -n "$common" ] || fail "no options found in tlmpu --help"

# ---- the manual page
rendered=$(LC_ALL=C MANWIDTH=100 man --warnings -E ascii -l "$manpage" 2>"${TMPDIR:-/tmp}/man-warnings.$$" | col -bx) ||
  fail "man cannot render $manpage"
if [ -s "${TMPDIR:-/tmp}/man-warnings.$$" ]; then
  fail "man warns about $manpage: $(cat "${TMPDIR:-/tmp}/man-warnings.$$")"
fi
rm -f "${TMPDIR:-/tmp}/man-warnings.$$"
grep -q "^NAME" <<<"$rendered" || fail "the rendered page has no NAME section"
names_word() { grep -qE -- "(^|[^-a-z])$1([^-a-z]|\$)" <<<"$rendered"; }
for command in $commands; do
  names_word "$command" || fail "the manual page does not name the command $command"
done
for option in $common; do
  names_word "$option" || fail "the manual page does not name the option $option"
done

# ---- the completion: what it offers after the words given
complete_words() {
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _tlmpu
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
offered=$(complete_words tlmpu "")
for command in $commands; do
  grep -qx -- "$command" <<<"$offered" || fail "completion does not offer the command $command"
done
offered=$(complete_words tlmpu -)
for option in $common; do
  grep -qx -- "$option" <<<"$offered" || fail "completion does not offer $option before a command"
done

for command in $commands; do
  help=$("$tool" "$command" --help)
  own=$(options_of "$help")
  offered=$(complete_words tlmpu "$command" -)
  for option in $own $common; do
    grep -qx -- "$option" <<<"$offered" || fail "completion does not offer $option after $command"
  done
  # The command's own options are in the manual page too.
  for option in $own; do
    names_word "$option" || fail "the manual page does not name $option of $command"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures problem(s)" >&2
  exit 1
fi
echo "manual page and completion cover $(wc -w <<<"$commands") commands and their options"
