#!/usr/bin/env bash
# Makes the README's two pictures again, with the project's own tools, on the demo graph that
# tools/run.sh serves (this machine's Debian package index, so the pictures follow the machine):
#
#   docs/pictures/page.png    the served page in Debian's chromium, after an MCP agent put the
#                             packages that depend on adduser on screen (page_picture.mjs)
#   docs/pictures/render.png  `tarnel-visual render` of the same query, no server, no browser
#
#   bash tools/readme_pictures.sh
#
# Needs what tools/bootstrap.sh installs (chromium, the npm folders of tests/node); builds the
# command and the demo-graph writer into build/release as tools/run.sh does.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

query="MATCH (p:Package)-[r:DEPENDS_ON]->(q:Package {name: 'adduser'}) RETURN p, r, q"
out="$here/docs/pictures"
mkdir -p "$out"

bash tools/build.sh release tarnel-visual package_graph >/dev/null
demo="$here/build/release/demo"
build/release/tools/package_graph "$demo" --limit "${TARNEL_DEMO_LIMIT:-3000}" >&2
command=build/release/visual-cli/tarnel-visual

# The graph as the README's commands name it: the picture's caption shows the path it was given.
"$command" render build/release/demo/packages.trn --cypher "$query" --format png --width 1200 --height 750 \
  --out "$out/render.png" >/dev/null

# A private data folder, so that the picture shows no saved view of this machine's user.
data=$(mktemp -d)
coproc serving { TARNEL_VISUAL_CONFIG_DIR="$data" exec "$command" --no-open --port 0 "$demo/packages.trn" 2>/dev/null; }
stop() { kill "$serving_PID" 2>/dev/null || true; wait "$serving_PID" 2>/dev/null || true; rm -rf "$data"; }
trap stop EXIT
read -r launch <&"${serving[0]}"
node tools/readme_pictures/page_picture.mjs "$launch" "$query" "$out/page.png"
echo "tarnel-visual: wrote docs/pictures/page.png and docs/pictures/render.png" >&2
