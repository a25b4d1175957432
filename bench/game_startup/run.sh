#!/usr/bin/env bash
# Cold start of the game to the first drawn frame of the menu, windowed, on a
# virtual X server when there is no display. Prints its figures.
#
#   bench/game_startup/run.sh [BUILD_DIR] [--runs N] [--screen WxH]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build="$1"; shift; fi
bench="$build/bench/game_startup/game_startup_bench"
[ -x "$bench" ] || { echo "missing $bench: build first (cmake --build $build)" >&2; exit 1; }
# No sound device is wanted for a start-up figure.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$@"
