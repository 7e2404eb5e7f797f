#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian machine; does nothing when it
# is all there already. Safe to run again and again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages: compilers and tools, libraries, Python test tools, reference readers.
packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  libgtest-dev libgmock-dev libbenchmark-dev libhnswlib-dev
  libfmt-dev libzstd-dev zstd zlib1g-dev libssl-dev libtbb-dev libre2-dev libicu-dev libcsv-dev
  libgeos-dev libgeographiclib-dev
  # The local server's Asio, Beast and URL (1.81: add nothing that pulls the default libboost-dev,
  # which conflicts), and the browser the browser tests drive.
  libboost1.81-dev libboost-url1.81-dev
  # The command line's parser (header-only).
  libcli11-dev
  # Pictures: the SVG parser and rasteriser, the font database and the fonts of PNG renders (DejaVu
  # for Latin, Greek and Cyrillic, WenQuanYi Micro Hei for Chinese and Japanese, Noto Color Emoji),
  # and the PNG reader the render tests decode with.
  librsvg2-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  fonts-noto-color-emoji libpng-dev
  chromium
  python3 python3-dev python3-venv python3-setuptools python3-pip python3-pytest python3-networkx python3-igraph python3-jsonschema python3-websockets
  libxml2-utils
)
# The machine image may bring its own Node.js; Debian's is the fallback.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "tarnel-visual: installing Debian packages: ${missing[*]}" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The compiler cache holds both build configurations (about 10 GB, and growing): raise ccache's default limit
# of 5 GB in its own configuration, so that no compile, with or without tools/build.sh, evicts them.
if command -v ccache >/dev/null 2>&1; then
  limit=$(ccache --get-config max_size 2>/dev/null || echo 5.0G)
  gib=${limit%G}
  gib=${gib%%.*}
  # 0 means no limit; a size in M or k is too small.
  if [ "$gib" != 0 ] && { [ "$limit" = "$gib" ] || ! [ "$gib" -ge 24 ] 2>/dev/null; }; then
    ccache --max-size 24G >/dev/null
  fi
fi

# npm packages, from committed lock files only.
for dir in "$here/web" "$here/tests/node"; do
  if [ -f "$dir/package-lock.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      echo "tarnel-visual: installing npm packages in ${dir#"$here"/}" >&2
      (cd "$dir" && npm ci --no-audit --no-fund)
    fi
  fi
done
