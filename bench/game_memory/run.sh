#!/usr/bin/env bash
# Resident memory of the game binary per state, headless and, when Xvfb is
# there (or a display is), windowed, and of a bare window on the same
# driver (its own cost). Prints its figures.
#
#   bench/game_memory/run.sh [BUILD_DIR] [--frames N] [--laps N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build="$1"; shift; fi
bench="$build/bench/game_memory/game_memory_bench"
[ -x "$bench" ] || { echo "missing $bench: build first (cmake --build $build)" >&2; exit 1; }
bare="$build/bench/game_memory/game_memory_bare_window"
"$bench" "$@"
if [ -n "${DISPLAY:-}" ]; then
  "$bench" --windowed "$@"
  [ -x "$bare" ] && "$bare"
elif command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$bench" --windowed "$@"
  [ -x "$bare" ] && xvfb-run -a -s "-screen 0 1280x800x24" "$bare"
else
  echo "no display and no xvfb-run: windowed figures skipped"
fi
