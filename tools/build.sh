#!/usr/bin/env bash
# Configures and builds one configuration: `tools/build.sh [release|asan|tsan] [ninja targets...]`.
# Build folders: build/release, build/asan and build/tsan. The sanitizer configurations instrument
# only the folders they check (cmake/tarnel.cmake) and compile the rest with the release build's
# command lines, which the compiler cache serves; the tsan configuration holds only the
# concurrency tests and what they link.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
config=${1:-release}
shift || true
case "$config" in
  release) type=RelWithDebInfo; extra=() ;;
  # Benchmarks are measured in the release build only.
  asan) type=Asan; extra=(-DTARNEL_BUILD_BENCH=OFF) ;;
  tsan) type=Tsan; extra=(-DTARNEL_BUILD_BENCH=OFF) ;;
  *) echo "tarnel-visual: unknown build configuration '$config' (release, asan or tsan)" >&2; exit 2 ;;
esac
dir="$here/build/$config"
# Paths below the checkout are hashed relative to it, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$here"
# With -g the cache would hash the build folder's absolute path; the compiler's prefix map already
# makes the objects independent of it.
export CCACHE_NOHASHDIR=true
# The cache's size limit is the bootstrap's setting in ccache's own configuration (room for both
# configurations of several checkouts); an exported limit would override it, so none is set here.
# The build finds its sources by globbing at configure time, so it configures again whenever the
# set of source files has changed since the last configure (an edit alone needs no configure).
# The file lists are globbed when CMake configures: configure again when a C++ source or a client
# source is added or removed.
sources=$(cd "$here" && { find engine visual-core visual-cli visual-py tests tools bench \
  -name '*.cpp' -not -path '*/node_modules/*'; find web/src web/scripts -type f; } 2>/dev/null |
  LC_ALL=C sort | sha256sum | cut -c1-64)
stamp="$dir/.tarnel_sources"
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$sources" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}" >/dev/null
  echo "$sources" >"$stamp"
fi
jobs=${TARNEL_BUILD_JOBS:-$(nproc)}
cmake --build "$dir" --parallel "$jobs" ${1:+--target "$@"}
# A server without its browser client answers GET / with 500: the configure leaves this mark when
# the client was asked for but npm or web/node_modules was missing (cmake/web_assets.cmake).
if [ -f "$dir/tarnel_web_client_missing" ]; then
  echo "tarnel-visual: build/$config has no browser client (npm or web/node_modules is missing):" \
    "its server answers GET / with 500. Run tools/bootstrap.sh, then this build again;" \
    "configure with -DTARNEL_WEB=OFF for a server without the client." >&2
  exit 1
fi
