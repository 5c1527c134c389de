#!/usr/bin/env bash
# A light run of the command-line tools of one build: a sample data file, its source image and
# one move, each checked for its exit code and a non-empty output.
set -euo pipefail
build=${1:-build}
scene="$build/tools/morrow-scene/morrow-scene"
warp="$build/tools/morrow-warp/morrow-warp"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$warp" --help >/dev/null
"$scene" --help >/dev/null
"$scene" --preset room -o "$out/room.txt"
"$warp" "$out/room.txt" --source -o "$out/source.bmp" >/dev/null
"$warp" "$out/room.txt" --free 0 3 0 0.9 2.3 -3.1 -o "$out/free.png" >/dev/null
for f in source.bmp free.png; do
  [ -s "$out/$f" ] || { echo "smoke-tools: $build wrote no $f" >&2; exit 1; }
done
echo "smoke-tools: $build: morrow-scene and morrow-warp ran"
