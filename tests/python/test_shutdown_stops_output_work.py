"""Stopping a server while an output of the shared view is being made: the drawing of a captured
view (its render preview) runs on a blocking worker with a 10-second budget of its own, and the
stop flag the server sets at shutdown ends it there too, before the picture is rasterised. SIGTERM,
or `close()` on the Python handle, ends the server within a few seconds, not when the drawing is
done."""
import json
import signal
import urllib.request

import pytest

from api_support import post_json
from cli_process import Serving, write_graph
from native_support import run_case
from shutdown_support import signal_while_running

# How long the drawing is given to be under way before the stop.
RUNNING_SECS = 0.5

# A ring of 5,000 nodes, of which the view takes as many as its load budget holds (some 3,400)
# with the relations between them. Their picture at the largest size, laid out by the force
# kernel and rasterised, takes some seconds: the layout more than one, the rasterisation more.
RING = {"types": 1, "nodes": 5_000, "edges": 5_000}
LOAD_ALL = ("/api/cypher", {"query": "MATCH (n) RETURN n", "as_graph": True})
SETTINGS = {"kernel": "force", "width": 8000, "height": 8000, "format": "png"}


@pytest.fixture(scope="module")
def ring(tmp_path_factory):
    return write_graph(tmp_path_factory.mktemp("graphs") / "ring.trn", **RING)


def capture_of(port):
    """The capture keys of the view as it is now, for its loaded nodes and their relations."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/view-state", timeout=30) as reply:
        view = json.loads(reply.read())
    return {"scope": "loaded-induced", "expected": view["stamp"],
            "subset_revision": view["subset_revision"]}


def test_sigterm_ends_the_command_while_a_captured_view_is_drawn(ring):
    server = Serving(["--no-open", str(ring)])
    port = server.launch["port"]
    status, answer = post_json(port, *LOAD_ALL)
    assert status == 200, answer
    body = {**capture_of(port), **SETTINGS}
    signal_while_running(server, ("/api/render/preview", body), signal.SIGTERM, RUNNING_SECS,
                         "the drawing of a captured view")


def test_close_ends_the_python_server_while_a_captured_view_is_drawn(ring):
    value = run_case(f"""
        import json, urllib.request
        from api_support import post_json
        from shutdown_support import close_while_running
        server = _native._serve_path({str(ring)!r}, port=0)
        status, answer = post_json(server.port, *{LOAD_ALL!r})
        assert status == 200, answer
        with urllib.request.urlopen(f"http://127.0.0.1:{{server.port}}/api/view-state") as reply:
            view = json.loads(reply.read())
        body = {{"scope": "loaded-induced", "expected": view["stamp"],
                 "subset_revision": view["subset_revision"], **{SETTINGS!r}}}
        report(close_while_running(server, "/api/render/preview", body, {RUNNING_SECS}))
    """, timeout=120)
    assert value == [True, "closed", True]
