"""How `_serve_path` and `_serve_bytes` take their arguments: one case a row, each in a fresh
interpreter, over one small graph written by the fixture writer."""
import socket

import pytest

from cli_process import write_graph
from native_support import run_case


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.fixture(scope="module")
def graph(tmp_path_factory):
    return write_graph(tmp_path_factory.mktemp("native_args") / "g.trn", 2, 10, 12)


# (name, call written over `path` and `data`, class raised or "ok")
CASES = [
    ("path object", "_native._serve_path(pathlib.Path(path))", "TypeError"),
    ("bytes path", "_native._serve_path(path.encode())", "TypeError"),
    ("bytearray data", "_native._serve_bytes(bytearray(data), 'g')", "TypeError"),
    ("memoryview data", "_native._serve_bytes(memoryview(data), 'g')", "TypeError"),
    ("bytes name", "_native._serve_bytes(data, b'g')", "TypeError"),
    ("None port", "_native._serve_path(path, port=None)", "TypeError"),
    ("None time-out", "_native._serve_path(path, query_timeout_secs=None)", "TypeError"),
    ("unknown keyword", "_native._serve_path(path, host='127.0.0.1')", "TypeError"),
    ("missing name", "_native._serve_bytes(data)", "TypeError"),
    ("None ceiling", "_native._serve_path(path, max_load_mb=None)", "ok"),
    ("None ceiling for bytes", "_native._serve_bytes(data, 'g', max_load_mb=None)", "ok"),
    ("port 65536", "_native._serve_path(path, port=65536)", "OverflowError"),
    ("port -1", "_native._serve_path(path, port=-1)", "OverflowError"),
    ("huge port", "_native._serve_path(path, port=2**80)", "OverflowError"),
    ("negative time-out", "_native._serve_path(path, query_timeout_secs=-1)", "OverflowError"),
    ("time-out of 2^64", "_native._serve_path(path, query_timeout_secs=2**64)", "OverflowError"),
    ("negative ceiling", "_native._serve_bytes(data, 'g', max_load_mb=-1)", "OverflowError"),
    ("lone surrogate", "_native._serve_path(path + '\\udcff')", "UnicodeEncodeError"),
    ("index object port", "_native._serve_path(path, Index(0))", "ok"),
    ("every keyword", "_native._serve_bytes(data=data, name='g', port=0, query_timeout_secs=5, "
                      "max_load_mb=1000)", "ok"),
]


@pytest.mark.parametrize("name,call,expected", CASES, ids=[case[0] for case in CASES])
def test_argument(graph, name, call, expected):
    result = run_case(f"""
        import pathlib
        class Index:
            def __init__(self, value): self.value = value
            def __index__(self): return self.value
        path = {str(graph)!r}
        data = pathlib.Path(path).read_bytes()
        report(outcome(lambda: {call}))
    """)
    assert result[0] == expected, result


@pytest.mark.parametrize("function", ["path", "bytes"])
def test_the_port_by_position(graph, function):
    port = free_port()
    call = (f"_native._serve_path(path, {port})" if function == "path"
            else f"_native._serve_bytes(data, 'g', {port})")
    result = run_case(f"""
        import pathlib
        path = {str(graph)!r}
        data = pathlib.Path(path).read_bytes()
        server = {call}
        report([server.port, server.launch_info["port"], server.close()])
    """)
    assert result == [port, port, "closed"]
