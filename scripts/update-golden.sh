#!/usr/bin/env bash
# Rewrites the digest line of every golden digest file (tests/data/input/*.digest) with what
# its command prints now, after building the plain game. Run it only when the game state is
# meant to change (a change of the game, its content or the script), and commit the new
# digest with that change: the golden test exists to catch changes nobody meant.
#
# A golden file holds "scene: NAME", "command: ..." and "digest: HEX" lines (and # comments).
# In the command, LEVEL stands for the scene's build index (read from assets/build.json) and
# DATA for a fresh, empty data folder; it runs from the repository's root.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target barnhold >/dev/null

build_index() {
  local name=$1 i=0 scene
  for scene in $(sed -e 's/.*\[//' -e 's/\].*//' -e 's/[",]/ /g' assets/build.json); do
    [ "$scene" = "$name" ] && { echo "$i"; return 0; }
    i=$((i + 1))
  done
  echo "update-golden: the build list has no scene \"$name\"" >&2
  return 1
}

for file in tests/data/input/*.digest; do
  scene=$(sed -n 's/^scene: //p' "$file")
  command=$(sed -n 's/^command: //p' "$file")
  level=$(build_index "$scene")
  data=$(mktemp -d)
  words=${command//LEVEL/$level}
  words=${words//DATA/$data}
  # shellcheck disable=SC2086 # the command is words on purpose
  out=$($words || true)
  rm -rf "$data"
  digest=$(printf '%s\n' "$out" | sed -n 's/^Digest: //p' | tail -1)
  [ -n "$digest" ] || { echo "update-golden: $file: the command printed no digest" >&2; exit 1; }
  old=$(sed -n 's/^digest: //p' "$file")
  sed -i "s/^digest: .*/digest: $digest/" "$file"
  echo "$file: $old -> $digest"
done
