#!/usr/bin/env bash
# One connection's subscribe burst against everybody else's round trip:
# 64 honest clients publish 20 times a second each and time their echoes while
# one connection sends 100,000 subscribes (then 100,000 name claims). Prints
# one line per run: first with the relay's default limits, then with the limits
# lifted, which leaves only the cost of the bookkeeping itself.
#
#   bench/server_relay/burst.sh [BUILD_DIR] [RELAY_BINARY]
#
# RELAY_BINARY runs another build of pool-relay (an older one, to compare).
# Env: RELAY_THREADS (4), HONEST (64), RATE (20), COUNT (100000).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
relay_bin="${2:-$build/server/pool-relay}"
burst="$build/bench/server_relay/relay_burst"
RELAY_THREADS="${RELAY_THREADS:-4}" HONEST="${HONEST:-64}" RATE="${RATE:-20}" COUNT="${COUNT:-100000}"
for f in "$relay_bin" "$burst"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT

start_relay() {  # $1 = extra JSON members; sets server_pid and port
  printf '{"listen":"127.0.0.1:0","threads":%s,"serverSecret":"bench","logLevel":"warn"%s}\n' \
    "$RELAY_THREADS" "$1" >"$work/relay.json"
  "$relay_bin" --config "$work/relay.json" >"$work/relay.out" 2>"$work/relay.err" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening' "$work/relay.out" 2>/dev/null && break
    sleep 0.05
  done
  port="$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$work/relay.out")"
  [ -n "$port" ] || { echo "relay did not start" >&2; cat "$work/relay.err" >&2; exit 1; }
}

run() {  # $1 = label, $2 = extra JSON members, $3 = kind
  start_relay "$2"
  local out
  out="$("$burst" --port "$port" --honest "$HONEST" --rate "$RATE" --count "$COUNT" --kind "$3" || true)"
  printf '%-16s %s log_lines=%s log_bytes=%s\n' "$1" "$out" "$(wc -l <"$work/relay.err")" "$(wc -c <"$work/relay.err")"
  stop_server
}

lifted=',"maxSubscriptionsPerConnection":0,"maxNamesPerConnection":0,"commandsPerSecond":0'
echo "# relay burst: $COUNT commands on one connection, $HONEST honest clients at $RATE/s, $RELAY_THREADS loops,"
echo "# $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), binary $relay_bin"
run "defaults"        ""        sub
run "defaults"        ""        name
run "limits lifted"   "$lifted" sub
run "limits lifted"   "$lifted" name
