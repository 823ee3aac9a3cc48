#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and plays one level headless with the
# installed program, from a working directory that holds no game data: the program must find
# its scene in <prefix>/share/zem-cleaner, not in the source tree it was built from.
# usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null
mkdir "$tmp/elsewhere" "$tmp/data"
cd "$tmp/elsewhere"
"$tmp/prefix/bin/zem-cleaner" --headless --autoplay 1 --data-dir "$tmp/data"
scene="$tmp/prefix/share/zem-cleaner/data/scene.json"
if ! grep -qF "scene $scene" "$tmp/data/zem-cleaner.log"; then
  echo "the installed program did not play its installed scene ($scene):" >&2
  grep -F "scene " "$tmp/data/zem-cleaner.log" >&2 || true
  exit 1
fi
echo "played from $tmp/elsewhere with $scene"
