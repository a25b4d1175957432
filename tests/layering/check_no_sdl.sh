#!/usr/bin/env bash
# check_no_sdl.sh PROBE BINARY...: fails when the probe's link (every shared
# library, listed by ldd) or any binary (its symbols, listed by nm) names SDL.
set -uo pipefail
status=0
probe="$1"
shift
if ! libs="$(ldd "$probe")"; then echo "ldd failed on $probe"; exit 1; fi
if ! grep -q 'libbox2d' <<<"$libs"; then
  echo "$probe: ldd does not list Box2D, so it cannot show what the link pulls in:"
  echo "$libs"
  exit 1
fi
if grep -i 'sdl' <<<"$libs"; then
  echo "$probe: the display-free libraries link SDL"
  status=1
fi
for bin in "$@"; do
  if ! syms="$(nm -C "$bin")"; then echo "nm failed on $bin"; exit 1; fi
  if grep -i 'sdl' <<<"$syms" | head -5; then
    echo "$bin: has SDL symbols"
    status=1
  fi
  if ldd "$bin" | grep -i 'sdl'; then
    echo "$bin: loads SDL"
    status=1
  fi
done
exit $status
