#!/usr/bin/env bash
# Runs the libFuzzer targets of a POOL_FUZZ build, all at once, each in its own
# work folder, and prints one line of figures per target. Exits non-zero when
# any target found a fault (its input is kept as OUT/TARGET/crash-* and so on).
#
#   run.sh BIN_DIR OUT_DIR (--seconds N | --runs N) [TARGET...]
#
# FUZZ_FORK=N runs each target as N worker processes (libFuzzer's -fork; the
# figures are then the workers' sum). FUZZ_MAX_SECONDS=N caps a --runs run.
#
# The committed seed corpus (tests/fuzz/corpus/TARGET) is read, never written:
# new inputs go to OUT_DIR/TARGET/corpus.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="$(cd "$1" && pwd)" mode="$3" amount="$4"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
shift 4
case "$mode" in
  --seconds) limit=(-max_total_time="$amount") ;;
  --runs) limit=(-runs="$amount") ;;
  *) echo "run.sh: --seconds N or --runs N" >&2; exit 2 ;;
esac
if [ -n "${FUZZ_MAX_SECONDS:-}" ] && [ "$mode" = --runs ]; then limit+=(-max_total_time="$FUZZ_MAX_SECONDS"); fi
fork=()
if [ "${FUZZ_FORK:-0}" -gt 1 ]; then fork=(-fork="$FUZZ_FORK"); fi
# The longest input worth trying per target: the line codec's streams need
# only a few lines, a parameter set or a settings file fits well under the
# default; every byte past what the parser can use is time spent on nothing.
max_len() {
  case "$1" in
    line_codec) echo 1024 ;;
    game_params | settings | saved_record | peer_messages) echo 2048 ;;
    *) echo 4096 ;;
  esac
}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

# Scratch files of the targets on a memory file system when there is one.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
symbolizer="$(command -v llvm-symbolizer-16 || true)"
export ASAN_SYMBOLIZER_PATH="${symbolizer}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mkdir -p "$out"
pids=()
for t in "${targets[@]}"; do
  dir="$out/$t"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  dict=()
  if [ -f "$here/dict/$t.dict" ]; then dict=(-dict="$here/dict/$t.dict"); fi
  # Its exit status is the verdict (with -fork, the parent's: it stops at a fault).
  ( cd "$dir" && exec "$bin/fuzz_$t" "${limit[@]}" "${fork[@]}" "${dict[@]}" -max_len="$(max_len "$t")" -timeout=60 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/" corpus "$here/corpus/$t" ) >"$dir/log.txt" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-16s %12s %10s %8s %8s %s\n' target executions exec/s cov ft result
for i in "${!targets[@]}"; do
  t="${targets[$i]}" dir="$out/${targets[$i]}"
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log.txt" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$dir/log.txt" | tail -1 || true)"
  # A -fork parent prints no final stats, only "#N: ... time: Ts" lines
  # (their exec/s is the last job's alone).
  if [ -z "$runs" ]; then
    runs="$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")"
    secs="$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")"
    [ -n "$runs" ] && [ "${secs:-0}" -gt 0 ] && rate=$((runs / secs))
  fi
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  found="$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  result=ok
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    result="FAULT (exit $rc, $found inputs kept in $dir; see $dir/log.txt)"
    failed=1
  fi
  printf '%-16s %12s %10s %8s %8s %s\n' "$t" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ "$failed" -ne 0 ]; then
  for t in "${targets[@]}"; do
    if ls "$out/$t"/crash-* "$out/$t"/leak-* "$out/$t"/timeout-* "$out/$t"/oom-* >/dev/null 2>&1; then
      echo "---- $t"
      grep -E -A25 'ERROR: |runtime error|invariant broken|deadly signal' "$out/$t/log.txt" | head -60 || true
    fi
  done
fi
exit "$failed"
