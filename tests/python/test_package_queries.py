"""The query engine agrees with a count made straight from the Debian package index: the package
graph builder writes the first 2000 packages of this machine's index as a graph (both file forms),
the query benchmark runs bench/queries/packages.json on each, and bench/queries/packages_expected.py
computes every query's result from the index text itself."""
import json
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, ROOT

sys.path.insert(0, str(ROOT / "bench" / "queries"))
import packages_expected  # noqa: E402

LIMIT = 2000
PACKAGE_GRAPH = BUILD_DIR / "tools" / "package_graph"
QUERY_BENCH = BUILD_DIR / "bench" / "query_bench"
QUERIES = ROOT / "bench" / "queries" / "packages.json"

# Queries that may stop with an error while the engine lacks what they use; when one runs, its
# result must agree like every other.
MAY_FAIL = {
    "team_maintainers": "toLower",
    "most_recommending": "size",
}


@pytest.fixture(scope="module")
def expected():
    packages = packages_expected.parse_index(packages_expected.read_index(), LIMIT)
    # The index of the machine (or its dpkg status) must give enough packages to mean something.
    assert len(packages) >= 200
    return packages_expected.expected_results(packages_expected.Graph(packages))


@pytest.fixture(scope="module")
def graph_dir(tmp_path_factory):
    for program in (PACKAGE_GRAPH, QUERY_BENCH):
        assert program.exists(), f"{program} is not built"
    out = tmp_path_factory.mktemp("package_graph")
    subprocess.run([str(PACKAGE_GRAPH), str(out), "--limit", str(LIMIT)], check=True,
                   capture_output=True)
    return out


@pytest.mark.parametrize("road", ["packages.trn", "packages"])
def test_engine_agrees_with_the_index(graph_dir, expected, road, tmp_path):
    rows = tmp_path / "rows.jsonl"
    run = subprocess.run([str(QUERY_BENCH), str(graph_dir / road), str(QUERIES), "--runs", "1",
                          "--rows", str(rows)], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stdout + run.stderr
    agreed, differing, missing, report = packages_expected.agreement(
        expected, packages_expected.read_rows(rows))
    assert differing == [], "\n".join(report)
    assert set(missing) <= set(MAY_FAIL), run.stdout
    assert len(agreed) + len(missing) == len(expected)


def test_every_query_has_an_expected_result(expected):
    names = [q["name"] for q in json.loads(QUERIES.read_text(encoding="utf-8"))]
    assert sorted(names) == sorted(expected)
