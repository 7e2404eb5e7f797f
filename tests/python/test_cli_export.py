"""`tarnel-visual export` run as a user runs it: the file lands in the working directory under its
derived name, real readers read it back (networkx for GraphML and GEXF, csv, json), and the one
JSON line on standard output and the notes on standard error say what was written."""
import csv
import json

import networkx as nx
import pytest

from cli_process import assert_a_failed_write_keeps_the_old_file, run_cli, write_graph

SELECTION_NOTE = (
    "the nodes are exactly the ones selected; the edges are every edge this graph holds between "
    "them, which can be MORE than you saw \u2014 a link the view's byte budget refused, or one a "
    "query's rows never mentioned, is still an edge in this file")
D3_NOTE = ("D3 JSON omits a genuine node property named type because that name is reserved for "
           "the structural node type")
NOTHING = ("tarnel-visual: there is nothing to export: no instance nodes are loaded. Expand a type "
           "or run a query with 'show in graph' first.")
ALL = "MATCH (n) RETURN n"


@pytest.fixture
def graph(tmp_path):
    return write_graph(tmp_path / "graph.trn", types=3, nodes=40, edges=60)


def summary_line(proc):
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.endswith("\n") and proc.stdout.count("\n") == 1
    line = json.loads(proc.stdout)
    assert list(line) == ["out", "format", "nodes", "bytes", "notes"]
    return line


def note_lines(proc):
    return [l for l in proc.stderr.splitlines() if l.startswith("tarnel-visual: ")]


def test_whole_graph_as_graphml(tmp_path, graph):
    proc = run_cli(["export", "graph.trn"], cwd=tmp_path)
    line = summary_line(proc)
    path = tmp_path / "graph.graphml"
    read = nx.read_graphml(path)
    assert read.number_of_nodes() == 40
    assert read.number_of_edges() > 0
    assert line == {"out": "graph.graphml", "format": "graphml", "nodes": 40,
                    "bytes": path.stat().st_size, "notes": [SELECTION_NOTE]}
    assert note_lines(proc) == ["tarnel-visual: " + SELECTION_NOTE]


def test_gexf_read_back(tmp_path, graph):
    line = summary_line(run_cli(["export", "graph.trn", "--format", "gexf"], cwd=tmp_path))
    assert line["out"] == "graph.gexf"
    assert nx.read_gexf(tmp_path / "graph.gexf").number_of_nodes() == 40


def test_edge_csv_of_a_query_has_no_query_suffix(tmp_path, graph):
    line = summary_line(run_cli(["export", "graph.trn", "--format", "csv-edges", "--cypher", ALL],
                                cwd=tmp_path))
    assert line["out"] == "graph-edges.csv"
    with open(tmp_path / "graph-edges.csv", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["source", "target", "type"]
    assert len(rows) > 1


def test_node_csv_of_a_query(tmp_path, graph):
    line = summary_line(run_cli(["export", "graph.trn", "--format", "csv", "--cypher",
                                 "MATCH (n) RETURN n LIMIT 7"], cwd=tmp_path))
    assert (line["out"], line["nodes"]) == ("graph-query.csv", 7)
    with open(tmp_path / "graph-query.csv", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["id", "type", "title"]
    assert len(rows) == 8


def test_d3_json_has_two_notes(tmp_path, graph):
    proc = run_cli(["export", "graph.trn", "--format", "json"], cwd=tmp_path)
    line = summary_line(proc)
    data = json.loads((tmp_path / "graph.json").read_text())
    assert len(data["nodes"]) == 40 and "links" in data
    assert line["notes"] == [SELECTION_NOTE, D3_NOTE]
    assert note_lines(proc) == ["tarnel-visual: " + SELECTION_NOTE, "tarnel-visual: " + D3_NOTE]


def test_a_bounded_query_warns_before_the_notes(tmp_path):
    write_graph(tmp_path / "big.trn", types=2, nodes=6000, edges=10)
    proc = run_cli(["export", "big.trn", "--format", "csv", "--cypher", ALL], cwd=tmp_path)
    line = summary_line(proc)
    # At most 5000 rows, fewer when the table's byte ceiling cuts first; each row is one node.
    assert 0 < line["nodes"] <= 5000
    with open(tmp_path / "big-query.csv", newline="") as f:
        assert len(list(csv.reader(f))) == line["nodes"] + 1
    assert note_lines(proc) == [
        f"tarnel-visual: the query was bounded at {line['nodes']} of 6000 rows; the export is "
        "that subset",
        "tarnel-visual: " + SELECTION_NOTE]


def test_explicit_out_replaces_an_existing_file(tmp_path, graph):
    (tmp_path / "x.csv").write_text("old")
    line = summary_line(run_cli(["export", "graph.trn", "--format", "csv", "-o", "x.csv"],
                                cwd=tmp_path))
    assert line["out"] == "x.csv"
    assert (tmp_path / "x.csv").read_text().startswith("id,type,title")


def test_a_failed_write_leaves_the_old_file_whole(tmp_path, graph):
    assert_a_failed_write_keeps_the_old_file(
        tmp_path, ["export", "graph.trn", "--format", "csv", "-o", "keep.csv"], "keep.csv")


def test_a_device_is_written_in_place(tmp_path, graph):
    line = summary_line(run_cli(["export", "graph.trn", "-o", "/dev/null"], cwd=tmp_path))
    assert line["out"] == "/dev/null" and line["bytes"] > 0
    assert sorted(p.name for p in tmp_path.iterdir()) == ["graph.trn"]


def test_a_link_at_the_path_keeps_pointing_at_the_new_content(tmp_path, graph):
    (tmp_path / "real.csv").write_text("old")
    (tmp_path / "link.csv").symlink_to("real.csv")
    summary_line(run_cli(["export", "graph.trn", "--format", "csv", "-o", "link.csv"],
                         cwd=tmp_path))
    assert (tmp_path / "link.csv").is_symlink()
    assert (tmp_path / "real.csv").read_text().startswith("id,type,title")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["graph.trn", "link.csv", "real.csv"]


# {name, arguments after `export`, the last line of standard error}
FAILURES = [
    ("scalar_query", ["graph.trn", "--cypher", "MATCH (n) RETURN count(n)"], NOTHING),
    ("missing_graph", ["missing.trn"], None),
]


@pytest.mark.parametrize("name,args,last", FAILURES, ids=[c[0] for c in FAILURES])
def test_failures_write_no_file(tmp_path, graph, name, args, last):
    proc = run_cli(["export", *args], cwd=tmp_path)
    assert proc.returncode == 1
    assert proc.stdout == ""
    assert proc.stderr.splitlines()[-1].startswith(last or "tarnel-visual: could not load graph")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["graph.trn"]
