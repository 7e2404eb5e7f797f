"""Louvain, Leiden and label propagation agree with networkx and igraph on graphs with one clear
optimum, on every storage backend and on both the storage and the general path:
tests/engine/graph/algorithms/community_reference_main.cpp reads the graph and prints the
engine's levels.

The engine's modularity penalty is γ/(4m²) with m counted once per edge, so its resolution γ is
the textbook resolution γ/2; the references are called with that. They visit nodes in random
order, stop on a modularity threshold and refine at random, so only partitions are compared (as
sets of node sets), on graphs without ties: rings of cliques and planted partitions joined by weak
bridges, unit-weighted and weighted. Label propagation runs in place in ascending order with a
first-touched tie-break, so it is compared only where the answer is forced: disjoint cliques and
isolated nodes."""
import json
import random
import subprocess

import igraph
import networkx as nx
import pytest

from conftest import BUILD_DIR

DRIVER = BUILD_DIR / "tests" / "community_reference"
PATHS = ("memory", "mapped", "disk", "memory_scoped", "mapped_scoped", "disk_scoped")


def run_driver(nodes, edges, resolution, weighted):
    assert DRIVER.exists(), f"{DRIVER} is not built"
    text = f"{nodes}\n" + "".join(f"{s} {t} {w}\n" for s, t, w in edges)
    args = [str(DRIVER), repr(resolution)] + (["--weighted"] if weighted else [])
    out = subprocess.run(args, input=text, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def node_sets(partition):
    groups = {}
    for node, community in enumerate(partition):
        groups.setdefault(community, set()).add(node)
    return {frozenset(g) for g in groups.values()}


def as_sets(communities):
    return {frozenset(c) for c in communities}


def nx_graph(nodes, edges, weighted):
    g = nx.Graph()
    g.add_nodes_from(range(nodes))
    for s, t, w in edges:
        w = w if weighted else 1.0
        if g.has_edge(s, t):
            g[s][t]["weight"] += w
        else:
            g.add_edge(s, t, weight=w)
    return g


def ig_graph(nodes, edges, weighted):
    g = igraph.Graph(n=nodes, edges=[(s, t) for s, t, _ in edges])
    g.es["weight"] = [w if weighted else 1.0 for _, _, w in edges]
    return g


def ring_of_cliques(count, size, bridge=1.0, inner=1.0):
    edges = []
    for c in range(count):
        base = c * size
        edges += [(base + i, base + j, inner) for i in range(size) for j in range(i + 1, size)]
        edges.append((base + size - 1, ((c + 1) % count) * size, bridge))
    return count * size, edges


def planted(seed, groups, size, inside, bridges, inner=1.0, bridge=1.0):
    rng = random.Random(seed)
    edges = []
    for g in range(groups):
        members = list(range(g * size, (g + 1) * size))
        for i in members:
            for j in members:
                if i < j and rng.random() < inside:
                    edges.append((i, j, inner))
        # A spanning path keeps every group connected.
        edges += [(members[k], members[k + 1], inner) for k in range(size - 1)]
    for _ in range(bridges):
        a, b = rng.sample(range(groups), 2)
        edges.append((a * size + rng.randrange(size), b * size + rng.randrange(size), bridge))
    rng.shuffle(edges)
    return groups * size, edges


GRAPHS = {
    "ring of 8 five-cliques": (ring_of_cliques(8, 5), 2.0, False),
    "ring of 6 six-cliques, weighted bridges": (ring_of_cliques(6, 6, bridge=0.5), 1.0, True),
    "planted 6x15": (planted(1, 6, 15, 0.6, 8), 1.0, False),
    "planted 10x20, weighted": (planted(2, 10, 20, 0.5, 30, inner=3.0, bridge=1.0), 2.0, True),
    "planted 4x30, weak bridges": (planted(3, 4, 30, 0.4, 6, bridge=0.2), 1.0, True),
}


@pytest.mark.parametrize("name", sorted(GRAPHS))
def test_louvain_and_leiden_match_the_references(name):
    (nodes, edges), resolution, weighted = GRAPHS[name]
    doc = run_driver(nodes, edges, resolution, weighted)
    g = nx_graph(nodes, edges, weighted)
    textbook = resolution / 2
    nx_louvain = as_sets(
        nx.community.louvain_communities(g, weight="weight", resolution=textbook, seed=11))
    ig = ig_graph(nodes, edges, weighted)
    ig_louvain = {frozenset(c) for c in ig.community_multilevel(weights="weight",
                                                                 resolution=textbook)}
    ig_leiden = {frozenset(c) for c in ig.community_leiden(
        objective_function="modularity", weights="weight", resolution_parameter=textbook,
        n_iterations=-1)}
    assert nx_louvain == ig_louvain == ig_leiden, "the references should agree on this graph"
    for path in PATHS:
        louvain = doc[path]["louvain"]
        leiden = doc[path]["leiden"]
        assert node_sets(louvain[-1]) == nx_louvain, path
        assert node_sets(leiden[-1]) == ig_leiden, path
        # Modularity never falls from one Louvain level to the next.
        scores = [nx.community.modularity(g, node_sets(level), weight="weight",
                                          resolution=textbook) for level in louvain]
        assert all(b >= a - 1e-12 for a, b in zip(scores, scores[1:])), (path, scores)
        # Each level numbers its communities by first appearance.
        for level in louvain + leiden:
            seen = []
            for c in level:
                if c not in seen:
                    seen.append(c)
            assert seen == list(range(len(seen))), path


def test_label_propagation_on_disjoint_cliques_and_isolated_nodes():
    edges = []
    cliques = [(0, 4), (4, 9), (12, 15), (15, 22)]
    for lo, hi in cliques:
        edges += [(i, j, 1.0) for i in range(lo, hi) for j in range(i + 1, hi)]
    nodes = 25  # 9, 10, 11, 22, 23 and 24 stand alone
    random.Random(4).shuffle(edges)
    doc = run_driver(nodes, edges, 1.0, False)
    g = nx_graph(nodes, edges, False)
    expected = as_sets(nx.community.label_propagation_communities(g))
    assert expected == as_sets(nx.connected_components(g))
    for path in PATHS:
        assert node_sets(doc[path]["label_propagation"]) == expected, path


def sparse(seed, nodes, edges):
    rng = random.Random(seed)
    return nodes, [(rng.randrange(nodes), rng.randrange(nodes), rng.choice((1.0, 2.0, 0.5)))
                   for _ in range(edges)]


@pytest.mark.parametrize("seed,resolution,weighted", [(21, 1.0, False), (22, 2.0, True),
                                                      (23, 0.5, True)])
def test_louvain_modularity_never_falls_between_levels(seed, resolution, weighted):
    # Sparse random graphs (self-loops and parallel edges included) go through several levels;
    # their ties rule out a comparison of partitions, not of the quality each level reaches.
    nodes, edges = sparse(seed, 400, 600)
    doc = run_driver(nodes, edges, resolution, weighted)
    g = nx.MultiGraph()
    g.add_nodes_from(range(nodes))
    g.add_weighted_edges_from((s, t, w if weighted else 1.0) for s, t, w in edges)
    for path in PATHS:
        levels = doc[path]["louvain"]
        assert len(levels) >= 2, path
        scores = [nx.community.modularity(g, node_sets(level), weight="weight",
                                          resolution=resolution / 2) for level in levels]
        assert all(b >= a - 1e-12 for a, b in zip(scores, scores[1:])), (path, scores)
