"""Stopping a server while the viewer's own graph work runs under no deadline (a time-out of zero):
an expansion, a render of an expansion or of a query (drawn from a private session), and the save
and the restore of a view with calculated fields. Each runs for many seconds on the graphs here;
SIGTERM, or `close()` on the Python handle, ends the server within a few seconds all the same."""
import os
import shutil
import signal

import pytest

from api_support import post_json
from cli_process import Serving, write_graph
from native_support import run_case
from shutdown_support import signal_while_running

# How long the work is given to be under way before the stop.
RUNNING_SECS = 0.5

# 10,000,000 relations over 50,000 nodes of one type: expanding the type walks each relation from
# both ends, some seconds of work.
EDGES = {"types": 1, "nodes": 50_000, "edges": 10_000_000}
# 500,000 nodes of one type: a durable save or restore looks every one of them up once per member
# list, and a view with eight calculations has 25 such lists.
NODES = {"types": 1, "nodes": 500_000, "edges": 0}
SMALL = {"types": 2, "nodes": 200, "edges": 200}

# A picture's query loads what it returns, so its rows are counted against the work budget: this
# one has few rows and spends seconds on each, the edit distance of two texts of 65,536 characters.
SLOW_QUERY = ("WITH reduce(s = '', x IN range(1, 65536) | s + 'a') AS a, "
              "reduce(s = '', x IN range(1, 65536) | s + 'b') AS b "
              "MATCH (n) WHERE text_edit_distance(a, b) > 0 RETURN n")

LOAD_ONE_NODE = ("/api/cypher", {"query": "MATCH (n {name: 'n5'}) RETURN n", "as_graph": True})
CALCULATE = [("/api/calculate", {"kind": "degree"})] * 8

# (name, graph, requests made first, the long request).
WALKS = [
    ("expand a type", "edges", [], ("/api/expand", {"slot": 0})),
    ("render an expansion", "edges", [],
     ("/api/render", {"source": {"type": "expand", "node_type": "T0"}})),
    ("render a query", "small", [],
     ("/api/render", {"source": {"type": "cypher", "query": SLOW_QUERY}})),
    ("save a view with calculated fields", "nodes", [LOAD_ONE_NODE, *CALCULATE],
     ("/api/views/save", {"name": "late"})),
    ("restore a view with calculated fields", "saved", [],
     ("/api/views/restore", {"name": "calculated", "storage": "durable"})),
]


@pytest.fixture(scope="module")
def graphs(tmp_path_factory):
    """The graph files by name, and a configuration folder holding the durable view "calculated"
    of the node graph, saved with one node loaded and eight calculations."""
    root = tmp_path_factory.mktemp("graphs")
    files = {name: write_graph(root / f"{name}.trn", **shape)
             for name, shape in [("edges", EDGES), ("nodes", NODES), ("small", SMALL)]}
    config = root / "saved"
    config.mkdir()
    server = Serving(["--no-open", "--query-timeout-secs", "0", str(files["nodes"])],
                     env=dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config)))
    try:
        port = server.launch["port"]
        for path, body in [LOAD_ONE_NODE, *CALCULATE, ("/api/views/save", {"name": "calculated"})]:
            status, answer = post_json(port, path, body)
            assert status == 200, answer
        assert server.stop()[0] == 0
    finally:
        server.close()
    files["saved"] = files["nodes"]
    files["saved config"] = config
    return files


@pytest.mark.parametrize("name,graph,setup,request_", WALKS, ids=[w[0] for w in WALKS])
def test_sigterm_ends_the_command_while_graph_work_runs(graphs, tmp_path, name, graph, setup,
                                                        request_):
    config = tmp_path / "cfg"
    if graph == "saved":
        shutil.copytree(graphs["saved config"], config)
    else:
        config.mkdir()
    server = Serving(["--no-open", "--query-timeout-secs", "0", str(graphs[graph])],
                     env=dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config)))
    signal_while_running(server, request_, signal.SIGTERM, RUNNING_SECS, name, setup)


def test_close_ends_the_python_server_while_an_expansion_runs(graphs):
    value = run_case(f"""
        from shutdown_support import close_while_running
        server = _native._serve_path({str(graphs["edges"])!r}, port=0, query_timeout_secs=0)
        report(close_while_running(server, "/api/expand", {{"slot": 0}}, {RUNNING_SECS}))
    """, timeout=120)
    assert value == [True, "closed", True]
