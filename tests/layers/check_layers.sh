#!/bin/sh
# Checks every #include "folder/..." and #include <folder/...> of our own
# folders under a source folder against the layer order written in LAYERS.md
# (a folder may stand there in rooms, "platform/links", each a layer):
# prints FILE:LINE and why for each include that points up or sideways, and
# fails when there is one. An include in angle brackets of a folder that is
# neither in the order nor under the source folder is a system header.
# Usage: check_layers.sh SOURCE_FOLDER [LAYERS_FILE]
set -eu
src=${1:?usage: check_layers.sh SOURCE_FOLDER [LAYERS_FILE]}
layers=${2:-$src/LAYERS.md}
if [ ! -f "$layers" ]; then
  echo "check_layers: no layer order in $layers" >&2
  exit 2
fi
layers=$(cd "$(dirname "$layers")" && pwd)/$(basename "$layers")
cd "$src"
files=$(find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sed 's|^\./||' | sort)
if [ -z "$files" ]; then
  echo "check_layers: no source files under $src" >&2
  exit 2
fi
# The folders directly under the source folder, for includes in angle brackets.
folders=$(find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | tr '\n' ' ')
# shellcheck disable=SC2086
awk -v layers="$layers" -v folders="$folders" '
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  BEGIN {
    inBlock = 0; rank = 0
    while ((getline line < layers) > 0) {
      if (line ~ /^```layers/) { inBlock = 1; continue }
      if (inBlock && line ~ /^```/) break
      if (!inBlock || trim(line) == "") continue
      if (index(line, "->") > 0) {
        split(line, sides, "->")
        name = trim(sides[1]); apart[name] = 1; known[name] = 1
        n = split(trim(sides[2]), used, /[ \t]+/)
        for (i = 1; i <= n; ++i) allowed[name, used[i]] = 1
        continue
      }
      ++rank
      n = split(line, peers, "|")
      for (i = 1; i <= n; ++i) { name = trim(peers[i]); order[name] = rank; known[name] = 1 }
    }
    close(layers)
    for (name in known) if (index(name, "/") > 0) roomed[topOf(name)] = 1
    if (rank == 0) { print "check_layers: no ```layers block in " layers > "/dev/stderr"; failed = 2; exit }
    n = split(folders, present, /[ \t]+/)
    for (i = 1; i <= n; ++i) if (present[i] != "") own[present[i]] = 1
  }
  function topOf(path) { return index(path, "/") > 0 ? substr(path, 1, index(path, "/") - 1) : path }
  # The layer of a path: its folder, or the room of a folder that the order
  # names in rooms ("platform/links"). Under such a folder, a subfolder that
  # the order does not name is a room of its own, not in the order.
  function folderOf(path,    top, rest) {
    top = topOf(path)
    if (!(top in roomed)) return top
    rest = substr(path, length(top) + 2)
    if (index(rest, "/") == 0) return top
    return top "/" topOf(rest)
  }
  function fault(why) { print FILENAME ":" FNR ": " why; failed = 1 }
  /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    target = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", target)
    angle = substr(target, 1, 1) == "<"
    target = substr(target, 2)
    sub(angle ? ">.*" : "\".*", "", target)
    if (index(target, "/") == 0) next
    to = folderOf(target)
    if (angle && !(topOf(target) in known) && !(topOf(target) in own)) next
    from = folderOf(FILENAME)
    if (to == from) next
    if (!(from in known)) { fault("folder " from " is not in the layer order"); next }
    if (!(to in known)) { fault("includes " target ": folder " to " is not in the layer order"); next }
    if (from in apart) {
      if (!((from, to) in allowed) && !((from, topOf(to)) in allowed)) fault("includes " target ": " from " may include only what its line names")
      next
    }
    if (to in apart) { fault("includes " target ": " to " stands apart from the order"); next }
    if (order[to] > order[from]) fault("includes " target ": " to " is above " from)
    else if (order[to] == order[from]) fault("includes " target ": " to " and " from " are peers")
  }
  END { exit failed }
' $files
