#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, then the
# browser build and its tests in headless chromium. Then, each
# in a build directory of its own: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), the relay, game server (one node
# and several) and online client tests under ThreadSanitizer (build-tsan),
# and every libFuzzer target for FUZZ_SECONDS (default 60) at once
# (build-fuzz). POOL_QUICK=1 stops after the ordinary run, for a quick local
# check; CI always runs everything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
jobs="$(nproc)"
stage() { echo "==== test.sh: $* ($(date -u +%H:%M:%S))"; }

stage "tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

# The browser build and its tests in headless chromium.
stage "browser build and tests"
BUILD_DIR="$build" "$root/scripts/web/test.sh"

if [ "${POOL_QUICK:-0}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "test.sh: POOL_QUICK=1, sanitizer and fuzz runs skipped"
  exit 0
fi

gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the tree are hashed relative to it, so another clone hits too.
  export CCACHE_BASEDIR="$root"
fi
configure() {  # DIR ARGS...
  local dir="$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "${gen[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DPOOL_BUILD_BENCH=OFF "$@"
  fi
}

supp="$root/scripts/sanitizers"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Instrumented games run several times slower: end-to-end tests wait longer
# before they give up.
export POOL_TEST_TIME_SCALE=4

stage "AddressSanitizer + UndefinedBehaviorSanitizer: build"
asan="$root/build-asan"
configure "$asan" -DPOOL_SANITIZE=address,undefined
cmake --build "$asan" -j "$jobs"
stage "AddressSanitizer + UndefinedBehaviorSanitizer: tests"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" --timeout 1200

stage "ThreadSanitizer: build"
tsan="$root/build-tsan"
configure "$tsan" -DPOOL_SANITIZE=thread
tsan_dirs=(server_relay server_game server_scaleout game_online_client)
cmake --build "$tsan" -j "$jobs" --target server_common_tests server_relay_tests server_game_tests \
  server_scaleout_tests game_online_client_tests
stage "ThreadSanitizer: tests"
for d in "${tsan_dirs[@]}"; do
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$tsan/tests/$d" --output-on-failure -j "$jobs" --timeout 1200
done

stage "fuzz targets: build"
fuzz="$root/build-fuzz"
configure "$fuzz" -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DPOOL_FUZZ=ON
cmake --build "$fuzz" -j "$jobs" --target fuzz_targets
stage "fuzz targets: ${FUZZ_SECONDS:-60} s each"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  "$root/tests/fuzz/run.sh" "$fuzz/fuzz" "$fuzz/runs" --seconds "${FUZZ_SECONDS:-60}"
stage "done"
