#!/usr/bin/env bash
# Holds src/ to the layers written in src/layers.txt and keeps the simulated
# Windows out of its sight:
#   - every include between the folders of src/, and every symbol an object
#     of tlmpu_objects uses that an object of another folder defines (read
#     with nm, the exports included), goes from a layer to one below it;
#   - no include directory of a src/ file's compile command shows a header
#     of sim/, and no include line of src/ names one.
#   bash scripts/check-layers.sh [BUILD_DIR]   (-v before it prints the edges)
# BUILD_DIR is a configured and built tree; without one, build/layers is
# configured and only the library's objects are built in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
verbose=0
if [ "${1:-}" = "-v" ]; then verbose=1; shift; fi
build=${1:-}
if [ -z "$build" ]; then
  build=$root/build/layers
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTLMPU_BUILD_TESTS=OFF \
        -DTLMPU_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-4}" --target tlmpu_objects >/dev/null
fi
build=$(cd "$build" && pwd)
objects=$build/src/tlmpu_objects.list
commands=$build/compile_commands.json
for needed in "$objects" "$commands"; do
  [ -f "$needed" ] || { echo "layers: $needed is missing (configure $build again)"; exit 2; }
done

# Layer rank of each folder, from the one place the order is written.
declare -A rank
n=0
while read -r line; do
  line=${line%%#*}
  [ -z "${line// /}" ] && continue
  n=$((n + 1))
  for folder in $line; do rank[$folder]=$n; done
done <"$root/src/layers.txt"
for folder in "$root"/src/*/; do
  folder=$(basename "$folder")
  [ -n "${rank[$folder]:-}" ] || { echo "layers: src/$folder/ has no line in src/layers.txt"; exit 1; }
done

failed=0
edges=""
# Takes "from to what" lines; an edge that does not go down fails.
check_edges() {
  while read -r from to what; do
    [ "$from" = "$to" ] && continue
    edges+="$from -> $to  $what"$'\n'
    if [ "${rank[$from]}" -le "${rank[$to]}" ]; then
      echo "layers: $from may not use $to: $what"
      failed=1
    fi
  done
}

# ---- includes between the folders of src/
cd "$root/src"
check_edges < <(
  for file in */*.h */*.cpp; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_0-9]*\/[a-z_0-9.]*\)".*/\1/p' "$file" |
      while read -r included; do
        [ -e "$included" ] || continue  # the public header lives outside src/
        echo "${file%%/*} ${included%%/*} $file includes $included"
      done
  done)

# ---- symbols between the objects of tlmpu_objects, by the folder of their source
folder_of() {  # an object path .../tlmpu_objects.dir/<folder>/<file>.cpp.o
  local rest=${1#*/tlmpu_objects.dir/}
  rest=${rest#./}
  echo "${rest%%/*}"
}
while read -r object; do
  [ -z "$object" ] || [ -f "$object" ] || { echo "layers: $object is not built"; exit 2; }
done < <(tr ';' '\n' <"$objects")
symbols=$(
  tr ';' '\n' <"$objects" | while read -r object; do
    [ -n "$object" ] || continue
    folder=$(folder_of "$object")
    # Strong definitions only: inline and template code is defined weakly in
    # every object that uses it, and its folder is seen by the includes.
    nm -P "$object" | awk -v f="$folder" -v o="${object##*/}" \
      '$2 == "U" { print "U", f, o, $1 } $2 ~ /^[TDBRGSC]$/ { print "D", f, o, $1 }'
  done)
check_edges < <(
  awk '$1 == "D" { owner[$4] = $2; file[$4] = $3; next }
       $1 == "U" && ($4 in owner) { print $2, owner[$4], $3 " uses " $4 " of " file[$4] }' \
      <<<"$(grep '^D' <<<"$symbols"; grep '^U' <<<"$symbols")" |
    while read -r from to rest; do echo "$from $to $(c++filt <<<"$rest")"; done)

# ---- sim/ out of sight
sim=$root/sim
dirs=$(awk -v file="\"file\": \"$root/src/" '
    /^ *"command":/ { command = $0 }
    index($0, file) { print command }' "$commands" |
  grep -o -- ' -\(I\|isystem \|iquote \|idirafter \)[^ "]*' | sed 's/^ -[a-z]* \{0,1\}I\{0,1\}//' | sort -u)
for dir in $dirs; do
  real=$(realpath -m "$dir")
  case "$sim/" in "$real"/*)
    echo "layers: src/ compiles with $dir on its include path, which holds sim/"; failed=1; continue ;;
  esac
  seen=$(find -L "$real" -name '*.h' -exec realpath {} + 2>/dev/null | grep -m1 "^$sim/" || true)
  if [ -n "$seen" ]; then
    echo "layers: src/ compiles with $dir on its include path, which shows $seen"
    failed=1
  fi
done
while IFS=: read -r file line included; do
  found=""
  for candidate in "$root/src/$(dirname "$file")/$included" "$root/src/$included" \
                   "$root/include/$included"; do
    if [ -e "$candidate" ]; then found=$(realpath "$candidate"); break; fi
  done
  # A header found by a path into sim/, or one found nowhere else that sim/ has.
  if [[ $found == "$sim"/* ]] ||
     { [ -z "$found" ] && [ -n "$(cd "$sim" && find . -path "*/$included" | head -1)" ]; }; then
    echo "layers: src/$file:$line includes \"$included\", a header of sim/"
    failed=1
  fi
done < <(cd "$root/src" && grep -rno '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' . |
           sed 's/^\.\///; s/^\([^:]*:[0-9]*\):[^"]*"\([^"]*\)"$/\1:\2/')

if [ "$verbose" -eq 1 ]; then sort -u <<<"$edges"; fi
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "layers: src/ keeps the order of src/layers.txt, by includes and by symbols, and sees no sim/ header"
