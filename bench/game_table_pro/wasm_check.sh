#!/bin/sh
# Builds the recorded breaks (recorded_shots.cpp) for WebAssembly with
# emscripten (Debian package "emscripten"), runs them under node and compares
# their output with the native build's, bit for bit.
#
#   bench/game_table_pro/wasm_check.sh [build-dir]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
native=$build/bench/game_table_pro/game_table_pro_recorded
command -v em++ >/dev/null || { echo "em++ not found (Debian package emscripten)"; exit 2; }
[ -x "$native" ] || { echo "build $native first (cmake --build $build --target game_table_pro_recorded)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# nlohmann/json alone, without the rest of /usr/include.
mkdir -p "$work/inc" && ln -s /usr/include/nlohmann "$work/inc/nlohmann"
for src in bench/game_table_pro/recorded_shots.cpp game/table/sim/pro/det_math.cpp game/table/sim/pro/roots.cpp \
    game/table/sim/pro/sim.cpp game/table/sim/pro/layout.cpp game/table/sim/pro/pro_rack.cpp \
    game/table/sim/pro/pro_table.cpp game/table/sim/geometry.cpp game/table/sim/rack.cpp \
    game/table/sim/strike.cpp game/table/sim/placement.cpp game/table/sim/rest_watch.cpp \
    game/table/sim/table_setup.cpp; do
  em++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -I"$root" -isystem "$work/inc" \
    -c "$root/$src" -o "$work/$(basename "$src").o"
done
# Linked without the JavaScript optimiser, which the packaged emscripten runs
# on an older node than Debian's.
em++ -O0 "$work"/*.o -o "$work/recorded.js"
"$native" > "$work/native.txt"
(cd "$work" && node --no-experimental-fetch recorded.js > wasm.txt 2>/dev/null || node recorded.js > wasm.txt)
if cmp -s "$work/native.txt" "$work/wasm.txt"; then
  echo "WebAssembly and native agree bit for bit ($(wc -l < "$work/native.txt") lines)"
else
  echo "WebAssembly and native differ:"
  diff "$work/native.txt" "$work/wasm.txt" | head -20
  exit 1
fi
