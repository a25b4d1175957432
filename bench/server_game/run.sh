#!/usr/bin/env bash
# Game server throughput and latency on loopback, beside nginx serving a
# static "ok" as the ceiling of this machine. Prints a table; stops by itself.
#   bench/server_game/run.sh [SECONDS_PER_RUN]   (default 8)
# Environment: BUILD_DIR (default build/), THREADS (server loops, default 8),
# WRK_THREADS (default 4), CONNECTIONS (default 128), WRITES_ONLY=1 (only the
# write rows: battle.php at 1, 64 and 512 connections, sex.php at 1 and 64,
# and the cheapest read at 64 beside them), TIMELINE=0 (no timeline run).
# After the table, unless TIMELINE=0: battle.php at 64 connections once more
# on a server of its own that logs where its writes' time went
# (POOL_WRITE_TIMELINE): the wait in the queue, the group's lock, writes,
# commit and hand-over of the answers, and the time the writer spent off the
# processor (this machine's load), each as p50/p90/p99/max (mean) in
# microseconds, and the log restarts that held the writes off.
# Rows: saturation runs (as many requests as the server takes), "@25k" runs
# paced at about 25,000 requests/s (latency at the target rate), "x1000" runs
# with 1,000 keep-alive connections.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
secs="${1:-8}"
threads="${THREADS:-8}"
wrk_threads="${WRK_THREADS:-4}"
conns="${CONNECTIONS:-128}"
server_bin="$build/server/pool-game-server"

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }
[ -x "$server_bin" ] || { echo "build first: $server_bin missing"; exit 1; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Waits for a line "listening ADDR:PORT" in FILE and prints PORT.
wait_listening() {
  for _ in $(seq 100); do
    if grep -q '^listening ' "$1" 2>/dev/null; then sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$1" | head -1; return; fi
    sleep 0.05
  done
  echo "server did not start:" >&2; cat "$1" >&2; exit 1
}

# run_wrk NAME URL [LUA [CONNECTIONS]]
results=()
run_wrk() {
  local name="$1" url="$2" lua="${3:-$here/report.lua}" c="${4:-$conns}"
  local out
  # wrk runs in this folder so that the scripts' dofile("report.lua") finds it.
  local t="$wrk_threads"
  [ "$c" -lt "$t" ] && t="$c"
  out="$(cd "$here" && timeout $((secs + 30)) wrk -t"$t" -c"$c" -d"${secs}s" --timeout 2s \
        -s "$lua" "$url" 2>&1)"
  local line
  line="$(grep '^RESULT' <<<"$out" || true)"
  [ -n "$line" ] || { echo "wrk failed for $name:"; echo "$out"; exit 1; }
  results+=("$name|$line")
}

# --- the game server ---------------------------------------------------------
cat >"$tmp/game.json" <<JSON
{ "listen": "127.0.0.1:0", "threads": $threads, "relay": "127.0.0.1:0",
  "limits": { "idleTimeoutMs": 60000 } }
JSON
"$server_bin" --config "$tmp/game.json" --data-dir "$tmp/data" >"$tmp/game.out" 2>"$tmp/game.err" &
pids+=($!)
game_port="$(wait_listening "$tmp/game.out")"
base="http://127.0.0.1:$game_port"
curl -fsS "$base/api/reg.php?device_id=bench0&plat=android" >/dev/null
curl -fsS "$base/api/account.php?device_id=bench0&uid=Bench" >/dev/null
curl -fsS "$base/api/sex.php?device_id=bench0&sex=male" >/dev/null


# --- writes at 1, 64 and 512 connections ----------------------------------
for c in 1 64 512; do
  run_wrk "battle.php x$c" "$base/" "$here/battle.lua" "$c"
done
for c in 1 64; do
  run_wrk "sex.php x$c" "$base/api/sex.php?device_id=bench0&sex=male" "$here/report.lua" "$c"
done
# The cheapest read at the same 64 connections: what this machine's load
# leaves for any request, beside which the write rows are to be read.
run_wrk "online_num.php x64" "$base/api/online_num.php?device_id=bench0" "$here/report.lua" 64

# --- nginx, the ceiling ------------------------------------------------------
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
if [ -n "${WRITES_ONLY:-}" ]; then
  :
elif [ -x "$nginx_bin" ]; then
  nginx_port="$(free_port)"
  mkdir -p "$tmp/nginx"
  cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes $threads;
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { default_type text/plain; return 200 "ok"; }
  }
}
CONF
  "$nginx_bin" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" 2>"$tmp/nginx/stderr" &
  pids+=($!)
  for _ in $(seq 100); do curl -fsS "http://127.0.0.1:$nginx_port/" >/dev/null 2>&1 && break; sleep 0.05; done
  run_wrk 'nginx static "ok"' "http://127.0.0.1:$nginx_port/"
  run_wrk 'nginx "ok" x1000' "http://127.0.0.1:$nginx_port/" "$here/report.lua" 1000
  run_wrk 'nginx "ok" @25k' "http://127.0.0.1:$nginx_port/" "$here/paced.lua" 120
else
  echo "nginx is not installed: no ceiling figure (apt-get install nginx-light)"
fi

if [ -z "${WRITES_ONLY:-}" ]; then
run_wrk "online_num.php" "$base/api/online_num.php?device_id=bench0"
run_wrk "get_info.php" "$base/api/get_info.php?device_id=bench0"
run_wrk "battle.php" "$base/" "$here/battle.lua"
# Searches at a steady ~1,000/s (20 connections, 20 ms apart).
PACE_MS=20 run_wrk "battle.php @1k" "$base/" "$here/battle.lua" 20
# Latency at a steady ~25,000 requests/s (120 connections, 4 ms apart).
run_wrk "online_num.php @25k" "$base/api/online_num.php?device_id=bench0" "$here/paced.lua" 120
run_wrk "get_info.php @25k" "$base/api/get_info.php?device_id=bench0" "$here/paced.lua" 120
# Many keep-alive clients at once: a server with a thread per connection falls over here.
run_wrk "online_num.php x1000" "$base/api/online_num.php?device_id=bench0" "$here/report.lua" 1000
fi

echo
echo "game server benchmark: ${secs}s per run, $wrk_threads wrk threads, $conns keep-alive connections (x1000: 1000), $threads server loops, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %12s %10s %10s %10s %8s  %s\n' endpoint requests/s p50_ms p90_ms p99_ms errors target
for r in "${results[@]}"; do
  name="${r%%|*}"; line="${r#*|}"
  rps="$(sed -n 's/.*rps=\([0-9]*\).*/\1/p' <<<"$line")"
  p50="$(sed -n 's/.*p50_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
  p90="$(sed -n 's/.*p90_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
  p99="$(sed -n 's/.*p99_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
  err="$(sed -n 's/.*errors=\([0-9]*\).*/\1/p' <<<"$line")"
  target=""
  case "$name" in
    battle.php\ x64|sex.php\ x64)
      if awk "BEGIN{exit !($p99 <= 5)}"; then target="p99<=5ms at 64 connections: met"; else target="p99<=5ms at 64 connections: MISSED"; fi ;;
    battle.php*|sex.php*) target="(writes; no target)";;
    *@25k)
      case "$name" in nginx*) target="(ceiling)";; *)
        if [ "$rps" -ge 20000 ] && awk "BEGIN{exit !($p99 < 5)}"; then target="p99<5ms at >=20000/s: met"; else target="p99<5ms at >=20000/s: MISSED"; fi ;;
      esac ;;
    online_num.php\ x64) target="(the cheapest read beside the writes)";;
    online_num.php*|get_info.php*)
      if [ "$rps" -ge 20000 ]; then target=">=20000/s: met"; else target=">=20000/s: MISSED"; fi ;;
    nginx*) target="(ceiling)";;
  esac
  printf '%-20s %12s %10s %10s %10s %8s  %s\n' "$name" "$rps" "$p50" "$p90" "$p99" "$err" "$target"
done

if [ "${TIMELINE:-1}" != 0 ]; then
  POOL_WRITE_TIMELINE=1 "$server_bin" --config "$tmp/game.json" --data-dir "$tmp/timeline" \
    >"$tmp/timeline.out" 2>"$tmp/timeline.err" &
  tpid=$!
  pids+=($tpid)
  tport="$(wait_listening "$tmp/timeline.out")"
  results=()
  run_wrk "battle.php x64" "http://127.0.0.1:$tport/" "$here/battle.lua" 64
  kill -TERM "$tpid"
  wait "$tpid" 2>/dev/null || true
  line="${results[0]#*|}"
  echo
  echo "timeline run, battle.php x64 on a server of its own (load $(cut -d' ' -f1-3 /proc/loadavg)): $(sed -n 's/.*rps=\([0-9]*\).*p50_ms=\([0-9.]*\).*p90_ms=\([0-9.]*\).*p99_ms=\([0-9.]*\).*/\1 requests\/s, p50 \2 ms, p90 \3 ms, p99 \4 ms/p' <<<"$line")"
  sed -n 's/.*INFO game: \(write timeline: .*\)/\1/p; s/.*INFO game: \(log restarts: .*\)/\1/p' "$tmp/timeline.err" | fold -s -w 120
fi
