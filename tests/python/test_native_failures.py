"""What `_serve_path` and `_serve_bytes` raise when a graph cannot be opened or served: the class
and the start of the message, one case a row, each in a fresh interpreter."""
import os

import pytest

from cli_process import environ_with, write_graph
from native_support import run_case


@pytest.fixture(scope="module")
def graph(tmp_path_factory):
    return write_graph(tmp_path_factory.mktemp("native_failures") / "g.trn", 2, 10, 12)


# (name, call over `path` and `data`, environment changes, class, message start)
CASES = [
    ("missing file", "_native._serve_path(path + '.missing')", {}, "FileNotFoundError",
     "could not load graph: "),
    ("bytes that are no container", "_native._serve_bytes(b'not a graph at all', 'g')", {},
     "ValueError", "could not load graph: "),
    ("path through a regular file", "_native._serve_path(path + '/x')", {}, "OSError",
     "could not load graph: "),
    ("NUL in the path", "_native._serve_path(path + '\\0x')", {}, "ValueError",
     "could not load graph: file name contained an unexpected NUL byte"),
    ("ceiling of 0", "_native._serve_path(path, max_load_mb=0)", {}, "MemoryError",
     "could not load graph: "),
    ("bytes under a ceiling of 0", "_native._serve_bytes(data, 'g', max_load_mb=0)", {},
     "MemoryError", "could not load graph: "),
    ("variable ceiling of 0", "_native._serve_path(path)", {"TARNEL_MAX_LOAD_MB": "0"},
     "MemoryError", "could not load graph: "),
    ("given ceiling outranks the variable", "_native._serve_path(path, max_load_mb=100000)",
     {"TARNEL_MAX_LOAD_MB": "0"}, "ok", None),
]


@pytest.mark.parametrize("name,call,env,expected,start", CASES, ids=[case[0] for case in CASES])
def test_failure(graph, name, call, env, expected, start):
    result = run_case(f"""
        import pathlib
        path = {str(graph)!r}
        data = pathlib.Path(path).read_bytes()
        report(outcome(lambda: {call}))
    """, env=environ_with(**env))
    assert result[0] == expected, result
    if start is not None:
        assert result[1].startswith(start), result


def test_a_second_server_on_a_port_in_use(graph):
    result = run_case(f"""
        first = _native._serve_path({str(graph)!r})
        report([outcome(_native._serve_path, {str(graph)!r}, port=first.port), first.close()])
    """)
    (kind, message), closed = result
    assert kind == "OSError"
    assert message.startswith("could not bind 127.0.0.1:")
    assert closed == "closed"

