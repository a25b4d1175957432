#!/usr/bin/env bash
# The long fuzzing campaign: every libFuzzer target for FUZZ_RUNS executions
# (default ten million). Prints, per target, the executions, executions per
# second, coverage (edges "cov" and features "ft") and whether it found a
# fault; exits non-zero if one did. FUZZ_SECONDS=N instead caps each target
# at N seconds (the figures then show how far it got). FUZZ_FORK=N runs N
# workers per target (libFuzzer -fork), FUZZ_MAX_SECONDS=N caps a run of
# FUZZ_RUNS. FUZZ_AT_ONCE=N runs N targets at a time (default: all), so a
# shared machine gives the campaign FUZZ_AT_ONCE x FUZZ_FORK cores. Builds
# the fuzzers first (clang-16, build-fuzz/).
#
# Without TARGETs: every target but peer_app, the app end to end, which runs
# some inputs a second and is there for what the others cannot reach (name
# it to run it).
#
#   bench/fuzz/run.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/setup.sh"
fuzz="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
if [ ! -f "$fuzz/CMakeCache.txt" ]; then
  gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  cmake -S "$root" -B "$fuzz" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_CXX_COMPILER=clang++-16 -DPOOL_FUZZ=ON
fi
cmake --build "$fuzz" -j "$(nproc)" --target fuzz_targets
out="${FUZZ_OUT:-$fuzz/campaign}"
if [ -n "${FUZZ_SECONDS:-}" ]; then
  limit=(--seconds "$FUZZ_SECONDS")
else
  limit=(--runs "${FUZZ_RUNS:-10000000}")
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$fuzz/fuzz"/fuzz_*; do
    t="$(basename "$f" | sed 's/^fuzz_//')"
    [ "$t" = peer_app ] || targets+=("$t")
  done
fi
at_once="${FUZZ_AT_ONCE:-${#targets[@]}}"
echo "fuzz campaign: ${limit[*]} per target, ${FUZZ_FORK:-1} worker(s) each, $at_once target(s) at a time," \
  "load $(cut -d" " -f1-3 /proc/loadavg), $(nproc) cores, $(date -u +%FT%TZ)"
start=$(date +%s)
rc=0
for ((i = 0; i < ${#targets[@]}; i += at_once)); do
  group=("${targets[@]:i:at_once}")
  "$root/tests/fuzz/run.sh" "$fuzz/fuzz" "$out" "${limit[@]}" "${group[@]}" || rc=$?
  echo "  (${group[*]} done at $(date -u +%T), load $(cut -d" " -f1-3 /proc/loadavg))"
done
echo "wall time: $(( $(date +%s) - start )) s; logs and new inputs under $out"
exit "$rc"
