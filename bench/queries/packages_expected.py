#!/usr/bin/env python3
"""The expected results of the queries in packages.json, counted straight from the Debian package
index (standard library only), independently of the graph engine.

    packages_expected.py [--limit N]                   expected results as JSON lines
    packages_expected.py [--limit N] --compare ROWS    compare with query_bench --rows output
    packages_expected.py [--limit N] --csv DIR         write the graph as CSV tables into DIR

The index is the output of `apt-cache dumpavail`, or /var/lib/dpkg/status when that names no
package, read with the rules of the package graph builder: one package per name (the first
stanza wins), the first alternative of each relation group, relations only to packages of the
graph, one maintainer per lower-cased address, and --limit keeping the first N packages.

With --compare, every expected query is looked up in ROWS: a query missing there did not run and
is listed as such; a query whose rows differ is a disagreement. The exit status is 1 when any
query disagrees, else 0.

With --csv, the same graph is written as one CSV file a node label or relationship type (a header
row, then one row a node or edge; an absent property is an empty field), for loading into another
graph database: Package, Maintainer and Section keyed by name, email and name; DEPENDS_ON (with
its kind), RECOMMENDS, MAINTAINED_BY and IN_SECTION as "from,to" rows of those keys.
"""
import csv
import os
import argparse
import json
import re
import subprocess
import sys
from collections import Counter, defaultdict

BLANKS = " \t\r"


ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def ascii_lower(text):
    return text.translate(ASCII_LOWER)


def whole_number(text):
    if re.fullmatch(r"[0-9]+", text) and int(text) < 2**63:
        return int(text)
    return 0


def first_alternatives(field):
    out = []
    for group in field.split(","):
        group = group.split("|")[0].strip(BLANKS)
        name = re.split(r"[ \t(\[<:]", group, maxsplit=1)[0]
        if name and name not in out:
            out.append(name)
    return out


def split_maintainer(field):
    field = field.strip(BLANKS)
    open_at = field.find("<")
    close_at = field.find(">", open_at) if open_at >= 0 else -1
    if close_at >= 0:
        return field[:open_at].strip(BLANKS), ascii_lower(field[open_at + 1:close_at].strip(BLANKS))
    return field, ascii_lower(field)


def stanzas(text):
    fields = []
    for line in text.split("\n"):
        if not line.strip(BLANKS):
            if fields:
                yield fields
            fields = []
        elif line[0] in BLANKS:
            if fields:
                name, value = fields[-1]
                more = line.strip(BLANKS)
                fields[-1] = (name, value + " " + more if value else more)
        elif ":" in line:
            name, value = line.split(":", 1)
            fields.append((name.strip(BLANKS), value.strip(BLANKS)))
    if fields:
        yield fields


def parse_index(text, limit=None):
    """The packages in index order, one per name; the first `limit` when given."""
    packages, seen = [], set()
    for fields in stanzas(text):
        if limit is not None and len(packages) >= limit:
            break
        p = {"name": "", "version": "", "section": "", "priority": "", "arch": "",
             "maintainer": "", "installed_size": 0, "depends": [], "pre_depends": [],
             "recommends": []}
        for name, value in fields:
            key = ascii_lower(name)
            if key == "package":
                p["name"] = value
            elif key in ("version", "section", "priority", "maintainer"):
                p[key] = value
            elif key == "architecture":
                p["arch"] = value
            elif key == "installed-size":
                p["installed_size"] = whole_number(value)
            elif key in ("depends", "pre-depends", "recommends"):
                p[key.replace("-", "_")] = first_alternatives(value)
        if p["name"] and p["name"] not in seen:
            seen.add(p["name"])
            packages.append(p)
    return packages


def read_index():
    try:
        text = subprocess.run(["apt-cache", "dumpavail"], capture_output=True,
                              check=False).stdout.decode("utf-8", "surrogateescape")
    except OSError:
        text = ""
    if re.search(r"(?im)^package:", text):
        return text
    with open("/var/lib/dpkg/status", "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


class Graph:
    """Packages by position; edges as (source position, target, kind) per relation."""

    def __init__(self, packages):
        self.packages = packages
        slot = {p["name"]: i for i, p in enumerate(packages)}
        for p in packages:
            for key in ("version", "section", "priority", "arch"):
                if not p[key]:
                    p[key] = None  # absent from the node
        self.depends = []  # (source, target, kind)
        self.recommends = []
        self.maintainer = {}  # package position -> email
        self.maintainer_name = {}  # email -> name of its first package
        for i, p in enumerate(packages):
            if p["maintainer"]:
                name, email = split_maintainer(p["maintainer"])
                self.maintainer[i] = email
                self.maintainer_name.setdefault(email, name)
            for field, kind in (("depends", "Depends"), ("pre_depends", "Pre-Depends")):
                self.depends += [(i, slot[n], kind) for n in p[field] if n in slot]
            self.recommends += [(i, slot[n]) for n in p["recommends"] if n in slot]


def name_order(value):
    """Ascending order with nulls last, as ORDER BY sorts."""
    return (value is None, value if value is not None else "")


def expected_results(g):
    P = g.packages
    out = {}

    def put(name, columns, rows, ordered=True, bags=()):
        out[name] = {"columns": columns, "rows": rows, "ordered": ordered, "bags": list(bags)}

    put("count_packages", ["packages"], [[len(P)]])
    put("lookup_bash", ["name", "version", "section", "size"],
        [[p["name"], p["version"], p["section"], p["installed_size"]]
         for p in P if p["name"] == "bash"], ordered=False)
    put("required_packages", ["name"],
        [[n] for n in sorted(p["name"] for p in P if p["priority"] == "required")])
    put("python3_prefix", ["packages"],
        [[sum(1 for p in P if p["name"].startswith("python3-"))]])
    largest = sorted(P, key=lambda p: (-p["installed_size"], p["name"]))[:10]
    put("largest_packages", ["name", "size"], [[p["name"], p["installed_size"]] for p in largest])
    dependents = Counter(P[t]["name"] for _, t, _ in g.depends)
    put("most_depended_on", ["name", "dependents"],
        [[n, c] for n, c in sorted(dependents.items(), key=lambda x: (-x[1], x[0]))[:10]])
    kinds = Counter(k for _, _, k in g.depends)
    put("dependency_kinds", ["kind", "edges"], [[k, kinds[k]] for k in sorted(kinds)])
    sections = defaultdict(lambda: [0, 0])
    for p in P:
        if p["section"] is not None:
            sections[p["section"]][0] += 1
            sections[p["section"]][1] += p["installed_size"]
    put("section_sizes", ["section", "packages", "kib"],
        [[s, c, k] for s, (c, k) in sorted(sections.items(), key=lambda x: (-x[1][0], x[0]))[:10]])
    per_email = Counter(g.maintainer.values())
    put("busiest_maintainers", ["email", "packages"],
        [[e, c] for e, c in sorted(per_email.items(), key=lambda x: (-x[1], x[0]))[:10]])

    # Whole two-hop paths into adduser along two different edges.
    into = defaultdict(list)  # target -> [(edge number, source)]
    for number, (s, t, _) in enumerate(g.depends):
        into[t].append((number, s))
    middle, first = set(), set()
    for target in (i for i, p in enumerate(P) if p["name"] == "adduser"):
        for e1, a in into[target]:
            for e2, b in into[a]:
                if e2 != e1:
                    middle.add(a)
                    first.add(b)
    put("two_hop_to_adduser", ["middle", "first"], [[len(middle), len(first)]])

    recommends = Counter(s for s, _ in g.recommends)
    utils = sorted(((p["name"], recommends[i]) for i, p in enumerate(P)
                    if p["section"] == "utils"), key=lambda x: (-x[1], x[0]))[:10]
    put("utils_recommends", ["name", "recommends"], [[n, c] for n, c in utils])
    has_depends = {s for s, _, _ in g.depends}
    put("libs_without_depends", ["packages"],
        [[sum(1 for i, p in enumerate(P) if p["section"] == "libs" and i not in has_depends)]])
    emails = sorted({g.maintainer[i] for i, p in enumerate(P)
                     if p["section"] == "utils" and i in g.maintainer})
    put("utils_maintainers", ["maintainers", "emails"], [[len(emails), emails]], bags=[1])
    put("team_maintainers", ["maintainers"],
        [[sum(1 for name in g.maintainer_name.values() if "team" in name.lower())]])
    most = sorted(recommends.items(), key=lambda x: (-x[1], P[x[0]]["name"]))[:5]
    put("most_recommending", ["name", "recommends"], [[P[i]["name"], c] for i, c in most])

    # Lookups by the indexed name that then walk: a shortest path, a list of names, two hops out
    # along two different edges, and the edges into one package.
    slot = {p["name"]: i for i, p in enumerate(P)}
    out_edges = defaultdict(list)  # source -> [(edge number, target)]
    for number, (s, t, _) in enumerate(g.depends):
        out_edges[s].append((number, t))
    hops = []
    if "bash" in slot and "libc6" in slot:
        start, goal = slot["bash"], slot["libc6"]
        depth, frontier, seen = 0, [start], {start}
        while frontier and goal not in frontier:
            depth += 1
            frontier = [t for s in frontier for _, t in out_edges[s] if t not in seen]
            seen.update(frontier)
            frontier = list(dict.fromkeys(frontier))
        if frontier and start != goal:
            hops = [[depth]]
    put("shortest_bash_to_libc", ["hops"], hops)
    put("unwind_lookup", ["name", "size"],
        [[n, P[slot[n]]["installed_size"]] for n in sorted({"bash", "coreutils", "libc6"})
         if n in slot])
    reached = set()
    if "bash" in slot:
        for e1, d in out_edges[slot["bash"]]:
            reached.update(e for e2, e in out_edges[d] if e2 != e1)
    put("two_hop_from_bash", ["packages"], [[len(reached)]])
    put("libc_dependents", ["dependents"],
        [[sum(1 for _, t, _ in g.depends if "libc6" in slot and t == slot["libc6"])]])

    # Grouping, set and counting shapes: groups filtered after a WITH, counts beside constants in
    # UNION ALL arms, distinct values, a degree histogram, a long UNWIND cut by a LIMIT, and
    # per-package edge counts.
    by_section = defaultdict(list)
    for p in P:
        by_section[p["section"]].append(p["installed_size"])
    groups = [(s, sum(v) / len(v), len(v)) for s, v in by_section.items() if len(v) > 100]
    groups.sort(key=lambda x: (-x[2], name_order(x[0])))
    put("grouping_with", ["section", "size", "packages"], [list(x) for x in groups[:5]])
    put("union_counts", ["t", "n"], [["d", len(g.depends)], ["r", len(g.recommends)]])
    put("distinct_arch", ["arch"], [[a] for a in dict.fromkeys(p["arch"] for p in P)],
        ordered=False)
    put("count_distinct_section", ["sections"],
        [[len({p["section"] for p in P if p["section"] is not None})]])
    out_degree = Counter(s for s, _, _ in g.depends)
    histogram = Counter(out_degree[i] for i in range(len(P)))
    put("degree_histogram", ["deg", "packages"], [[d, histogram[d]] for d in sorted(histogram)[:10]])
    put("unwind_limit", ["total"], [[sum(range(1000000, 1003000))]])
    top = sorted(dependents.items(), key=lambda x: (-x[1], x[0]))[:10]
    put("top_depended", ["name", "dependents"], [[n, c] for n, c in top])
    by_priority = defaultdict(list)
    for p in P:
        by_priority[p["priority"]].append(p["installed_size"])
    put("avg_size_by_priority", ["priority", "size", "packages"],
        [[k, sum(v) / len(v), len(v)] for k, v in sorted(by_priority.items(),
                                                         key=lambda x: name_order(x[0]))])
    buckets = Counter("large" if p["installed_size"] >= 10000 else
                      "medium" if p["installed_size"] >= 1000 else "small" for p in P)
    put("case_searched", ["bucket", "packages"], [[b, buckets[b]] for b in sorted(buckets)])
    degree_top = sorted(((P[i]["name"], c) for i, c in out_degree.items()),
                        key=lambda x: (-x[1], x[0]))[:10]
    put("out_degree_top", ["name", "deg"], [[n, c] for n, c in degree_top])
    scan_shapes(g, put)
    hop_distinct_and_alternation_shapes(g, put)
    grouping_and_ordering_shapes(g, put)
    user_query_shapes(g, put)
    continued_match_shapes(g, put)
    row_pinned_shortest_shapes(g, put)

    # Patterns whose last relationship ends at a node bound before it: a cycle of two packages
    # (each pair of edges one row) and RECOMMENDS pairs tested for a DEPENDS_ON between the same
    # two packages, either way round.
    depends_pairs = Counter((s, t) for s, t, _ in g.depends)
    mutual = sorted(((P[s]["name"], P[t]["name"]) for (s, t), n in depends_pairs.items()
                     for _ in range(n * depends_pairs.get((t, s), 0))
                     if P[s]["name"] < P[t]["name"]))
    put("two_cycle_mutual_depends", ["first", "second"], [[a, b] for a, b in mutual])
    recommends_pairs = Counter(g.recommends)
    put("two_cycle_recommended_back", ["pairs"],
        [[sum(n * recommends_pairs.get((t, s), 0) for (s, t), n in depends_pairs.items())]])
    put("anti_join_recommends_not_depends", ["pairs"],
        [[sum(1 for s, t in g.recommends if (s, t) not in depends_pairs)]])
    put("anti_join_recommends_depended_back", ["pairs"],
        [[sum(1 for s, t in g.recommends if (t, s) in depends_pairs)]])
    return out


def continued_match_shapes(g, put):
    """A chain that continues from the packages of one section, bound by the clause before it (or
    written as one MATCH): a DEPENDS_ON to a middle package, then a DEPENDS_ON of another edge at
    the middle to a package of one installed size, walked either way round, and the same after an
    OPTIONAL MATCH, where a member without such a chain still counts as one row."""
    P = g.packages
    out_edges, in_edges = defaultdict(list), defaultdict(list)
    for e, (s, t, _) in enumerate(g.depends):
        out_edges[s].append((e, t))
        in_edges[t].append((e, s))

    def members(section):
        return [i for i, p in enumerate(P) if p["section"] == section]

    def chains(a, first, second, size):
        """The far packages of every a -first- middle -second- far over two distinct edges."""
        n = 0
        steps = {"out": lambda v: out_edges[v], "in": lambda v: in_edges[v],
                 "either": lambda v: out_edges[v] + [x for x in in_edges[v]
                                                     if g.depends[x[0]][0] != v]}
        for e1, b in steps[first](a):
            for e2, c in steps[second](b):
                if e2 != e1 and P[c]["installed_size"] == size:
                    n += 1
        return n

    shapes = [("ruby", "out", "in", 12), ("python", "out", "in", 15), ("ruby", "out", "either", 12),
              ("science", "in", "out", 20)]
    names = ["ruby_out_in", "python_out_in", "ruby_out_either", "science_in_out"]
    for name, (section, first, second, size) in zip(names, shapes):
        counts = [chains(a, first, second, size) for a in members(section)]
        for form in ("one_match", "then_match", "with_match"):
            put(f"continued_{name}_{form}", ["chains"], [[sum(counts)]])
        put(f"continued_{name}_then_optional", ["reached", "rows"],
            [[sum(counts), sum(max(1, n) for n in counts)]])


def row_pinned_shortest_shapes(g, put):
    """Shortest DEPENDS_ON paths of at most 10 hops whose start or end is named by a value of the
    incoming row: the length of one shortest path per row, and the number of shortest paths (each
    a sequence of edges) with their length."""
    P = g.packages
    slot = {p["name"]: i for i, p in enumerate(P)}
    out_edges = defaultdict(list)
    for s, t, _ in g.depends:
        out_edges[s].append(t)

    def shortest(source, target, limit=10):
        """(hops, number of shortest edge sequences), or None beyond `limit` hops."""
        if source == target:
            return None
        ways, frontier, hops = {source: 1}, {source: 1}, 0
        while frontier and hops < limit:
            hops += 1
            reached = Counter()
            for v, n in frontier.items():
                for t in out_edges[v]:
                    if t not in ways:
                        reached[t] += n
            if target in reached:
                return hops, reached[target]
            ways.update(reached)
            frontier = dict(reached)
        return None

    def lengths(pairs):
        rows = []
        for key, (a, b) in pairs:
            found = shortest(slot[a], slot[b]) if a in slot and b in slot else None
            if found:
                rows.append([key, found[0]])
        return rows

    ends = ["libzstd1", "zlib1g", "libpcre2-8-0", "no-such-package"]
    put("pinned_end_by_unwind", ["target", "hops"],
        lengths([(t, ("dpkg", t)) for t in sorted(ends)]))
    put("pinned_end_by_where", ["target", "hops"],
        lengths([(t, ("curl", t)) for t in sorted(ends)]))
    starts = ["coreutils", "grep", "sed", "no-such-package"]
    put("pinned_start_by_unwind", ["origin", "hops"],
        lengths([(s, (s, "libpcre2-8-0")) for s in sorted(starts)]))
    found = shortest(slot["git"], slot["libssl3"]) if "git" in slot and "libssl3" in slot else None
    put("pinned_all_shortest_by_with", ["paths", "hops"],
        [[found[1], found[0]]] if found else [[0, None]])


def scan_shapes(g, put):
    """Whole-label scans that test or key every node: regular expressions, string tests, a split
    key, a CASE key, distinct counts over one hop, a three-way join, a relationship-property
    filter, an IN list, AND/OR/NOT, SKIP and a list comprehension."""
    P = g.packages
    names = [p["name"] for p in P]
    put("regex_dev_libs", ["packages"],
        [[sum(1 for n in names if re.fullmatch(r"lib.*-dev", n))]])
    put("regex_epoch_versions", ["packages"],
        [[sum(1 for p in P
              if p["version"] is not None and re.fullmatch(r"[0-9]+:.*", p["version"]))]])
    put("regex_team_maintainers", ["maintainers"],
        [[sum(1 for e in g.maintainer_name if re.fullmatch(r".*@lists\..*", e))]])
    put("ends_and_contains", ["name"],
        [[n] for n in sorted(n for n in names if n.endswith("-doc") and "python" in n)])
    put("contains_ordered", ["name"],
        [[n] for n in sorted((n for n in names if "perl" in n), reverse=True)[:20]])
    stems = Counter(n.split("-")[0] for n in names)
    put("split_stem_top", ["stem", "packages"],
        [[s, c] for s, c in sorted(stems.items(), key=lambda x: (-x[1], x[0]))[:10]])
    bands = defaultdict(lambda: [set(), 0])
    for p in P:
        size = p["installed_size"]
        band = 0 if size < 100 else 1 if size < 1000 else 2 if size < 10000 else 3
        if p["section"] is not None:
            bands[band][0].add(p["section"])
        bands[band][1] += 1
    put("case_size_sections", ["band", "sections", "packages"],
        [[b, len(bands[b][0]), bands[b][1]] for b in sorted(bands)])
    targets = {t for _, t, _ in g.depends}
    put("distinct_over_one_hop", ["targets", "sections"],
        [[len(targets), len({P[t]["section"] for t in targets} - {None})]])
    joined = [i for i, p in enumerate(P)
              if p["section"] is not None and "lists" in g.maintainer.get(i, "")]
    put("three_way_contains", ["sections", "maintainers", "packages"],
        [[len({P[i]["section"] for i in joined}), len({g.maintainer[i] for i in joined}),
          len(joined)]])
    pre = Counter(P[t]["name"] for _, t, k in g.depends if k == "Pre-Depends")
    put("pre_depends_targets", ["name", "dependents"],
        [[n, c] for n, c in sorted(pre.items(), key=lambda x: (-x[1], x[0]))[:10]])
    chosen = Counter(p["section"] for p in P
                     if p["section"] in ("admin", "shells", "utils", "editors"))
    put("in_list_sections", ["section", "packages"], [[s, chosen[s]] for s in sorted(chosen)])
    put("and_or_not", ["packages"],
        [[sum(1 for p in P if (p["priority"] in ("important", "standard")
                               or p["installed_size"] > 50000)
              and p["section"] is not None and p["section"] != "libs")]])
    put("order_skip_limit", ["name"],
        [[n] for n in sorted(p["name"] for p in P if p["installed_size"] > 0)[1000:1005]])
    put("list_comprehension", ["packages"],
        [[sum(1 for n in names if "dev" in n.split("-"))]])


def hop_distinct_and_alternation_shapes(g, put):
    """Distinct counts of the far node and of a near property beside a plain count over every
    MAINTAINED_BY pair, and whole-name regular expressions with an alternation and an optional
    group, ordered."""
    P = g.packages
    pairs = list(g.maintainer.items())  # (package position, email)
    put("hop_distinct_maintainers_sections", ["maintainers", "sections", "pairs"],
        [[len({e for _, e in pairs}), len({P[i]["section"] for i, _ in pairs} - {None}),
          len(pairs)]])
    put("hop_distinct_priorities_from_maintainer", ["packages", "priorities", "emails"],
        [[len(pairs), len({P[i]["priority"] for i, _ in pairs} - {None}),
          len({e for _, e in pairs})]])
    names = [p["name"] for p in P]
    put("regex_alternation_python_stacks", ["name"],
        [[n] for n in sorted(n for n in names
                             if re.fullmatch(r"python3-(django|flask|sphinx|zope)(-.*)?", n))])
    ruby = sorted((p for p in P if re.fullmatch(r"ruby-(rails|rack|json|active)(-.*)?", p["name"])),
                  key=lambda p: p["name"], reverse=True)[:20]
    put("regex_alternation_ruby_last", ["name", "size"],
        [[p["name"], p["installed_size"]] for p in ruby])
def grouping_and_ordering_shapes(g, put):
    """Many rows grouped by a computed integer key (from a scan and from a CALL), and CALL rows
    ordered by a score and then a name, where the score ties often."""
    P = g.packages
    buckets = Counter(p["installed_size"] % 6000 for p in P)
    sizes = Counter(buckets.values())
    put("grouped_size_buckets", ["packages", "buckets"],
        [[n, c] for n, c in sorted(sizes.items(), key=lambda x: (-x[0], x[1]))[:5]])
    put("grouped_bucket_top", ["bucket", "packages"],
        [[b, n] for b, n in sorted(buckets.items(), key=lambda x: (-x[1], x[0]))[:5]])
    # The buckets of each size, counted and spanned.
    spread = {}
    for b, n in buckets.items():
        count, lowest, highest = spread.get(n, (0, b, b))
        spread[n] = (count + 1, min(lowest, b), max(highest, b))
    put("grouped_bucket_spread", ["packages", "buckets", "lowest", "highest"],
        [[n, c, lo, hi] for n, (c, lo, hi) in
         sorted(spread.items(), key=lambda x: (-x[1][0], x[0]))[:5]])

    # Weak components of DEPENDS_ON over every package (one without edges is its own).
    parent = list(range(len(P)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for s, t, _ in g.depends:
        a, b = root(s), root(t)
        if a != b:
            parent[a] = b
    members = Counter(root(i) for i in range(len(P)))
    by_size = Counter(members.values())
    put("grouped_component_sizes", ["size", "components"],
        [[n, c] for n, c in sorted(by_size.items(), key=lambda x: -x[0])[:10]])

    # Coreness on the simple undirected form (parallel and opposite edges once, no self-loops),
    # peeling the nodes of least degree first.
    neighbours = [set() for _ in P]
    for s, t, _ in g.depends:
        if s != t:
            neighbours[s].add(t)
            neighbours[t].add(s)
    degree = [len(n) for n in neighbours]
    bins = defaultdict(set)
    for i, d in enumerate(degree):
        bins[d].add(i)
    core, done, level = [0] * len(P), [False] * len(P), 0
    for _ in range(len(P)):
        while not bins[level]:
            level += 1
        i = bins[level].pop()
        core[i], done[i] = level, True
        for j in neighbours[i]:
            if not done[j] and degree[j] > level:
                bins[degree[j]].discard(j)
                degree[j] -= 1
                bins[degree[j]].add(j)
        level = max(level - 1, 0)
    ranked = sorted(range(len(P)), key=lambda i: (-core[i], P[i]["name"]))[:5]
    put("ordered_core_then_name", ["name", "coreness"], [[P[i]["name"], core[i]] for i in ranked])


def triangles(edges):
    """The (x, y, z) corners of every three distinct edges x→y, y→z and x→z, once per edge triple."""
    out_edges = defaultdict(list)  # source -> [(edge number, target)]
    between = Counter()  # (source, target) -> edges
    for number, (s, t) in enumerate(edges):
        out_edges[s].append((number, t))
        between[(s, t)] += 1
    for e1, (x, y) in enumerate(edges):
        for e2, z in out_edges[y]:
            if e2 == e1:
                continue
            # The closing edges other than e1 and e2 (either may join x to z as well).
            closing = between[(x, z)] - ((x, y) == (x, z)) - ((y, z) == (x, z))
            for _ in range(max(closing, 0)):
                yield x, y, z


def user_query_shapes(g, put):
    """Shapes users of the graph write that the other groups lack: a MATCH closing a triangle,
    pairs through a shared node joined by another edge, lists collected per group, two distinct
    counts over one relationship grouped by its property, an aggregation over an aggregation, a
    CASE over string tests as a key, the first names per group after an ORDER BY, and two string
    tests on one name."""
    P = g.packages
    recommends = list(g.recommends)
    put("triangle_recommends", ["closed"], [[sum(1 for _ in triangles(recommends))]])
    depends = [(s, t) for s, t, _ in g.depends]
    by_section = Counter(P[x]["section"] for x, _, _ in triangles(depends))
    put("triangle_depends_sections", ["section", "closed"],
        [[s, n] for s, n in sorted(by_section.items(),
                                   key=lambda x: (-x[1],) + name_order(x[0]))[:5]])
    shared = [(P[x]["section"]) for x, y in recommends
              if x != y and P[x]["section"] is not None and P[x]["section"] == P[y]["section"]]
    put("shared_section_recommends", ["sections", "pairs"], [[len(set(shared)), len(shared)]])
    maintainers = {g.maintainer[x] for x, y in recommends
                   if x != y and x in g.maintainer and g.maintainer[x] == g.maintainer.get(y)}
    put("shared_maintainer_recommends", ["maintainers"], [[len(maintainers)]])

    sections_of = defaultdict(set)
    for i, email in g.maintainer.items():
        sections_of.setdefault(email, set())
        if P[i]["section"] is not None:
            sections_of[email].add(P[i]["section"])
    spread = Counter(len(v) for v in sections_of.values())
    put("collect_distinct_sections_per_maintainer", ["spread", "maintainers"],
        [[n, c] for n, c in sorted(spread.items(), key=lambda x: -x[0])[:5]])
    by_arch = defaultdict(list)
    for p in P:
        by_arch[p["arch"]].append(p["installed_size"])
    put("collect_sizes_per_arch", ["arch", "large", "packages"],
        [[a, sum(1 for v in sizes if v > 2000), len(sizes)]
         for a, sizes in sorted(by_arch.items(), key=lambda x: name_order(x[0]))])

    ends = defaultdict(lambda: (set(), set()))
    for s, t, k in g.depends:
        ends[k][0].add(s)
        ends[k][1].add(t)
    put("distinct_ends_by_kind", ["kind", "sources", "targets"],
        [[k, len(ends[k][0]), len(ends[k][1])] for k in sorted(ends)])
    out_recommends = Counter(s for s, _ in recommends)
    degrees = defaultdict(list)
    for i, p in enumerate(P):
        degrees[p["section"]].append(out_recommends[i])
    rows = [[s, sum(v) / len(v), max(v)] for s, v in degrees.items()]
    rows.sort(key=lambda r: (-r[2],) + name_order(r[0]))
    put("recommend_degree_by_section", ["section", "mean", "most"], rows[:5])

    def family(name):
        if name.startswith("golang-"):
            return "go"
        if name.endswith("-perl"):
            return "perl"
        return "java" if "java" in name else "other"

    families = Counter(family(p["name"]) for p in P)
    put("case_name_families", ["family", "packages"], [[f, families[f]] for f in sorted(families)])
    ranked = sorted((p for p in P if p["priority"] is not None),
                    key=lambda p: (-p["installed_size"], p["name"]))
    largest = defaultdict(list)
    for p in ranked:
        largest[p["priority"]].append(p["name"])
    put("largest_three_per_priority", ["priority", "largest"],
        [[k, largest[k][:3]] for k in sorted(largest)])
    in_lib = [p for p in P if p["section"] is not None and p["section"].startswith("lib")]
    in_lib.sort(key=lambda p: p["name"], reverse=True)
    in_lib.sort(key=lambda p: p["installed_size"])
    smallest = defaultdict(list)
    for p in in_lib:
        smallest[p["section"]].append(p["name"])
    rows = sorted(([s, v[:2], len(v)] for s, v in smallest.items()),
                  key=lambda r: (-r[2],) + name_order(r[0]))
    put("smallest_two_per_lib_section", ["section", "smallest", "packages"], rows[:8])
    names = [p["name"] for p in P]
    put("ends_dev_contains_gtk", ["name"],
        [[n] for n in sorted(n for n in names if n.endswith("-dev") and "gtk" in n)])
    put("starts_lib_contains_ocaml", ["packages"],
        [[sum(1 for n in names if n.startswith("lib") and "ocaml" in n)]])


def write_csv(g, directory):
    """The graph as CSV tables in `directory` (see the module text)."""
    os.makedirs(directory, exist_ok=True)
    P = g.packages

    def table(name, header, rows):
        with open(os.path.join(directory, name + ".csv"), "w", encoding="utf-8",
                  errors="surrogateescape", newline="") as f:
            out = csv.writer(f, lineterminator="\n")
            out.writerow(header)
            out.writerows([("" if v is None else v) for v in row] for row in rows)

    table("Package", ["name", "version", "section", "priority", "arch", "installed_size"],
          [[p["name"], p["version"], p["section"], p["priority"], p["arch"], p["installed_size"]]
           for p in P])
    table("Maintainer", ["email", "name"], sorted(g.maintainer_name.items()))
    sections = sorted({p["section"] for p in P if p["section"] is not None})
    table("Section", ["name"], [[s] for s in sections])
    table("DEPENDS_ON", ["from", "to", "kind"],
          [[P[s]["name"], P[t]["name"], k] for s, t, k in g.depends])
    table("RECOMMENDS", ["from", "to"], [[P[s]["name"], P[t]["name"]] for s, t in g.recommends])
    table("MAINTAINED_BY", ["from", "to"], [[P[i]["name"], e] for i, e in g.maintainer.items()])
    table("IN_SECTION", ["from", "to"],
          [[p["name"], p["section"]] for p in P if p["section"] is not None])


def canonical(rows, ordered, bags):
    def cell(i, v):
        return sorted(v, key=json.dumps) if i in bags and isinstance(v, list) else v

    rows = [[cell(i, v) for i, v in enumerate(row)] for row in rows]
    return rows if ordered else sorted(rows, key=json.dumps)


def read_rows(rows_path):
    """query_bench --rows output by query name."""
    engine = {}
    with open(rows_path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                result = json.loads(line)
                engine[result["name"]] = result
    return engine


def agreement(expected, engine):
    """(agreed, differing, missing) query names, and a report line per difference."""
    agreed, differing, missing, report = [], [], [], []
    for name, want in expected.items():
        got = engine.get(name)
        if got is None:
            missing.append(name)
            continue
        ordered, bags = want["ordered"], want["bags"]
        if got["columns"] == want["columns"] and canonical(got["rows"], ordered, bags) == \
                canonical(want["rows"], ordered, bags):
            agreed.append(name)
        else:
            differing.append(name)
            report.append(f"{name}: engine {json.dumps(got['columns'])} "
                          f"{json.dumps(got['rows'])[:2000]}")
            report.append(f"{name}: index  {json.dumps(want['columns'])} "
                          f"{json.dumps(want['rows'])[:2000]}")
    return agreed, differing, missing, report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--limit", type=int)
    parser.add_argument("--compare", metavar="ROWS")
    parser.add_argument("--csv", metavar="DIR")
    args = parser.parse_args()
    packages = parse_index(read_index(), args.limit)
    if args.csv:
        write_csv(Graph(packages), args.csv)
        return 0
    expected = expected_results(Graph(packages))
    if args.compare:
        agreed, differing, missing, report = agreement(expected, read_rows(args.compare))
        print("\n".join(report + [f"agree: {' '.join(agreed) or '-'}",
                                   f"differ: {' '.join(differing) or '-'}",
                                   f"did not run: {' '.join(missing) or '-'}"]))
        return 1 if differing else 0
    for name, want in expected.items():
        print(json.dumps({"name": name, "columns": want["columns"], "rows": want["rows"]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
