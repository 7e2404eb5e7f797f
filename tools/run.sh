#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, writes the demo graph (this machine's
# Debian package index) and serves it with `tarnel-visual` until Ctrl-C.
#
#   bash tools/run.sh [tarnel-visual options...]
#
# Extra arguments go to the serve form before the graph (for example `--no-open` or `--port 8080`).
# TARNEL_DEMO_LIMIT sets how many packages the demo graph takes (default 3000).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# Standard output carries only the command's launch line; the install and build report on stderr.
bash tools/bootstrap.sh >&2
bash tools/build.sh release >&2

limit=${TARNEL_DEMO_LIMIT:-3000}
demo="$here/build/release/demo"
echo "tarnel-visual: writing the demo graph (the first $limit packages of this machine's Debian package index) into build/release/demo" >&2
build/release/tools/package_graph "$demo" --limit "$limit" >&2
echo "tarnel-visual: serving build/release/demo/packages.trn; its launch line with the URL follows on standard output; Ctrl-C stops it" >&2
exec build/release/visual-cli/tarnel-visual "$@" "$demo/packages.trn"
