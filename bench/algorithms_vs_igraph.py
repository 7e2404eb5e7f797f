#!/usr/bin/env python3
"""Graph algorithms of the engine against python3-igraph on the DEPENDS_ON subgraph of the Debian
package graph: PageRank, weakly connected components, k-core, triangle count (with the
transitivity) and the local clustering coefficient.

The package graph is written by build/release/tools/package_graph (or taken from --graph, a folder
holding packages.trn and the packages directory). The engine runs each algorithm as a CALL through
build/release/bench/query_bench, on the container and on the directory, with TARNEL_QUERY_THREADS=1
and with every core; each timed query includes the query around the CALL (a small aggregate over
the yielded rows). igraph runs on the same graph: the Package nodes and their DEPENDS_ON edges,
read back from the engine with a plain MATCH. Results are checked before any time is printed:
PageRank within 1e-6 per node (the engine iterates to an L1 change of 1e-6, igraph solves
exactly), the other measures exactly (the clustering coefficient and transitivity within 1e-12).

What each timer covers. Both sides are timed three ways: the first call in a fresh process, the
first call on a graph opened (built) anew in a running process, and repeated calls. Neither side
times the load of the graph.
- The engine's repeated call: one whole query through query_bench (parse, plan, the scoped node
  list, the algorithm, its rows and the aggregate over them), best of --runs runs after one
  untimed warm-up run of the same query in the same process; PageRank, k-core, the triangle
  count and the clustering coefficient keep their adjacency with the graph, so these runs take it
  from the warm-up run.
- The engine's first call in a fresh process: the same whole query as the first query of a
  process that has just opened the graph (query_bench --first times that warm-up run): the
  adjacency is built, every working array and every page of the code it runs is new to the
  process; the query pool, which opening a graph starts on a thread of its own, may still be
  starting. Best of --runs processes.
- The engine's first call on a graph opened anew: the same whole query as the first query on a
  graph object opened again in the process that ran the timed runs (query_bench --reopen; the
  earlier graph object released, the open untimed): the adjacency is built anew, the code and
  the allocator are in use already. Best of --runs graph objects.
- igraph's repeated call: the call on a graph object built before any timer starts, and the
  Python list of its result (`membership`; the coreness and the PageRank lists are made by the
  call), best of --runs calls on the same object.
- igraph's first call in a fresh process: the same call as the first igraph call of a new Python
  process that has imported igraph and built the graph object (both untimed), best of --runs
  processes.
- igraph's first call on a graph object built anew: the same call as the first call on a graph
  object built just before it in this process (its construction, and for the undirected measures
  `as_undirected` and `simplify`, untimed, as the engine's load is), best of --runs new objects.

Prints, per algorithm, igraph's best times and the engine's, with the ratios engine / igraph,
for each of the three ways.
--threads N runs the every-core form with N query threads instead of the engine's default (the
online processor count, which a CPU affinity mask does not lower): give the mask's size when
the benchmark runs under taskset.
A benchmark: never part of the test command.

usage: algorithms_vs_igraph.py [--build build/release] [--graph DIR | --limit N] [--runs N]
                               [--threads N]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import igraph

ROOT = Path(__file__).resolve().parent.parent
SCOPE_SET = "{node_type: 'Package', connection_types: ['DEPENDS_ON']}"
SCOPE_TYPES = "{node_types: ['Package'], connection_types: ['DEPENDS_ON']}"

# name → (query whose rows are checked, query that is timed)
ALGORITHMS = {
    "pagerank": (
        f"CALL pagerank({SCOPE_SET}) YIELD node, score RETURN node.name AS name, score",
        f"CALL pagerank({SCOPE_SET}) YIELD node, score RETURN count(*) AS n, max(score) AS top"),
    "components": (
        f"CALL connected_components({SCOPE_SET}) YIELD node, component "
        "RETURN node.name AS name, component",
        f"CALL connected_components({SCOPE_SET}) YIELD node, component "
        "RETURN count(*) AS n, max(component) AS last"),
    "k_core": (
        f"CALL k_core({SCOPE_TYPES}) YIELD node, coreness RETURN node.name AS name, coreness",
        f"CALL k_core({SCOPE_TYPES}) YIELD node, coreness "
        "RETURN count(*) AS n, max(coreness) AS top"),
    "triangles": (
        f"CALL triangle_count({SCOPE_TYPES}) YIELD triangles, transitivity "
        "RETURN triangles, transitivity",
        f"CALL triangle_count({SCOPE_TYPES}) YIELD triangles, transitivity "
        "RETURN triangles, transitivity"),
    "clustering": (
        f"CALL clustering_coefficient({SCOPE_TYPES}) YIELD node, coefficient "
        "RETURN node.name AS name, coefficient",
        f"CALL clustering_coefficient({SCOPE_TYPES}) YIELD node, coefficient "
        "RETURN count(*) AS n, max(coefficient) AS top"),
}
EXPORT = {
    "names": "MATCH (p:Package) RETURN p.name AS name",
    "edges": "MATCH (a:Package)-[:DEPENDS_ON]->(b:Package) RETURN a.name AS s, b.name AS t",
}
FORMS = ("packages.trn", "packages")


def write_queries(path, queries):
    path.write_text(json.dumps([{"name": n, "q": q} for n, q in queries.items()]),
                    encoding="utf-8")


def run_bench(query_bench, graph, queries_file, runs, threads=None, rows=None, first=False,
              reopen=None):
    """Best ms per query of the timed runs; with `first`, the ms of each query's first run; with
    `reopen`, the best ms of each query as the first query on `reopen` graphs opened anew."""
    env = dict(os.environ)
    env.pop("TARNEL_QUERY_THREADS", None)
    if threads is not None:
        env["TARNEL_QUERY_THREADS"] = str(threads)
    args = [str(query_bench), str(graph), str(queries_file), "--runs", str(runs)]
    if rows is not None:
        args += ["--rows", str(rows)]
    if first:
        args.append("--first")
    if reopen is not None:
        args += ["--reopen", str(reopen)]
    run = subprocess.run(args, capture_output=True, text=True, env=env)
    if run.returncode != 0:
        sys.exit(f"query_bench failed on {graph}:\n{run.stdout}{run.stderr}")
    best = {}
    for line in run.stdout.splitlines():
        m = re.match(r"^(\S+)\s+(\d+)\s+([\d.]+)\s+([\d.]+)((?:\s+[\d.]+)*)$", line)
        if m:
            extra = m.group(5).split()
            best[m.group(1)] = float(extra[-1] if (first or reopen) else m.group(3))
    return best


def first_calls(query_bench, graph, tmp, runs, threads):
    """Best ms of each algorithm's query as the first query after the graph is opened, over
    `runs` processes each."""
    best = {}
    for name, (_, timed) in ALGORITHMS.items():
        queries_file = tmp / f"first-{name}.json"
        write_queries(queries_file, {name: timed})
        best[name] = min(run_bench(query_bench, graph, queries_file, 1, threads=threads,
                                   first=True)[name] for _ in range(runs))
    return best


def reopened_first_calls(query_bench, graph, tmp, runs, threads):
    """Best ms of each algorithm's query as the first query on a graph opened anew in a running
    process, over `runs` graph objects."""
    queries_file = tmp / "reopen.json"
    write_queries(queries_file, {name: timed for name, (_, timed) in ALGORITHMS.items()})
    return run_bench(query_bench, graph, queries_file, 1, threads=threads, reopen=runs)


def read_rows(path):
    out = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        doc = json.loads(line)
        out[doc["name"]] = [dict(zip(doc["columns"], row)) for row in doc["rows"]]
    return out


def best_of(runs, call):
    times = []
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = call()
        times.append((time.perf_counter() - start) * 1000.0)
    return min(times), result


def igraph_graphs(names, edges):
    """The directed graph and its simple undirected form (which the engine's undirected measures
    use: parallel and opposite edges once, no self-loops)."""
    index = {name: i for i, name in enumerate(names)}
    directed = igraph.Graph(n=len(names), edges=[(index[s], index[t]) for s, t in edges],
                            directed=True)
    simple = directed.as_undirected()
    simple.simplify()
    return directed, simple


# name → (whether it runs on the simple undirected form, the call)
def _triangles(simple):
    # igraph counts triangles inside its transitivity; the count follows from the connected
    # triples (listing the triangles would time the building of a Python list instead).
    transitivity = simple.transitivity_undirected(mode="zero")
    wedges = sum(d * (d - 1) // 2 for d in simple.degree())
    return round(transitivity * wedges / 3), transitivity


IGRAPH_CALLS = {
    "pagerank": (False, lambda g: g.pagerank(directed=True, damping=0.85)),
    "components": (False, lambda g: g.connected_components(mode="weak").membership),
    "k_core": (True, lambda g: g.coreness()),
    "triangles": (True, _triangles),
    "clustering": (True, lambda g: g.transitivity_local_undirected(mode="zero")),
}


def igraph_reference(names, edges, runs):
    """Best repeated-call times (ms) and results of igraph, each call on a graph object built
    once before the timers."""
    directed, simple = igraph_graphs(names, edges)
    times, results = {}, {}
    for name, (undirected, call) in IGRAPH_CALLS.items():
        graph = simple if undirected else directed
        times[name], results[name] = best_of(runs, lambda: call(graph))
    assert results["triangles"][0] == len(simple.list_triangles())
    return times, results


def igraph_fresh_process_calls(export_file, runs):
    """Best first-call times (ms) of igraph, each the first igraph call of a new Python process
    that has imported igraph and built the graph object from the exported rows, untimed."""
    times = {name: float("inf") for name in IGRAPH_CALLS}
    for _ in range(runs):
        for name in IGRAPH_CALLS:
            child = subprocess.run([sys.executable, __file__, "--igraph-child", name,
                                    str(export_file)], capture_output=True, text=True)
            if child.returncode != 0:
                sys.exit(f"igraph child failed on {name}:\n{child.stdout}{child.stderr}")
            times[name] = min(times[name], float(child.stdout.split()[-1]))
    return times


def igraph_child(name, export_file):
    """Runs in the child process: builds the graph object, then times one call."""
    export = json.loads(Path(export_file).read_text(encoding="utf-8"))
    directed, simple = igraph_graphs(export["names"], [tuple(e) for e in export["edges"]])
    undirected, call = IGRAPH_CALLS[name]
    graph = simple if undirected else directed
    start = time.perf_counter()
    call(graph)
    print(f"{(time.perf_counter() - start) * 1000.0:.4f}")


def igraph_first_calls(names, edges, runs):
    """Best first-call times (ms) of igraph: each call the first on a graph object built, untimed,
    just before it."""
    times = {name: float("inf") for name in IGRAPH_CALLS}
    for _ in range(runs):
        for name, (undirected, call) in IGRAPH_CALLS.items():
            directed, simple = igraph_graphs(names, edges)
            graph = simple if undirected else directed
            start = time.perf_counter()
            call(graph)
            times[name] = min(times[name], (time.perf_counter() - start) * 1000.0)
    return times


def check(form, names, rows, reference):
    index = {name: i for i, name in enumerate(names)}

    def by_name(key, column):
        got = {r["name"]: r[column] for r in rows[key]}
        assert len(got) == len(rows[key]), (form, key, "a name came twice")
        return got

    ranks = by_name("pagerank", "score")
    assert set(ranks) == set(names), (form, "pagerank nodes")
    for name, score in ranks.items():
        assert abs(score - reference["pagerank"][index[name]]) < 1e-6, (form, "pagerank", name)

    component = by_name("components", "component")
    assert set(component) == set(names), (form, "component nodes")
    groups, expected = {}, {}
    for name, c in component.items():
        groups.setdefault(c, set()).add(name)
    for i, c in enumerate(reference["components"]):
        expected.setdefault(c, set()).add(names[i])
    assert sorted(map(sorted, groups.values())) == sorted(map(sorted, expected.values())), (
        form, "components")

    # The type scope holds every Package node, so the node sets agree with igraph's.
    coreness = by_name("k_core", "coreness")
    assert coreness == {n: reference["k_core"][i] for i, n in enumerate(names)}, (form, "k_core")

    (row,) = rows["triangles"]
    triangles, transitivity = reference["triangles"]
    assert row["triangles"] == triangles, (form, "triangles", row["triangles"], triangles)
    assert abs(row["transitivity"] - transitivity) < 1e-12, (form, "transitivity")

    coefficient = by_name("clustering", "coefficient")
    assert set(coefficient) == set(names), (form, "clustering nodes")
    for name, c in coefficient.items():
        assert abs(c - reference["clustering"][index[name]]) < 1e-12, (form, "clustering", name)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--igraph-child":
        igraph_child(sys.argv[2], sys.argv[3])
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--graph", help="a folder holding packages.trn and packages/")
    parser.add_argument("--limit", type=int, help="packages to take (package_graph --limit)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--threads", type=int, help="query threads of the every-core runs")
    args = parser.parse_args()
    build = Path(args.build)
    query_bench = build / "bench" / "query_bench"
    with tempfile.TemporaryDirectory(prefix="tarnel-algo-bench-") as tmp_text:
        tmp = Path(tmp_text)
        graph = Path(args.graph) if args.graph else tmp / "graph"
        if not args.graph:
            command = [str(build / "tools" / "package_graph"), str(graph)]
            if args.limit:
                command += ["--limit", str(args.limit)]
            subprocess.run(command, check=True, capture_output=True)

        export_file, checked_file, timed_file = tmp / "export.json", tmp / "c.json", tmp / "t.json"
        write_queries(export_file, EXPORT)
        write_queries(checked_file, {n: q[0] for n, q in ALGORITHMS.items()})
        write_queries(timed_file, {n: q[1] for n, q in ALGORITHMS.items()})

        exported = tmp / "export.jsonl"
        run_bench(query_bench, graph / FORMS[0], export_file, 1, rows=exported)
        export = read_rows(exported)
        names = [r["name"] for r in export["names"]]
        assert len(set(names)) == len(names), "package names must be unique to compare by name"
        edges = [(r["s"], r["t"]) for r in export["edges"]]
        print(f"DEPENDS_ON subgraph: {len(names)} packages, {len(edges)} edges; "
              f"best of {args.runs}; igraph {igraph.__version__} (one thread)")

        export_names = tmp / "export-names-edges.json"
        export_names.write_text(json.dumps({"names": names, "edges": edges}), encoding="utf-8")
        ref_times, reference = igraph_reference(names, edges, args.runs)
        ref_first = igraph_first_calls(names, edges, args.runs)
        ref_fresh = igraph_fresh_process_calls(export_names, args.runs)
        timings, firsts, reopened = {}, {}, {}
        for form in FORMS:
            rows_file = tmp / f"rows-{form}.jsonl"
            run_bench(query_bench, graph / form, checked_file, 1, rows=rows_file)
            check(form, names, read_rows(rows_file), reference)
            for threads in (1, args.threads):
                key = (form, threads)
                timings[key] = run_bench(query_bench, graph / form, timed_file, args.runs,
                                         threads=threads)
                firsts[key] = first_calls(query_bench, graph / form, tmp, args.runs, threads)
                reopened[key] = reopened_first_calls(query_bench, graph / form, tmp, args.runs,
                                                     threads)
        print("every result agrees with igraph")

        cores = args.threads or os.cpu_count()
        for title, ours, theirs in (
                ("first call in a fresh process", firsts, ref_fresh),
                ("first call on a graph opened anew in a running process", reopened, ref_first),
                ("repeated calls", timings, ref_times)):
            print(f"\n{title}")
            header = f"{'algorithm':<12} {'igraph ms':>10}"
            for form in FORMS:
                short = "trn" if form.endswith(".trn") else "dir"
                header += (f" {short + ' 1t ms':>11} {'ratio':>6}"
                           f" {short + f' {cores}t ms':>11} {'ratio':>6}")
            print(header)
            for name in ALGORITHMS:
                line = f"{name:<12} {theirs[name]:>10.2f}"
                for form in FORMS:
                    for threads in (1, args.threads):
                        ms = ours[(form, threads)][name]
                        line += f" {ms:>11.2f} {ms / theirs[name]:>6.2f}"
                print(line)


if __name__ == "__main__":
    main()
