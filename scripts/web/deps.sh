#!/usr/bin/env bash
# Builds the browser build's libraries (SDL2 and its image, font and sound
# libraries, FreeType, Box2D) with emscripten from Debian's source tarballs.
# Built once into a cache outside the checkout, keyed by the versions and by
# this script; prints the install prefix on its last line.
#
#   scripts/web/deps.sh            # builds what is missing, prints the prefix
#   POOL_WEB_CACHE=DIR scripts/web/deps.sh
set -euo pipefail
# emscripten's JavaScript tools need Debian's node modules (acorn).
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
pool="${DEBIAN_POOL:-http://deb.debian.org/debian/pool/main}"

# name | pool path | sha256 of the tarball. The digests pin exactly what we
# build: a tarball that does not match is refused, never built.
sources=(
  "sdl2|libs/libsdl2/libsdl2_2.26.5+dfsg.orig.tar.gz|b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3"
  "freetype|f/freetype/freetype_2.12.1+dfsg.orig.tar.xz|7dedb6b9adf331559daea614a83b8de42a753e685ec8e1c4bdb4529eb880b0d1"
  "sdl2_ttf|libs/libsdl2-ttf/libsdl2-ttf_2.20.1+dfsg.orig.tar.xz|89a5712f569ef3444b3388561eaa3cfa2ddfe2551c3146efac774a88c2e2e8af"
  "sdl2_image|libs/libsdl2-image/libsdl2-image_2.6.3+dfsg.orig.tar.gz|6ab05c624f6c7a5d2701e36d6b16079be8c6445fca29f6f0a85eb8e746b4b3d6"
  "sdl2_mixer|libs/libsdl2-mixer/libsdl2-mixer_2.6.2+dfsg.orig.tar.xz|648d9545a92a4839b5edecc775d54608516bc8963d609a8d2193df94518ca072"
  "box2d|b/box2d/box2d_2.4.1.orig.tar.gz|d6b4650ff897ee1ead27cf77a5933ea197cbeef6705638dd181adc2e816b23c2"
  "libmd|libm/libmd/libmd_1.0.4.orig.tar.xz|f51c921042e34beddeded4b75557656559cf5b1f2448033b4c1eec11c07e530f"
)
# Bump when a build recipe below changes, so the cache is rebuilt.
recipe=1

key="$( (printf '%s\n' "${sources[@]}" "$recipe"; emcc --version 2>/dev/null | head -1) | sha256sum | cut -c1-16)"
cache="${POOL_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pool-web}"
root="$cache/$key"
prefix="$root/prefix"
if [ -f "$root/done" ]; then
  echo "$prefix"
  exit 0
fi

# Debian's emscripten freezes its cache; ours lives beside the libraries.
mkdir -p "$root/em-cache" "$root/src" "$root/build" "$cache/downloads"
export EM_CONFIG="$root/emscripten.config"
sed -e 's/^FROZEN_CACHE = True/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten > "$EM_CONFIG"
printf '\nCACHE = %s\n' "'$root/em-cache'" >> "$EM_CONFIG"
if [ ! -f "$root/em-cache/sysroot_install.stamp" ]; then
  cp -a /usr/share/emscripten/cache/. "$root/em-cache/"
fi

fetch() {  # name path sha → unpacked source dir
  local name="$1" path="$2" sha="$3" file="$cache/downloads/$(basename "$2")"
  if [ ! -f "$file" ] || ! echo "$sha  $file" | sha256sum -c --status; then
    curl -fsSL --retry 3 -o "$file.part" "$pool/$path"
    mv "$file.part" "$file"
  fi
  if ! echo "$sha  $file" | sha256sum -c --status; then
    echo "deps: $(basename "$file") does not match its pinned digest; refusing to build it" >&2
    exit 1
  fi
  rm -rf "$root/src/$name"
  mkdir -p "$root/src/$name"
  tar -xf "$file" -C "$root/src/$name" --strip-components=1
}

build() {  # name cmake-args...
  local name="$1"; shift
  [ -f "$root/build/$name.done" ] && return 0
  emcmake cmake -S "$root/src/$name" -B "$root/build/$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$root/build/$name.log" 2>&1 ||
    { tail -30 "$root/build/$name.log" >&2; exit 1; }
  cmake --build "$root/build/$name" -j "$(nproc)" >>"$root/build/$name.log" 2>&1 &&
    cmake --install "$root/build/$name" >>"$root/build/$name.log" 2>&1 ||
    { tail -30 "$root/build/$name.log" >&2; exit 1; }
  touch "$root/build/$name.done"
  echo "deps: built $name" >&2
}

for s in "${sources[@]}"; do
  IFS='|' read -r name path sha <<<"$s"
  [ -f "$root/build/$name.done" ] || fetch "$name" "$path" "$sha"
done

build sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build sdl2_ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
build sdl2_image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF
build sdl2_mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_MINIMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_VORBIS=STB
build box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

# libmd (MD5 for the promotion list's digest): autotools.
if [ ! -f "$root/build/libmd.done" ]; then
  (cd "$root/src/libmd" && emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" \
      --disable-shared --enable-static && emmake make -j "$(nproc)" && emmake make install) \
    >"$root/build/libmd.log" 2>&1 || { tail -30 "$root/build/libmd.log" >&2; exit 1; }
  touch "$root/build/libmd.done"
  echo "deps: built libmd" >&2
fi

# nlohmann-json is headers only: the native package's copy serves as it is.
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -a /usr/include/nlohmann "$prefix/include/"
cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

# The CMake builds of these install no pkg-config files; the engine finds
# them through pkg-config as on Debian.
pc() {  # name version requires libs
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
Name: $1
Version: $2
Description: $1 for the browser build
Requires: $3
Libs: -L\${prefix}/lib $4
Cflags: -I\${prefix}/include -I\${prefix}/include/SDL2
PC
}
pc SDL2_image 2.6.3 sdl2 -lSDL2_image
pc SDL2_ttf 2.20.1 "sdl2 freetype2" -lSDL2_ttf
pc SDL2_mixer 2.6.2 sdl2 -lSDL2_mixer
pc box2d 2.4.1 "" -lbox2d

touch "$root/done"
echo "$prefix"
