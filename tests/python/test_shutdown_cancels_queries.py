"""Stopping a server while one of its queries runs: Ctrl-C or SIGTERM on the command, `close()` on
the Python handle. The query has no deadline (a time-out of zero) and would run for a long time;
the stop cancels it, and the server ends within a few seconds."""
import signal

import pytest

from cli_process import Serving, write_graph
from native_support import run_case
from shutdown_support import signal_while_running

# A cartesian count over a graph of 200 nodes: 200^6 rows to count, far more than a test waits
# for, and none of them materialised, so no budget refuses it.
LONG_QUERY = "MATCH (a), (b), (c), (d), (e), (f) RETURN count(*) AS c"
# How long the query is given to be under way before the stop.
RUNNING_SECS = 1


@pytest.fixture
def graph(tmp_path):
    return write_graph(tmp_path / "g.trn", types=2, nodes=200, edges=200)


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["sigterm", "sigint"])
def test_a_signal_ends_the_command_while_a_query_runs(graph, tmp_path, signum):
    server = Serving(["--no-open", "--query-timeout-secs", "0", "g.trn"], cwd=tmp_path)
    signal_while_running(server, ("/api/cypher", {"query": LONG_QUERY}), signum, RUNNING_SECS,
                         "the long query")


def test_close_ends_the_python_server_while_a_query_runs(graph):
    value = run_case(f"""
        from shutdown_support import close_while_running
        server = _native._serve_path({str(graph)!r}, port=0, query_timeout_secs=0)
        query = {{"query": {LONG_QUERY!r}}}
        report(close_while_running(server, "/api/cypher", query, {RUNNING_SECS}))
    """, timeout=60)
    assert value == [True, "closed", True]
