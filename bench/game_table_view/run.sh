#!/usr/bin/env bash
# Both table scene figures: the headless update and a 1136x640 window frame
# (on a virtual X server when there is no display).
#   bench/game_table_view/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/game_table_view/game_table_view_bench"
[ -x "$bench" ] || { echo "missing $bench: build first" >&2; exit 1; }
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
SDL_VIDEODRIVER=dummy "$bench" headless
if [ -n "${DISPLAY:-}" ]; then
  "$bench" window
else
  xvfb-run -a -s "-screen 0 1136x640x24" "$bench" window
fi
