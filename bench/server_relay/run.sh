#!/usr/bin/env bash
# Relay benchmark: throughput and latency with 1,000 pairs exchanging on
# loopback, side by side with Redis PUBLISH/SUBSCRIBE on the same load, and
# memory per idle connection at 10,000 connections. Prints its figures.
#
#   bench/server_relay/run.sh [BUILD_DIR]
#
# Env: PAIRS (1000), SECONDS_EACH (10), WINDOW (4), RATE (20 per client per
# second for the fixed-rate run), RELAY_THREADS (4), LOADGEN_THREADS (4),
# IDLE_CONNS (10000); ONLY=transports runs just the TCP against WebSocket
# comparison. Every run is bounded and the servers are stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
relay_bin="$build/server/pool-relay"
loadgen="$build/bench/server_relay/relay_loadgen"
PAIRS="${PAIRS:-1000}" SECONDS_EACH="${SECONDS_EACH:-10}" WINDOW="${WINDOW:-4}" RATE="${RATE:-20}"
RELAY_THREADS="${RELAY_THREADS:-4}" LOADGEN_THREADS="${LOADGEN_THREADS:-4}" IDLE_CONNS="${IDLE_CONNS:-10000}"

for f in "$relay_bin" "$loadgen"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
if [ "${ONLY:-}" != transports ] && ! command -v redis-server >/dev/null 2>&1; then
  # Redis is the reference, needed by this benchmark only.
  echo "installing redis-server for the comparison" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends redis-server >/dev/null
fi

# 10,000 clients plus the servers' own descriptors.
ulimit -n "$(ulimit -Hn)"
if [ "$(ulimit -n)" -lt $((IDLE_CONNS + 100)) ]; then
  echo "open-file limit $(ulimit -n) is below $((IDLE_CONNS + 100)); lower IDLE_CONNS" >&2
  exit 1
fi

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

start_relay() {  # $1 = threads; sets server_pid and port
  # Each load client publishes far faster than a player: no command allowance.
  printf '{"listen":"127.0.0.1:0","threads":%s,"serverSecret":"bench","logLevel":"warn","commandsPerSecond":0}\n' \
    "$1" >"$work/relay.json"
  "$relay_bin" --config "$work/relay.json" >"$work/relay.out" 2>"$work/relay.err" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening' "$work/relay.out" 2>/dev/null && break
    sleep 0.05
  done
  port="$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$work/relay.out")"
  [ -n "$port" ] || { echo "relay did not start" >&2; cat "$work/relay.err" >&2; exit 1; }
}

start_redis() {  # sets server_pid and port
  port="$("$loadgen" free-port)"
  redis-server --port "$port" --bind 127.0.0.1 --save '' --appendonly no --maxclients $((IDLE_CONNS + 1000)) \
    --daemonize no --logfile "$work/redis.log" &
  server_pid=$!
  for _ in $(seq 100); do
    redis-cli -p "$port" ping >/dev/null 2>&1 && return
    sleep 0.05
  done
  echo "redis did not start" >&2
  exit 1
}

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

load() {  # $1 = label, rest = loadgen arguments; the figures also stay in $last
  local label="$1"
  shift
  last="$("$loadgen" pairs --port "$port" --pairs "$PAIRS" --seconds "$SECONDS_EACH" --warmup 2 \
    --threads "$LOADGEN_THREADS" "$@")"
  printf '%-22s %s\n' "$label" "$last"
}

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"; }

# The browser build's transport against line clients on the same relay and
# load: each line its own WebSocket text frame, each way.
transports() {
  start_relay "$RELAY_THREADS"
  local mode tcp ws
  for mode in "--window $WINDOW" "--rate $RATE"; do
    # shellcheck disable=SC2086
    load "tcp($RELAY_THREADS loops)" --proto relay $mode
    tcp="$last"
    # shellcheck disable=SC2086
    load "websocket($RELAY_THREADS loops)" --proto websocket $mode
    ws="$last"
    awk -v a="$(field msgs_per_s "$ws")" -v b="$(field msgs_per_s "$tcp")" -v c="$(field p99_us "$ws")" \
      -v d="$(field p99_us "$tcp")" -v m="$mode" \
      'BEGIN { printf "websocket/tcp %-12s throughput %.2f  p99 %.2f\n", m, a / b, c / d }'
  done
  stop_server
}

idle_memory() {  # $1 = label, $2 = proto
  local before after
  before="$(rss_kib "$server_pid")"
  mkfifo "$work/hold"
  "$loadgen" idle --proto "$2" --port "$port" --conns "$IDLE_CONNS" <"$work/hold" >"$work/idle.out" &
  local gen=$!
  exec 9>"$work/hold"
  for _ in $(seq 600); do
    grep -q '^ready' "$work/idle.out" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  after="$(rss_kib "$server_pid")"
  exec 9>&-
  wait "$gen" || true
  rm -f "$work/hold"
  printf '%-22s connections=%s rss_before_kib=%s rss_after_kib=%s bytes_per_idle_connection=%s (%s)\n' \
    "$1" "$IDLE_CONNS" "$before" "$after" $(((after - before) * 1024 / IDLE_CONNS)) "$(cat "$work/idle.out")"
}

echo "# relay benchmark: $PAIRS pairs, ${SECONDS_EACH}s per run, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# closed loop: each client keeps $WINDOW messages in flight; fixed rate: $RATE messages/s per client"
echo "# Redis: each client uses a subscriber and a publisher connection (a subscribed Redis connection cannot PUBLISH)"

if [ "${ONLY:-}" = transports ]; then
  transports
  exit 0
fi

start_relay "$RELAY_THREADS"
load "relay($RELAY_THREADS loops)" --proto relay --window "$WINDOW"
load "relay($RELAY_THREADS loops)" --proto relay --rate "$RATE"
stop_server

start_relay 1
load "relay(1 loop)" --proto relay --window "$WINDOW"
load "relay(1 loop)" --proto relay --rate "$RATE"
stop_server

transports

start_redis
load "redis $(redis-server --version | sed 's/.*v=\([^ ]*\).*/\1/')" --proto redis --window "$WINDOW"
load "redis" --proto redis --rate "$RATE"
stop_server

start_relay "$RELAY_THREADS"
idle_memory "relay idle" relay
stop_server

start_redis
idle_memory "redis idle" redis
stop_server
