#!/usr/bin/env bash
# The long fuzzing campaign: every libFuzzer target for FUZZ_RUNS executions
# (default ten million), all targets at once, each one process. Prints, per
# target, the executions, executions per second, coverage (edges "cov" and
# features "ft") and whether it found a fault; exits non-zero if one did.
# FUZZ_SECONDS=N instead caps each target at N seconds (the figures then show
# how far it got). FUZZ_FORK=N runs N workers per target (libFuzzer -fork),
# FUZZ_MAX_SECONDS=N caps a run of FUZZ_RUNS. Builds the fuzzers first
# (clang-16, build-fuzz/).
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
echo "fuzz campaign: ${limit[*]} per target, ${FUZZ_FORK:-1} worker(s) each, load $(cut -d" " -f1-3 /proc/loadavg), $(nproc) cores, $(date -u +%FT%TZ)"
start=$(date +%s)
rc=0
"$root/tests/fuzz/run.sh" "$fuzz/fuzz" "$out" "${limit[@]}" "$@" || rc=$?
echo "wall time: $(( $(date +%s) - start )) s; logs and new inputs under $out"
exit "$rc"
