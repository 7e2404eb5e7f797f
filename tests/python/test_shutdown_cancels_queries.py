"""Stopping a server while one of its queries runs: Ctrl-C or SIGTERM on the command, `close()` on
the Python handle. The query has no deadline (a time-out of zero) and would run for a long time;
the stop cancels it, and the server ends within a few seconds."""
import signal
import threading
import time

import pytest

from api_support import post_json
from cli_process import Serving, write_graph
from native_support import run_case

# A cartesian count over a graph of 200 nodes: 200^6 rows to count, far more than a test waits
# for, and none of them materialised, so no budget refuses it.
LONG_QUERY = "MATCH (a), (b), (c), (d), (e), (f) RETURN count(*) AS c"
# The bound on the stop: Ctrl-C is expected to end the command.
STOP_SECS = 3
# How long the query is given to be under way before the stop.
RUNNING_SECS = 1


@pytest.fixture
def graph(tmp_path):
    return write_graph(tmp_path / "g.trn", types=2, nodes=200, edges=200)


def post_in_background(port, query):
    """Sends `query` on a thread; the answer (or the failure) lands in the returned list."""
    answer = []

    def send():
        try:
            answer.append(post_json(port, "/api/cypher", {"query": query}))
        except Exception as error:  # the connection closes with the server
            answer.append(error)

    thread = threading.Thread(target=send, daemon=True)
    thread.start()
    return thread, answer


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["sigterm", "sigint"])
def test_a_signal_ends_the_command_while_a_query_runs(graph, tmp_path, signum):
    server = Serving(["--no-open", "--query-timeout-secs", "0", "g.trn"], cwd=tmp_path)
    try:
        thread, answer = post_in_background(server.launch["port"], LONG_QUERY)
        time.sleep(RUNNING_SECS)
        assert not answer, "the long query ended by itself"
        server.proc.send_signal(signum)
        try:
            status = server.proc.wait(timeout=STOP_SECS)
        except Exception:
            pytest.fail(f"the command still ran {STOP_SECS} s after the signal")
        err = server.proc.stderr.read().decode()
        thread.join(timeout=10)
    finally:
        server.close()
    assert status == 0, err
    assert err.splitlines()[-1] == "tarnel-visual: shutting down"


def test_close_ends_the_python_server_while_a_query_runs(graph):
    value = run_case(f"""
        import threading, time
        from api_support import post_json
        server = _native._serve_path({str(graph)!r}, port=0, query_timeout_secs=0)
        answer = []
        def send():
            try:
                answer.append(post_json(server.port, "/api/cypher", {{"query": {LONG_QUERY!r}}}))
            except Exception as error:
                answer.append(repr(error))
        thread = threading.Thread(target=send, daemon=True)
        thread.start()
        time.sleep({RUNNING_SECS})
        running = not answer
        started = time.monotonic()
        outcome = server.close()
        took = time.monotonic() - started
        thread.join(timeout=10)
        report([running, outcome, took < {STOP_SECS}])
    """, timeout=60)
    assert value == [True, "closed", True]
