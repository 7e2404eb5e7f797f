"""PageRank and the shortest-path searches agree with networkx on seeded random multigraphs (with
self-loops and parallel edges), on every storage backend: tests/engine/graph/algorithms/
algorithm_reference_main.cpp prints the graph and the engine's results, and the graph is rebuilt
here as a networkx MultiDiGraph.

Known deviations, which the comparisons allow for: the engine stops PageRank when the L1 change is
below the tolerance (networkx at below N times it) and returns its last ranks instead of raising;
both run to a tight tolerance here, so they meet within 1e-9. The engine repeats a directed node
sequence once per parallel edge on a step and stops at 256 paths, so path sets are compared on
simple graphs.

The centrality, k-core, component, triangle, clustering and eccentricity measures are compared on
the same kind of graphs: degree and closeness with the multigraph (closeness by incoming distance,
normalized as networkx's wf_improved), the others with the simple undirected graph without
self-loops, and eccentricities and the diameter with igraph, which, as the engine, ignores the
other components. networkx gives a lone node degree centrality 1 where the engine gives 0; the
graphs here have more than one node."""
import json
import subprocess

import igraph
import networkx as nx
import pytest

from conftest import BUILD_DIR

DRIVER = BUILD_DIR / "tests" / "algorithm_reference"
BACKENDS = ("memory", "mapped", "disk")
MAX_PATHS = 256


def run_driver(seed, nodes, edges, simple=False):
    assert DRIVER.exists(), f"{DRIVER} is not built"
    args = [str(DRIVER), str(seed), str(nodes), str(edges)] + (["--simple"] if simple else [])
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def multigraph(doc):
    g = nx.MultiDiGraph()
    g.add_nodes_from(range(doc["nodes"]))
    g.add_edges_from((s, t) for s, t in doc["edges"])
    return g


def reference_pagerank(g):
    try:
        import scipy  # noqa: F401  (nx.pagerank computes with it)
    except ImportError:
        # networkx's own power iteration, which nx.pagerank replaces with scipy's when present.
        from networkx.algorithms.link_analysis.pagerank_alg import _pagerank_python
        return _pagerank_python(g, alpha=0.85, tol=1e-13, max_iter=1000)
    return nx.pagerank(g, alpha=0.85, tol=1e-13, max_iter=1000)


def hops(g, s, t):
    try:
        return nx.shortest_path_length(g, s, t)
    except nx.NetworkXNoPath:
        return None


# The first and the last graph are dense enough to hold self-loops and parallel edges; the last
# is above the 4,096 nodes from which the engine iterates on its thread pool.
@pytest.mark.parametrize("seed,nodes,edges,multi", [(1, 30, 90, True), (2, 200, 500, False),
                                                    (3, 1000, 1500, False),
                                                    (4, 5000, 20000, True)])
def test_pagerank_matches_networkx(seed, nodes, edges, multi):
    doc = run_driver(seed, nodes, edges)
    g = multigraph(doc)
    if multi:
        pairs = [tuple(e) for e in doc["edges"]]
        assert any(s == t for s, t in pairs), "the graph should hold a self-loop"
        assert len(set(pairs)) < len(pairs), "the graph should hold parallel edges"
    expected = reference_pagerank(g)
    for backend in BACKENDS:
        ranks = doc["backends"][backend]["pagerank"]
        assert sorted(node for node, _ in ranks) == list(range(nodes)), backend
        scores = [score for _, score in ranks]
        assert scores == sorted(scores, reverse=True), backend
        for node, score in ranks:
            assert score == pytest.approx(expected[node], abs=1e-9), (backend, node)


@pytest.mark.parametrize("seed,nodes,edges", [(5, 60, 90), (6, 300, 450), (7, 40, 160)])
def test_hop_counts_match_networkx(seed, nodes, edges):
    doc = run_driver(seed, nodes, edges)
    g = multigraph(doc)
    undirected = g.to_undirected()
    for backend in BACKENDS:
        for pair in doc["backends"][backend]["pairs"]:
            s, t = pair["source"], pair["target"]
            assert pair["hops"] == hops(undirected, s, t), (backend, s, t)
            assert pair["directed_hops"] == hops(g, s, t), (backend, s, t)


def path_set(paths):
    return {tuple(p) for p in paths}


def reference_paths(g, s, t):
    try:
        return {tuple(p) for p in nx.all_shortest_paths(g, s, t)}
    except nx.NetworkXNoPath:
        return set()


@pytest.mark.parametrize("seed,nodes,edges", [(8, 60, 120), (9, 200, 600), (10, 30, 150)])
def test_all_shortest_paths_match_networkx_on_simple_graphs(seed, nodes, edges):
    doc = run_driver(seed, nodes, edges, simple=True)
    g = nx.DiGraph()
    g.add_nodes_from(range(doc["nodes"]))
    g.add_edges_from((s, t) for s, t in doc["edges"])
    undirected = g.to_undirected()
    for backend in BACKENDS:
        for pair in doc["backends"][backend]["pairs"]:
            s, t = pair["source"], pair["target"]
            for key, graph in (("paths", undirected), ("directed_paths", g)):
                got = pair[key]
                expected = reference_paths(graph, s, t)
                assert len(got) == len(path_set(got)), (backend, key, s, t)
                if len(expected) <= MAX_PATHS:
                    assert path_set(got) == expected, (backend, key, s, t)
                else:
                    assert len(got) == MAX_PATHS and path_set(got) <= expected
                hop = None if not got else len(got[0]) - 1
                assert pair["hops" if key == "paths" else "directed_hops"] == hop


def run_measures(seed, nodes, edges):
    assert DRIVER.exists(), f"{DRIVER} is not built"
    args = [str(DRIVER), str(seed), str(nodes), str(edges), "--measures"]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def simple_graph(doc):
    """The undirected simple graph: parallel and opposite edges merged, self-loops dropped."""
    g = nx.Graph()
    g.add_nodes_from(range(doc["nodes"]))
    g.add_edges_from((s, t) for s, t in doc["edges"] if s != t)
    return g


def assert_scores(got, expected, what, abs_tol=1e-9):
    assert sorted(node for node, _ in got) == sorted(expected), what
    for node, score in got:
        assert score == pytest.approx(expected[node], abs=abs_tol), (what, node)


# Seeded random multigraphs with self-loops and parallel edges, the middle one sparse enough to
# fall apart into several components.
@pytest.mark.parametrize("seed,nodes,edges", [(11, 30, 80), (12, 120, 200), (13, 400, 1200)])
def test_measures_match_networkx_and_igraph(seed, nodes, edges):
    doc = run_measures(seed, nodes, edges)
    multi = multigraph(doc)
    pairs = [tuple(e) for e in doc["edges"]]
    assert any(s == t for s, t in pairs), "the graph should hold a self-loop"
    simple = simple_graph(doc)
    expected = {
        "degree": nx.degree_centrality(multi),
        "closeness": nx.closeness_centrality(multi, wf_improved=True),
        "closeness_raw": nx.closeness_centrality(multi, wf_improved=False),
        "betweenness": nx.betweenness_centrality(simple, normalized=True),
        "clustering": nx.clustering(simple),
    }
    cores = nx.core_number(simple)
    components = {frozenset(c) for c in nx.connected_components(simple)}
    triangles = sum(nx.triangles(simple).values()) // 3
    transitivity = nx.transitivity(simple)
    ig = igraph.Graph(n=nodes, edges=list(simple.edges()), directed=False)
    eccentricity = [int(e) for e in ig.eccentricity()]
    diameter = ig.diameter(directed=False, unconn=True)
    for backend in BACKENDS:
        got = doc["backends"][backend]
        for key, reference in expected.items():
            assert_scores(got[key], reference, (backend, key))
        assert dict(got["coreness"]) == cores, backend
        assert {frozenset(c) for c in got["components"]} == components, backend
        sizes = [len(c) for c in got["components"]]
        assert sizes == sorted(sizes, reverse=True), backend
        assert got["triangles"] == triangles, backend
        assert got["transitivity"] == pytest.approx(transitivity, abs=1e-12), backend
        assert dict(got["eccentricity"]) == dict(enumerate(eccentricity)), backend
        assert got["diameter"] == diameter, backend
