#!/usr/bin/env bash
# Builds the browser version of the game into build-web/ (or $WEB_BUILD_DIR):
# build-web/game/pool.html with pool.js, pool.wasm and pool.data.
set -euo pipefail
# emscripten's JavaScript tools need Debian's node modules (acorn).
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${WEB_BUILD_DIR:-$root/build-web}"
prefix="$("$root/scripts/web/deps.sh" | tail -n 1)"
export EM_CONFIG="$(dirname "$prefix")/emscripten.config"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
fi
cmake --build "$build" --target pool -j "$(nproc)"
out="$build/game"
# The page names its files by a digest of their contents; the game server
# then lets browsers keep them, and sends the .gz beside each to those that
# take gzip.
version="$(cat "$out/pool.wasm" "$out/pool.data" "$out/pool.js" | sha256sum | cut -c1-16)"
sed -i "s/@POOL_WEB_VERSION@/$version/" "$out/pool.html"
for f in pool.html pool.js pool.wasm pool.data; do
  gzip -9 -n -k -f "$out/$f"
done
echo "$out/pool.html"
