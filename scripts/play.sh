#!/usr/bin/env bash
# Installs what is missing, builds, starts the local servers in the background
# and runs the game in a window. The servers stop when the game exits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if [ -x "$build/server/pool-servers" ]; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/pool-server"
  mkdir -p "$data"
  "$build/server/pool-servers" --data-dir "$data" >"$data/servers.log" 2>&1 &
  pids+=($!)
fi

if [ -x "$build/game/pool" ]; then
  "$build/game/pool" "$@"
else
  "$build/engine/engine-demo" "$@"
fi
