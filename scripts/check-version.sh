#!/usr/bin/env bash
# Checks that the version is written in one place only, project(VERSION) in
# the top CMakeLists.txt: no other file of the sources spells it out, in the
# dotted form, as "major, minor" or as the module version (major * 256 +
# minor). The tests are left out, as they assert the values the library
# must report independently of how the build derives them, and so are the
# documents (Markdown), which may state those values for their readers.
#   bash scripts/check-version.sh
set -euo pipefail
cd "$(dirname "$0")/.."
project_line=$(grep -E '^project\(tlmpu VERSION [0-9.]+' CMakeLists.txt) || {
  echo "version: no project(tlmpu VERSION ...) in CMakeLists.txt"
  exit 1
}
version=$(sed -E 's/^project\(tlmpu VERSION ([0-9.]+).*/\1/' <<<"$project_line")
IFS=. read -r major minor _ <<<"$version"
minor=${minor:-0}
module=$((major * 256 + minor))
pattern="(^|[^0-9.])($major\\.$minor|$major, ?$minor)([^0-9]|\$)|(^|[^0-9])$module([^0-9]|\$)"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  found=$(git grep -nIE "$pattern" -- . ':!tests/' ':!CMakeLists.txt' ':!*.md' || true)
else
  found=$(grep -rnIE --exclude-dir=.git --exclude-dir='build*' --exclude-dir=tests --exclude='*.md' "$pattern" . \
    | grep -v '^\./CMakeLists\.txt:' || true)
fi
if [ -n "$found" ]; then
  echo "version: $version is written outside project(VERSION); derive it instead:"
  echo "$found"
  exit 1
fi
echo "version: $version (module version $module) is written in CMakeLists.txt alone"
