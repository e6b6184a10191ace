#!/usr/bin/env bash
# Checks the reference documentation against the export list src/tlmpu.def:
# every export is declared in include/tlmpu/tlmpu.h right after a comment
# with @param for each of its parameters and @return, and has a section of
# its own ("### `name`") in docs/API.md. Then runs Doxygen over the header
# with warnings as errors (a @param naming no parameter, a parameter left
# undocumented, a malformed command).
set -euo pipefail
cd "$(dirname "$0")/.."
header=include/tlmpu/tlmpu.h
reference=docs/API.md

# One line per declaration of the header: name, then each parameter name and
# whether the comment just before it documents it, then the same for @return.
declarations=$(awk '
  # The comment block that ends just before a declaration is its reference.
  /^\/\*\*/ { inDoc = 1; doc = "" }
  inDoc { doc = doc " " $0; if ($0 ~ /\*\//) { inDoc = 0; lastDoc = doc }; next }
  /PU_CALL [A-Za-z_0-9]+\(/ { decl = ""; inDecl = 1 }
  inDecl {
    decl = decl " " $0
    if ($0 ~ /;/) {
      inDecl = 0
      match(decl, /PU_CALL [A-Za-z_0-9]+\(/)
      name = substr(decl, RSTART + 8, RLENGTH - 9)
      args = decl
      sub(/^[^(]*\(/, "", args); sub(/\).*$/, "", args)
      line = name
      if (args != "void") {
        n = split(args, parts, ",")
        for (i = 1; i <= n; i++) {
          param = parts[i]; gsub(/[^A-Za-z_0-9]+$/, "", param); sub(/.*[^A-Za-z_0-9]/, "", param)
          line = line " " param "=" (index(lastDoc, "@param " param " ") ? "ok" : "missing")
        }
      }
      line = line " @return=" (index(lastDoc, "@return") ? "ok" : "missing")
      print line
      lastDoc = ""
    }
    next
  }
  NF { lastDoc = "" }
' "$header")

failed=0
while read -r name; do
  [ -z "$name" ] && continue
  entry=$(grep -E "^$name( |$)" <<<"$declarations" || true)
  if [ -z "$entry" ]; then
    echo "$header: no reference comment before the declaration of $name"; failed=1
  elif grep -q "=missing" <<<"$entry"; then
    echo "$header: the comment of $name lacks $(tr ' ' '\n' <<<"$entry" | sed -n 's/=missing$//p' | paste -sd, -)"
    failed=1
  fi
  if ! grep -q "^### \`$name\`" "$reference"; then
    echo "$reference: no section for $name"; failed=1
  fi
done < <(sed -n 's/^    \([A-Za-z_0-9]*\).*/\1/p' src/tlmpu.def)

mkdir -p build/docs
doxygen - >/dev/null <<CONFIG || failed=1
PROJECT_NAME = tlmpu
INPUT = $header
OUTPUT_DIRECTORY = build/docs
GENERATE_HTML = NO
GENERATE_LATEX = NO
GENERATE_XML = YES
HAVE_DOT = NO
QUIET = YES
OPTIMIZE_OUTPUT_FOR_C = YES
WARN_IF_UNDOCUMENTED = YES
WARN_IF_DOC_ERROR = YES
WARN_IF_INCOMPLETE_DOC = YES
# Gives false alarms for documented C functions in this Doxygen; the awk
# check above asks for @return instead.
WARN_NO_PARAMDOC = NO
WARN_AS_ERROR = FAIL_ON_WARNINGS
CONFIG

[ "$failed" -eq 0 ] && echo "docs: every export has its reference comment and its API.md section"
exit "$failed"
