#!/usr/bin/env bash
# Online frames under faults: MATCHES autoplaying matches for DURATION s while
# a proxy of poor links (200 ms ± 100 ms, 2 % of chunks stalled a second,
# connections cut after 90 s on average) stands between the game processes
# and the relay, and the relay restarts every 2 minutes. Prints the soak's
# figures (crashes, stuck frames, results both sides agree or disagree on,
# repairs, resumes) and the machine's load beside them.
#
#   bench/online_faults/run.sh [BUILD_DIR]
#
# Env: MATCHES (100), DURATION (600 seconds), RESTART_EVERY (120), DROP_MEAN (90),
# SPEED (1: virtual clocks held to real time, as the relay's timing expects),
# WORK (a folder that keeps the processes' logs; default a fresh temporary one).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
soak="$build/tools/online_soak/online-soak"
[ -x "$soak" ] || { echo "missing $soak: build first (cmake --build $build --target online-soak)" >&2; exit 1; }
MATCHES="${MATCHES:-100}" DURATION="${DURATION:-600}"
RESTART_EVERY="${RESTART_EVERY:-120}" DROP_MEAN="${DROP_MEAN:-90}" SPEED="${SPEED:-1}"
# Two processes a match, each with its pipes, sockets and files.
ulimit -n "$(ulimit -Hn)"
echo "load before: $(uptime)"
report="$("$soak" --matches "$MATCHES" --duration "$DURATION" --faults --restart-every "$RESTART_EVERY" \
  --drop-mean "$DROP_MEAN" --speed "$SPEED" ${WORK:+--work "$WORK"})" || true
echo "load after:  $(uptime)"
echo "$report"
python3 - "$report" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
f = r.get("faults", {})
print(f"crashes {r['crashes']}, stuck frames {r['stuckMatches']}, frames decided {r['framesFinished']}"
      f" (results agreed {r.get('resultsAgreed')}, disagreed {r.get('resultsDisagreed')},"
      f" one side only {r.get('resultsWithoutTheOtherSide')}, both links gone {r.get('resultsBothLinksGone')},"
      f" lost on time {r.get('lostOnTime')})")
print(f"desync repairs {r.get('repairs')}, resumes {r.get('resumes')}, desyncs {r['desyncs']},"
      f" refused names {r.get('nameRefusals')}, messages sent again {r.get('messagesSentAgain')}")
print(f"relay restarts {f.get('relayRestarts')}, connections {f.get('connections')},"
      f" cut {f.get('connectionsCut')}, stalls {f.get('stalls')}, virtual s {r['virtualSecondsMax']:.0f}"
      f" in {r['seconds']:.0f} s")
PY
