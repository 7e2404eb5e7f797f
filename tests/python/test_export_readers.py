"""Graph tools read our exports: networkx reads the GraphML and GEXF files, the csv module the
CSV tables, and json the D3 document. The C++ test ExportFiles.WritesFixtureExports writes them."""
import csv
import json
import os
import subprocess

import pytest

from conftest import BUILD_DIR

networkx = pytest.importorskip("networkx")

TEST_BINARY = BUILD_DIR / "tests" / "engine_io_tests"


@pytest.fixture(scope="module")
def export_dir(tmp_path_factory):
    if not TEST_BINARY.exists():
        pytest.skip(f"{TEST_BINARY} is not built")
    out = tmp_path_factory.mktemp("exports")
    env = dict(os.environ, TARNEL_EXPORT_DIR=str(out))
    subprocess.run([str(TEST_BINARY), "--gtest_filter=ExportFiles.WritesFixtureExports"],
                   env=env, check=True, capture_output=True)
    return out


def test_graphml(export_dir):
    g = networkx.read_graphml(export_dir / "graph.graphml")
    assert g.number_of_nodes() == 4
    assert g.number_of_edges() == 4
    assert g.nodes["n0"]["title"] == 'Ann, "the" <first>'
    assert g.nodes["n1"]["title"] == "Bob\tB"
    assert g.nodes["n2"]["type"] == "City"
    assert g.nodes["n2"]["title"] == "Zürich"
    assert json.loads(g.nodes["n0"]["properties"]) == {"age": 42}
    assert g.edges["n0", "n1"]["connection_type"] == "KNOWS"
    assert json.loads(g.edges["n0", "n1"]["properties"]) == {"since": 2020}


def test_gexf(export_dir):
    g = networkx.read_gexf(export_dir / "graph.gexf")
    assert g.number_of_nodes() == 4
    assert g.number_of_edges() == 4
    assert g.nodes["0"]["label"] == 'Ann, "the" <first>'
    assert g.nodes["2"]["type"] == "City"
    assert g.edges["1", "2"]["connection_type"] == "LIVES_IN"


def test_csv(export_dir):
    with open(export_dir / "nodes.csv", newline="", encoding="utf-8") as f:
        nodes = list(csv.DictReader(f))
    with open(export_dir / "edges.csv", newline="", encoding="utf-8") as f:
        edges = list(csv.DictReader(f))
    assert len(nodes) == 4
    assert nodes[0] == {"id": "0", "type": "Person", "title": 'Ann, "the" <first>'}
    assert nodes[3]["title"] == ""
    assert len(edges) == 4
    assert {"source": "3", "target": "3", "type": "SELF"} in edges


def test_json(export_dir):
    doc = json.loads((export_dir / "graph.json").read_text(encoding="utf-8"))
    assert len(doc["nodes"]) == 4
    assert len(doc["links"]) == 4
    assert doc["nodes"][0] == {"id": "a1", "type": "Person", "title": 'Ann, "the" <first>', "age": 42}
