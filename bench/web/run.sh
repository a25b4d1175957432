#!/usr/bin/env bash
# Builds the browser version (timed) and prints its figures, then the
# relay's WebSocket against TCP figures:
#   bench/web/run.sh [NATIVE_BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
native="${1:-$root/build}"
start=$(date +%s)
"$root/scripts/web/build.sh" >/dev/null
echo "web build (deps cached, incremental): $(( $(date +%s) - start )) s"
cmake --build "$native" --target pool pool-servers pool-relay relay_loadgen >/dev/null
WEB_BUILD_DIR="${WEB_BUILD_DIR:-$root/build-web}/game" /usr/bin/python3 "$root/bench/web/web_bench.py" \
  "${WEB_BUILD_DIR:-$root/build-web}/game" "$native"
# The relay's WebSocket transport against its TCP one on the relay's own load generator.
ONLY=transports "$root/bench/server_relay/run.sh" "$native"
