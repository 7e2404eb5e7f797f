"""The serve form of `tarnel-visual`, run on the built executable over graphs written by the
fixture writer: the three report lines on standard error, the one launch line on standard output,
serving on 127.0.0.1, stopping on SIGTERM and SIGINT, and its failures."""
import asyncio
import json
import signal
import subprocess
import time

import pytest

from cli_process import PACKAGE_GRAPH, Serving, environ_with, run_cli, write_graph
import ws_support

BOUNDS = "tarnel-visual: response bound 5000 nodes/expansion, 5000 rows/query, {}s query timeout"
NO_TIMEOUT_BOUNDS = ("tarnel-visual: response bound 5000 nodes/expansion, 5000 rows/query, "
                     "no query timeout")
ASSETS_PREFIX = "tarnel-visual: "
ASSETS_SUFFIX = " embedded frontend asset(s)"
SMALL_LINE = 'tarnel-visual: 2 node types, 5 nodes, 4 edges; detail tier "full"'


@pytest.fixture
def small(tmp_path):
    return write_graph(tmp_path / "g.trn", types=2, nodes=5, edges=4)


def report_lines(err):
    return err.splitlines()


def assert_asset_line(line):
    assert line.startswith(ASSETS_PREFIX) and line.endswith(ASSETS_SUFFIX)
    assert line[len(ASSETS_PREFIX):-len(ASSETS_SUFFIX)].isdigit()


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["sigterm", "sigint"])
def test_serves_until_a_signal_and_reports(small, tmp_path, signum):
    server = Serving(["--no-open", "--port", "0", "g.trn"], cwd=tmp_path)
    try:
        launch = server.launch
        port = launch["port"]
        assert list(launch) == ["url", "port", "pid", "graph", "mcp"]
        assert 0 < port < 65536
        assert launch["url"] == f"http://127.0.0.1:{port}/"
        assert launch["mcp"] == f"http://127.0.0.1:{port}/mcp"
        assert launch["pid"] == server.proc.pid
        assert launch["graph"] == "g.trn"
        # Compact: no space or line break inside.
        assert server.launch_line == json.dumps(launch, separators=(",", ":"))
        assert server.get("/") >= 200
        status, out, err = server.stop(signum)
    finally:
        server.close()
    assert status == 0, err
    assert out == ""
    lines = report_lines(err)
    assert lines[0] == SMALL_LINE
    assert lines[1] == BOUNDS.format(30)
    assert_asset_line(lines[2])
    assert lines[3:] == ["tarnel-visual: shutting down"]


# {name, graph shape, extra arguments, expected first two lines}
REPORT_CASES = [
    ("core_types_300_are_top_types", (300, 300, 0), [],
     ['tarnel-visual: 300 node types, 300 nodes, 0 edges; detail tier "top-types"',
      BOUNDS.format(30)]),
    # The line says the time-out the queries meet: the value given, never a smaller one, and no
    # time-out at all for 0 and for one past what the clock holds.
    ("timeout_is_printed_whole", (2, 5, 4), ["--query-timeout-secs", "5000000000"],
     [SMALL_LINE, BOUNDS.format(5000000000)]),
    ("zero_timeout_is_no_timeout", (2, 5, 4), ["--query-timeout-secs", "0"],
     [SMALL_LINE, NO_TIMEOUT_BOUNDS]),
    ("timeout_past_the_clock_is_no_timeout", (2, 5, 4), ["--query-timeout-secs", "99999999999"],
     [SMALL_LINE, NO_TIMEOUT_BOUNDS]),
]


@pytest.mark.parametrize("name,shape,extra,expected", REPORT_CASES,
                         ids=[c[0] for c in REPORT_CASES])
def test_report_lines(tmp_path, name, shape, extra, expected):
    types, nodes, edges = shape
    write_graph(tmp_path / "g.trn", types=types, nodes=nodes, edges=edges)
    server = Serving(["--no-open", *extra, "g.trn"], cwd=tmp_path)
    try:
        status, _, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    assert report_lines(err)[:2] == expected


def test_file_is_labelled_as_typed(small, tmp_path):
    (tmp_path / "sub").mkdir()
    server = Serving(["--no-open", "sub/../g.trn"], cwd=tmp_path)
    try:
        assert server.launch["graph"] == "sub/../g.trn"
        server.stop()
    finally:
        server.close()


def test_subcommand_word_after_an_option_is_the_file(tmp_path):
    write_graph(tmp_path / "render", types=2, nodes=5, edges=4)
    server = Serving(["--no-open", "--port", "0", "render"], cwd=tmp_path)
    try:
        assert server.launch["graph"] == "render"
        status, _, err = server.stop()
    finally:
        server.close()
    assert status == 0
    assert report_lines(err)[0] == SMALL_LINE


def test_second_command_on_the_same_port_fails_after_its_report(small, tmp_path):
    first = Serving(["--no-open", "--port", "0", "g.trn"], cwd=tmp_path)
    try:
        port = first.launch["port"]
        second = run_cli(["--no-open", "--port", str(port), "g.trn"], cwd=tmp_path)
        assert second.returncode == 1
        assert second.stdout == ""
        lines = report_lines(second.stderr)
        assert lines[0] == SMALL_LINE
        assert lines[1] == BOUNDS.format(30)
        assert_asset_line(lines[2])
        assert lines[3:] == ["tarnel-visual: Address already in use"]
        # The first goes on serving.
        assert first.get("/") >= 200
        status, _, _ = first.stop()
        assert status == 0
    finally:
        first.close()


def test_load_ceiling_of_zero_refuses_the_graph(small, tmp_path):
    run = run_cli(["--no-open", "--max-load-mb", "0", "g.trn"], cwd=tmp_path)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.startswith("tarnel-visual: could not load graph: ")
    assert run.stderr.count("\n") == 1


def test_not_a_graph_is_a_load_error(tmp_path):
    (tmp_path / "g.trn").write_bytes(b"not a graph at all")
    run = run_cli(["--no-open", "g.trn"], cwd=tmp_path)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.startswith("tarnel-visual: could not load graph: ")


# A mistyped graph path, as each form that opens a graph is given it.
MISTYPED = {
    "serve": ["--no-open", "gr.trn"],
    "render": ["render", "gr.trn"],
    "export": ["export", "gr.trn"],
}


@pytest.mark.parametrize("form", MISTYPED)
def test_a_missing_graph_is_named_by_every_form(small, tmp_path, form):
    run = run_cli(MISTYPED[form], cwd=tmp_path)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.splitlines() == [
        "tarnel-visual: could not load graph: opening 'gr.trn': No such file or directory "
        "(os error 2)"]


def test_without_a_browser_opener_it_says_where_and_serves_on(small, tmp_path):
    empty = tmp_path / "no-programs"
    empty.mkdir()
    server = Serving(["--port", "0", "g.trn"], cwd=tmp_path, env=environ_with(PATH=str(empty)))
    try:
        port = server.launch["port"]
        assert server.get("/") >= 200
        status, out, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    assert out == ""
    lines = report_lines(err)
    assert lines[3].startswith("tarnel-visual: could not open a browser (")
    assert lines[3].endswith(f"); visit http://127.0.0.1:{port}/")
    assert lines[4:] == ["tarnel-visual: shutting down"]


# {name, the fake opener's script after its first line, what line 5 says (None: nothing)}
OPENERS = [
    ("fails_and_says_why",
     "echo \"xdg-open: 882: lynx: not found\" >&2\n"
     "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
     "xdg-open: no method available for opening '{url}'"),
    ("fails_silently", "exit 4\n", "xdg-open exited with status 4"),
    # Its standard error closes before it ends: the end is still watched for.
    ("closes_its_error_output_then_fails", "exec 2>&-\nsleep 1\nexit 5\n",
     "xdg-open exited with status 5"),
    ("succeeds_and_talks", "echo \"opened\" >&2\n", None),
    # A browser that stays open is success, even if it ends badly later.
    ("stays_open_then_fails", "sleep 7\nexit 3\n", None),
    ("stays_open_without_error_output", "exec 2>&-\nsleep 7\nexit 3\n", None),
]


@pytest.mark.parametrize("name,script,says", OPENERS, ids=[c[0] for c in OPENERS])
def test_an_opener_that_starts_and_fails_is_reported(small, tmp_path, name, script, says):
    programs = tmp_path / "programs"
    programs.mkdir()
    started = tmp_path / "started"
    opener = programs / "xdg-open"
    opener.write_text(f'#!/bin/sh\ntouch "{started}"\n{script}')
    opener.chmod(0o755)
    server = Serving(["--port", "0", "g.trn"], cwd=tmp_path,
                     env=environ_with(PATH=f"{programs}:/usr/bin:/bin"))
    try:
        url = server.launch["url"]
        for _ in range(600):
            if started.exists():
                break
            time.sleep(0.05)
        assert started.exists()
        # Served while the opener runs or after it failed.
        assert server.get("/") >= 200
        if says is None:
            time.sleep(9 if name.startswith("stays_open") else 1)
        else:
            # The opener's failure is told while serving, however loaded the machine.
            assert server.wait_for_stderr("could not open a browser"), "no report of the opener"
        status, out, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    assert out == ""
    lines = report_lines(err)
    if says is None:
        assert "could not open a browser" not in err
        assert lines[3:] == ["tarnel-visual: shutting down"]
    else:
        assert lines[3:] == [
            f"tarnel-visual: could not open a browser ({says.format(url=url)}); visit {url}",
            "tarnel-visual: shutting down"]


def test_no_open_never_reports_a_browser(small, tmp_path):
    empty = tmp_path / "no-programs"
    empty.mkdir()
    server = Serving(["--no-open", "g.trn"], cwd=tmp_path, env=environ_with(PATH=str(empty)))
    try:
        status, _, err = server.stop()
    finally:
        server.close()
    assert status == 0
    assert "could not open a browser" not in err


async def demo_sync(url):
    ws = await ws_support.connect(url)
    try:
        return await ws_support.read_sync(ws)
    finally:
        await ws.close()


def test_serves_the_package_graph(tmp_path):
    assert PACKAGE_GRAPH.exists(), f"{PACKAGE_GRAPH} is not built"
    out_dir = tmp_path / "demo"
    subprocess.run([str(PACKAGE_GRAPH), str(out_dir), "--limit", "200"], check=True,
                   capture_output=True)
    server = Serving(["--no-open", str(out_dir / "packages.trn")])
    try:
        assert server.get("/") >= 200
        # A browser's socket gets the session, then the meta-graph naming the three node types.
        sync = asyncio.run(demo_sync(f"ws://127.0.0.1:{server.launch['port']}/ws"))
        assert [ws_support.frame(message[0])[0] for message in sync] == [
            ws_support.SESSION_INFO, ws_support.META_GRAPH_META, ws_support.SHARED_UPDATE]
        meta = ws_support.payload_json(sync[1][0])
        assert sorted(node["name"] for node in meta["nodes"]) == ["Maintainer", "Package",
                                                                  "Section"]
        status, _, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    first = report_lines(err)[0]
    assert first.startswith("tarnel-visual: 3 node types, ")


def test_environment_ceiling_applies_without_the_option(small, tmp_path):
    run = run_cli(["--no-open", "g.trn"], cwd=tmp_path, env=environ_with(TARNEL_MAX_LOAD_MB="0"))
    assert run.returncode == 1
    assert run.stderr.startswith("tarnel-visual: could not load graph: ")


def test_option_ceiling_outranks_the_environment(small, tmp_path):
    server = Serving(["--no-open", "--max-load-mb", "1000", "g.trn"], cwd=tmp_path,
                     env=environ_with(TARNEL_MAX_LOAD_MB="0"))
    try:
        status, _, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    assert report_lines(err)[0] == SMALL_LINE


def test_browser_opener_gets_the_url_and_cannot_write_to_stdout(small, tmp_path):
    programs = tmp_path / "programs"
    programs.mkdir()
    opened = tmp_path / "opened.txt"
    opener = programs / "xdg-open"
    opener.write_text(f'#!/bin/sh\necho "from the opener"\nprintf "%s" "$1" > "{opened}.part"\n'
                      f'mv "{opened}.part" "{opened}"\n')
    opener.chmod(0o755)
    server = Serving(["--port", "0", "g.trn"], cwd=tmp_path,
                     env=environ_with(PATH=f"{programs}:/usr/bin:/bin"))
    try:
        url = server.launch["url"]
        for _ in range(600):
            if opened.exists():
                break
            time.sleep(0.05)
        status, out, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    assert opened.read_text() == url
    assert out == ""
    assert "could not open a browser" not in err
