#!/usr/bin/env bash
# Worst frame of each menu screen change, windowed, on a virtual X server when
# there is no display. Prints its figures.
#
#   bench/game_screens/run.sh [BUILD_DIR] [--headless] [--screen WxH]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build="$1"; shift; fi
bench="$build/bench/game_screens/game_screens_transition_bench"
[ -x "$bench" ] || { echo "missing $bench: build first (cmake --build $build)" >&2; exit 1; }
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$@"
