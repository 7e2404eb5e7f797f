#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test suite. Any failing
# suite fails the command.
#   TARNEL_SKIP_ASAN=1  skips the sanitizer builds and their runs (for quick local runs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
start=$(date +%s)

bash tools/bootstrap.sh
bash tools/build.sh release

# The browser client's pure modules: compiled from web/src and run under node's test runner.
(cd web && npm test)

# Node suites (browser and MCP end to end) run first; each *.test.mjs under tests/node.
if compgen -G "tests/node/**/*.test.mjs" >/dev/null || compgen -G "tests/node/*.test.mjs" >/dev/null; then
  (cd tests/node && node --test)
else
  echo "node tests: none yet"
fi

# Python suites run with Debian's interpreter, which has pytest.
set +e
TARNEL_BUILD_DIR="$here/build/release" /usr/bin/python3 -m pytest -q tests/python
rc=$?
set -e
if [ $rc -eq 5 ]; then
  echo "python tests: none yet"
elif [ $rc -ne 0 ]; then
  exit $rc
fi

# C++ suites under the sanitizers, then in the release build, whose summary closes the run.
if [ "${TARNEL_SKIP_ASAN:-0}" != 1 ]; then
  bash tools/build.sh asan
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$(nproc)" >build/asan/ctest.log 2>&1 || {
      cat build/asan/ctest.log; exit 1; }
  tail -n 3 build/asan/ctest.log | sed 's/^/asan: /'
  # Bounded fuzzing of the loaders, the query parser and every door's request reader under the
  # sanitizers: each driver runs from a fixed seed for a fixed time and fails on a crash, a
  # sanitizer report, or an input past its time or memory bound (seconds, seed, seconds per input,
  # MiB per input).
  cmake -S "$here" -B build/asan -DTARNEL_BUILD_FUZZ=ON >/dev/null
  fuzzers=(json_reader_fuzz container_bytes_fuzz container_path_fuzz directory_fuzz
           cypher_parser_fuzz execute_read_fuzz ws_request_fuzz mcp_message_fuzz api_body_fuzz
           server_door_fuzz)
  bash tools/build.sh asan "${fuzzers[@]}"
  # The drivers run side by side, as many at once as there are cores, each into its own log.
  # The query driver's lint warnings ("warning: ..." lines, one per mutated query) are dropped;
  # sanitizer reports and the driver's own lines are kept, and printed in the drivers' order.
  fuzz_one() {
    local fuzzer=$1 limits=(120 3072)
    [ "$fuzzer" = json_reader_fuzz ] && limits=()
    (cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "tests/fuzz/$fuzzer" "${TARNEL_FUZZ_SECONDS:-15}" 1 "${limits[@]}" 2>&1) |
      { grep -v '^warning: ' || true; } >"build/asan/$fuzzer.log"
  }
  declare -A fuzz_pid=()
  for fuzzer in "${fuzzers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    fuzz_one "$fuzzer" &
    fuzz_pid[$fuzzer]=$!
  done
  fuzz_failed=0
  for fuzzer in "${fuzzers[@]}"; do
    fuzz_rc=0
    wait "${fuzz_pid[$fuzzer]}" || fuzz_rc=$?
    cat "build/asan/$fuzzer.log"
    if [ $fuzz_rc -ne 0 ]; then echo "fuzz: $fuzzer failed"; fuzz_failed=1; fi
  done
  [ $fuzz_failed -eq 0 ] || exit 1
  # The concurrency tests under the thread sanitizer: the configuration builds only them and the
  # libraries they link.
  bash tools/build.sh tsan
  ctest --test-dir build/tsan --output-on-failure >build/tsan/ctest.log 2>&1 || {
    cat build/tsan/ctest.log; exit 1; }
  tail -n 3 build/tsan/ctest.log | sed 's/^/tsan: /'
fi
echo "test command: $(( $(date +%s) - start )) s so far"
ctest --test-dir build/release --output-on-failure -j "$(nproc)"
