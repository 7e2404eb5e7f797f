#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, and serves the demo graph.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash tools/bootstrap.sh
bash tools/build.sh release
cat >&2 <<'MSG'
tarnel-visual: built into build/release.
tarnel-visual: the explorer cannot serve a graph yet: the server, the command line and the Python
module are still to be built. What runs today are the engine's test suites (tools/test.sh) and the
micro-benchmarks in build/release/bench/.
MSG
