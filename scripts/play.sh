#!/usr/bin/env bash
# Installs what is missing, builds, starts the local servers in the background
# and runs the game in a window. The servers stop when the game exits.
# Arguments go to the game (for example --headless --script FILE).
#   ./scripts/play.sh --web   builds the browser version instead, serves it
#                             from the local game server and prints its address.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"

if [ "${1:-}" = "--web" ]; then
  page="$("$root/scripts/web/build.sh" | tail -n 1)"
  data="${XDG_DATA_HOME:-$HOME/.local/share}/pool-server"
  mkdir -p "$data"
  echo "play: open http://127.0.0.1:8080/play/ in a browser (Ctrl-C stops the servers)"
  exec "$build/server/pool-servers" --data-dir "$data" --web-root "$(dirname "$page")"
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/pool-server"
mkdir -p "$data"
"$build/server/pool-servers" --data-dir "$data" >"$data/servers.log" 2>&1 &
servers=$!
trap 'kill "$servers" 2>/dev/null || true; wait "$servers" 2>/dev/null || true' EXIT INT TERM

# The game probes the game server at start-up: give both servers a moment to bind.
for _ in $(seq 50); do
  [ "$(grep -c '^listening' "$data/servers.log" 2>/dev/null || true)" -ge 2 ] && break
  kill -0 "$servers" 2>/dev/null || { echo "play: the local servers did not start, see $data/servers.log" >&2; break; }
  sleep 0.1
done

"$build/game/pool" "$@"
