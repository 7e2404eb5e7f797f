#!/usr/bin/env bash
# The main job: installs what is missing, builds what serving needs (the command with its embedded
# browser client, and the demo-graph writer), writes the demo graph (this machine's Debian package
# index) and serves it with `tarnel-visual` until Ctrl-C. The tests and benchmarks are built by
# tools/test.sh, not here.
#
#   bash tools/run.sh [tarnel-visual options...]
#
# Extra arguments go to the serve form before the graph (for example `--no-open` or `--port 8080`).
# TARNEL_DEMO_LIMIT sets how many packages the demo graph takes (default 3000).
#
# The install and the build report a line per stage on standard error (on a terminal, the build's
# progress updates in place); their whole output goes to build/bootstrap.log and
# build/release/run-build.log, which a failure names. Standard output carries only the command's
# launch line.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
mkdir -p build/release

say() { echo "tarnel-visual: $*" >&2; }
# Prints the last lines of a failed stage's log and where the whole of it is.
failed() {
  local what=$1 log=$2
  echo >&2
  tail -n 40 "$log" >&2
  say "$what failed; the whole log is ${log#"$here"/}"
  exit 1
}

say "checking the Debian and npm packages (log: build/bootstrap.log)"
set +e
# The installer's own "tarnel-visual: installing ..." lines are its stages.
bash tools/bootstrap.sh 2>&1 | tee build/bootstrap.log | { grep --line-buffered '^tarnel-visual:' >&2; true; }
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || failed "installing the packages" "$here/build/bootstrap.log"

log="$here/build/release/run-build.log"
say "building the command and its browser client (log: build/release/run-build.log)"
set +e
# Ninja's "[done/total]" lines become one status line on a terminal; the log keeps every line.
bash tools/build.sh release tarnel-visual package_graph 2>&1 | tee "$log" | {
  if [ -t 2 ]; then
    while IFS= read -r line; do
      if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
        printf '\rtarnel-visual: building: step %s of %s ' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&2
      fi
    done
    printf '\r\033[K' >&2
  else
    cat >/dev/null
  fi
}
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || failed "the build" "$log"
say "built build/release/visual-cli/tarnel-visual"

limit=${TARNEL_DEMO_LIMIT:-3000}
demo="$here/build/release/demo"
say "writing the demo graph (the first $limit packages of this machine's Debian package index) into build/release/demo"
build/release/tools/package_graph "$demo" --limit "$limit" >&2
say "serving build/release/demo/packages.trn; its launch line with the URL follows on standard output; Ctrl-C stops it"
exec build/release/visual-cli/tarnel-visual "$@" "$demo/packages.trn"
