"""A server started from Python: what its handle reads back, how `close()` and the drop stop it,
a forked child's view of it, and that the whole of it prints nothing. One case a fresh
interpreter."""
import re

import pytest

from cli_process import write_graph
from native_support import run_case, run_case_process

@pytest.fixture(scope="module")
def graph(tmp_path_factory):
    return write_graph(tmp_path_factory.mktemp("native_serving") / "g.trn", 3, 20, 30)


def test_port_zero_reports_the_bound_port(graph):
    result = run_case(f"""
        server = _native._serve_path({str(graph)!r}, port=0)
        report([server.port, server.launch_info, server.url, server.pid, server.close()])
    """)
    port, info, url, pid, closed = result
    assert port != 0
    assert info["port"] == port
    assert url == f"http://127.0.0.1:{port}/"
    assert info == {"url": url, "port": port, "pid": pid, "graph": str(graph),
                    "mcp": f"http://127.0.0.1:{port}/mcp"}
    assert closed == "closed"


def test_launch_info_is_a_new_dict_in_launch_order(graph):
    result = run_case(f"""
        server = _native._serve_path({str(graph)!r})
        first = server.launch_info
        second = server.launch_info
        first["url"] = "changed"
        report([list(second), first is second, server.launch_info["url"] == server.url,
                server.close()])
    """)
    assert result == [["url", "port", "pid", "graph", "mcp"], False, True, "closed"]


def test_a_relative_path_is_shown_as_given(graph):
    result = run_case("""
        server = _native._serve_path("g.trn")
        info = session_info(server)
        report([server.graph, server.launch_info["graph"], info["graph"], server.close()])
    """, cwd=graph.parent)
    assert result == ["g.trn", "g.trn", "g.trn", "closed"]


def test_bytes_are_labelled_with_their_name(graph):
    result = run_case(f"""
        import pathlib
        server = _native._serve_bytes(pathlib.Path({str(graph)!r}).read_bytes(), "in memory")
        info = session_info(server)
        report([server.graph, info["graph"], info["stats"]["node_count"], server.close()])
    """)
    assert result == ["in memory", "in memory", 20, "closed"]


def test_close_stops_the_server_once(graph):
    result = run_case(f"""
        import urllib.request
        server = _native._serve_path({str(graph)!r})
        before = [repr(server), server.closed, urllib.request.urlopen(server.url).status]
        outcomes = [server.close(), server.close(), server.close()]
        report([before, outcomes, repr(server), server.closed, refuses(server.port), server.port])
    """)
    before, outcomes, after, closed, refused, port = result
    assert before == [f"#<tarnel_visual._native._Server url=http://127.0.0.1:{port}/ closed=false>",
                      False, 200]
    assert outcomes == ["closed", "already-closed", "already-closed"]
    assert after == f"#<tarnel_visual._native._Server url=http://127.0.0.1:{port}/ closed=true>"
    assert closed is True
    assert refused is True


def test_dropping_the_last_reference_stops_the_server(graph):
    result = run_case(f"""
        import time
        server = _native._serve_path({str(graph)!r})
        port = server.port
        served = not refuses(port)
        del server
        deadline = time.monotonic() + 60
        while not refuses(port) and time.monotonic() < deadline:
            time.sleep(0.05)
        report([served, refuses(port)])
    """)
    assert result == [True, True]


def test_a_forked_child_holds_a_stale_handle(graph):
    result = run_case(f"""
        import os, urllib.request
        server = _native._serve_path({str(graph)!r})
        read, write = os.pipe()
        child = os.fork()
        if child == 0:
            seen = [server.stale, server.closed, server.close(), server.close(), server.closed]
            os.write(write, json.dumps(seen).encode())
            os._exit(0)
        os.close(write)
        seen = json.loads(os.read(read, 4096))
        _, status = os.waitpid(child, 0)
        report([seen, status, server.stale, server.closed,
                urllib.request.urlopen(server.url).status, server.close()])
    """)
    seen, status, stale, closed, fetched, outcome = result
    assert seen == [True, False, "stale-after-fork", "stale-after-fork", True]
    assert status == 0
    assert [stale, closed, fetched, outcome] == [False, False, 200, "closed"]


def test_two_servers_have_their_own_generations(graph):
    result = run_case(f"""
        import os
        first = _native._serve_path({str(graph)!r})
        second = _native._serve_path({str(graph)!r})
        generations = [session_info(first)["generation"], session_info(second)["generation"]]
        report([os.getpid(), generations, first.port != second.port, first.close(),
                second.close()])
    """)
    pid, generations, apart, *closed = result
    assert generations[0] != generations[1]
    for generation in generations:
        assert re.fullmatch(rf"{pid}-\d+-\d+", generation), generation
    assert apart is True
    assert closed == ["closed", "closed"]


def test_serving_from_python_prints_nothing(graph):
    proc = run_case_process(f"""
        import urllib.request
        server = _native._serve_path({str(graph)!r})
        assert urllib.request.urlopen(server.url).status == 200
        assert server.close() == "closed"
        try:
            _native._serve_path({str(graph)!r} + ".missing")
        except FileNotFoundError:
            pass
    """)
    assert proc.stdout == ""
    assert proc.stderr == ""
