#!/usr/bin/env bash
# Configures and builds one configuration: `tools/build.sh [release|asan] [ninja targets...]`.
# Build folders: build/release and build/asan.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
config=${1:-release}
shift || true
case "$config" in
  release) type=RelWithDebInfo; extra=() ;;
  # Benchmarks are measured in the release build only.
  asan) type=Asan; extra=(-DTARNEL_BUILD_BENCH=OFF) ;;
  *) echo "tarnel-visual: unknown build configuration '$config' (release or asan)" >&2; exit 2 ;;
esac
dir="$here/build/$config"
# Paths below the checkout are hashed relative to it, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$here"
# With -g the cache would hash the build folder's absolute path; the compiler's prefix map already
# makes the objects independent of it.
export CCACHE_NOHASHDIR=true
# Precompiled headers are cacheable only when the cache may ignore their fresh timestamps and the
# __DATE__/__TIME__ macros they could hold; the headers use neither.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The cache's size limit is the bootstrap's setting in ccache's own configuration (room for both
# configurations of several checkouts); an exported limit would override it, so none is set here.
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}" >/dev/null
fi
jobs=${TARNEL_BUILD_JOBS:-$(nproc)}
cmake --build "$dir" --parallel "$jobs" ${1:+--target "$@"}
