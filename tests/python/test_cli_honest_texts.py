"""What the command, the JSON API and the Python module tell a user, checked where a text or a
flag once said something false: a zero time-out, hints naming options this program lacks, a
load refusal's counts and option names, a picture's cut and counts, unknown API routes, the
index list of `/api/describe`, and a refusal of the output path that came after the work."""
import json
import re
import subprocess
import urllib.error
import urllib.request

import pytest

from api_support import post_json
from cli_process import PACKAGE_GRAPH, Serving, run_cli, write_graph
from native_support import run_case


@pytest.fixture
def small(tmp_path):
    return write_graph(tmp_path / "g.trn", types=2, nodes=5, edges=4)


@pytest.fixture(scope="module")
def packages(tmp_path_factory):
    """The package graph of this machine, its first 3,000 packages."""
    assert PACKAGE_GRAPH.exists(), f"{PACKAGE_GRAPH} is not built"
    out = tmp_path_factory.mktemp("packages")
    subprocess.run([str(PACKAGE_GRAPH), str(out), "--limit", "3000"], check=True,
                   capture_output=True)
    return out / "packages.trn"


def get(port, path):
    """(status, content type, body text) of GET `path`, an error status included."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as response:
            return response.status, response.headers["content-type"], response.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.headers["content-type"], error.read().decode()


# --- a time-out of zero is no deadline, everywhere a viewer query runs ---------------------------

def test_serve_with_a_zero_time_out_answers_queries(small, tmp_path):
    server = Serving(["--no-open", "--query-timeout-secs", "0", "g.trn"], cwd=tmp_path)
    try:
        port = server.launch["port"]
        for query, expected in [("RETURN 1 AS one", [[1]]),
                                ("MATCH (n) RETURN count(n) AS c", [[5]])]:
            status, body = post_json(port, "/api/cypher", {"query": query})
            assert status == 200, body
            assert body["data"] == expected
        status, _, err = server.stop()
    finally:
        server.close()
    assert status == 0, err
    assert err.splitlines()[1] == ("tarnel-visual: response bound 5000 nodes/expansion, "
                                   "5000 rows/query, no query timeout")


@pytest.mark.parametrize("command", ["render", "export"])
def test_one_shot_commands_with_a_zero_time_out_run_their_query(small, tmp_path, command):
    out = tmp_path / f"out.{command}"
    run = run_cli([command, "g.trn", "--cypher", "MATCH (n:T0) RETURN n", "--query-timeout-secs",
                   "0", "-o", str(out)], cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    line = json.loads(run.stdout)
    assert line["nodes"] == 3
    assert out.stat().st_size == line["bytes"]


def test_python_serve_with_a_zero_time_out_answers_queries(small):
    value = run_case(f"""
        from api_support import post_json
        server = _native._serve_path({str(small)!r}, port=0, query_timeout_secs=0)
        try:
            report(post_json(server.port, "/api/cypher", {{"query": "RETURN 1 AS one"}}))
        finally:
            server.close()
    """)
    status, body = value
    assert status == 200, body
    assert body["data"] == [[1]]


# --- the engine's hints name what this program offers ---------------------------------------------

FOREIGN_OPTIONS = ["timeout_ms", "--timeout-ms", "set_default_timeout", "tarnel-bolt-server",
                   "--allow-csv-import", "set_embedder", "ExecuteOptions", "build_text_index",
                   "raise max_work_units"]


def test_the_work_budget_refusal_says_what_a_viewer_user_can_do(small, tmp_path):
    server = Serving(["--no-open", "g.trn"], cwd=tmp_path)
    try:
        status, body = post_json(server.launch["port"], "/api/cypher",
                                 {"query": "UNWIND range(1, 2100000) AS a RETURN count(*)"})
        server.stop()
    finally:
        server.close()
    assert status == 422
    assert body["error"].endswith("Add a LIMIT or narrow the pattern."), body
    assert not [name for name in FOREIGN_OPTIONS if name in body["error"]]


def test_export_names_the_time_out_option_of_this_command(small, tmp_path):
    # One nanosecond cannot be asked for; a time-out of one second over a long query is.
    query = ("MATCH (a), (b), (c), (d), (e), (f), (g), (h), (i), (j), (k), (l) "
             "RETURN count(*) AS c")
    run = run_cli(["export", "g.trn", "--cypher", query, "--query-timeout-secs", "1", "-o",
                   str(tmp_path / "x.graphml")], cwd=tmp_path)
    assert run.returncode == 1
    message = run.stderr.splitlines()[-1]
    assert "--query-timeout-secs N" in message, message
    assert "query_timeout_secs=N in Python" in message
    assert not [name for name in FOREIGN_OPTIONS if name in message]


# --- the load ceiling's refusal --------------------------------------------------------------------

def test_a_load_refusal_names_no_unknown_count_and_the_option_given(packages, tmp_path):
    run = run_cli(["--no-open", "--max-load-mb", "0", str(packages)], cwd=tmp_path)
    assert run.returncode == 1
    message = run.stderr
    assert "for the graph's node rows and their columns" in message, message
    assert not re.search(r"graph's \d+ node rows", message)
    assert "(--max-load-mb, or max_load_mb= in Python)" in message
    assert "LoadOptions" not in message


def test_a_load_refusal_by_the_environment_names_the_variable(packages, tmp_path):
    import os
    run = run_cli(["--no-open", str(packages)], cwd=tmp_path,
                  env=dict(os.environ, TARNEL_MAX_LOAD_MB="0"))
    assert run.returncode == 1
    assert "ceiling this load was given (TARNEL_MAX_LOAD_MB)" in run.stderr, run.stderr


# --- pictures: cut flags and drawn counts ---------------------------------------------------------

def test_a_meta_picture_with_types_left_out_is_truncated(packages, tmp_path):
    run = run_cli(["render", str(packages), "--width", "200", "--height", "200", "--format",
                   "svg", "-o", str(tmp_path / "m.svg")], cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    line = json.loads(run.stdout)
    assert line["types_shown"] < line["types_total"]
    assert line["truncated"] is True


def test_a_folded_picture_counts_what_it_draws(packages, tmp_path):
    out = tmp_path / "e.svg"
    run = run_cli(["render", str(packages), "--expand", "type=Section", "rel=IN_SECTION",
                   "--limit", "5000", "-o", str(out)], cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    line = json.loads(run.stdout)
    assert line["folded"] > 0
    svg = out.read_text()
    fans = int(re.search(r">([\d,]+) folded into (\d+) fans<", svg).group(2))
    drawn = re.search(r">([\d,]+) nodes / ([\d,]+) links drawn<", svg)
    nodes_drawn = int(drawn.group(1).replace(",", ""))
    assert nodes_drawn == line["nodes"] - line["folded"] + fans
    # The JSON keeps counting what was handed to the drawing.
    assert line["nodes"] > nodes_drawn


# --- the JSON API ----------------------------------------------------------------------------------

def test_unknown_api_paths_answer_the_apis_not_found(small, tmp_path):
    server = Serving(["--no-open", "g.trn"], cwd=tmp_path)
    try:
        port = server.launch["port"]
        for path in ["/api/nope", "/api/view_state", "/api/describe/more?x=1"]:
            status, content_type, body = get(port, path)
            assert (status, content_type) == (404, "application/json"), path
            assert json.loads(body) == {"error": f"no API route at {path.split('?')[0]}"}
        # A client-side route outside the API is still the page.
        status, content_type, body = get(port, "/some/view")
        assert status == 200 and content_type.startswith("text/html")
        server.stop()
    finally:
        server.close()


def test_describe_lists_every_index_the_graph_has(packages, tmp_path):
    server = Serving(["--no-open", str(packages)], cwd=tmp_path)
    try:
        port = server.launch["port"]
        status, _, body = get(port, "/api/describe")
        assert status == 200
        indexes = json.loads(body)["schema"]["indexes"]
        status, shown = post_json(port, "/api/cypher", {"query": "SHOW INDEXES"})
        assert status == 200, shown
        server.stop()
    finally:
        server.close()
    assert "Package.name" in indexes
    assert len(indexes) == len(shown["cells"][0])


# --- refusals known before the work ---------------------------------------------------------------

@pytest.mark.parametrize("command", ["render", "export"])
def test_writing_over_the_graph_is_refused_before_it_is_loaded(small, tmp_path, command):
    # A ceiling of zero refuses the load: the refusal of the path comes first.
    run = run_cli([command, "g.trn", "--max-load-mb", "0", "-o", "g.trn"], cwd=tmp_path)
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr.splitlines()[-1].endswith(
        "that is the graph this command reads; choose another --out"), run.stderr
    assert "could not load graph" not in run.stderr
