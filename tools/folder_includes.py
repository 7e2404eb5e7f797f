#!/usr/bin/env python3
"""Which sibling folders include each other.

    tools/folder_includes.py FOLDER... [--cycles]

For every folder below each FOLDER (relative to the repository root), the folders directly inside
it form a graph: one includes another when a file anywhere below the first includes, by its path
from the root, a file anywhere below the second. Files directly in the parent belong to no child.
Prints each pair of siblings that include each other (with --cycles: each group of siblings that
include one another around a cycle of any length), with a few of the includes that make it, and
exits 1 if there is one, 0 otherwise."""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = {".h", ".cpp"}


def sibling_edges(folder):
    """{(parent, child, other child): [(file, included)]} for the includes below `folder`."""
    edges = {}
    for path in sorted((ROOT / folder).rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        source = path.relative_to(ROOT).as_posix()
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            if not included.startswith(folder.rstrip("/") + "/"):
                continue
            a, b = source.split("/")[:-1], included.split("/")[:-1]
            common = 0
            while common < min(len(a), len(b)) and a[common] == b[common]:
                common += 1
            if common < len(a) and common < len(b):
                key = ("/".join(a[:common]), a[common], b[common])
                edges.setdefault(key, []).append((source, included))
    return edges


def strongly_connected(nodes, successors):
    """The groups of more than one node that reach one another (Tarjan's algorithm)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in successors.get(node, ()):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return groups


def tangles(folder, cycles):
    """[(parent, [siblings], [(file, included)])]: the pairs (or cycles) of `folder`."""
    edges = sibling_edges(folder)
    by_parent = {}
    for parent, a, b in edges:
        by_parent.setdefault(parent, {}).setdefault(a, set()).add(b)
    found = []
    for parent, successors in sorted(by_parent.items()):
        if cycles:
            nodes = set(successors) | {b for bs in successors.values() for b in bs}
            groups = strongly_connected(nodes, successors)
        else:
            groups = sorted([a, b] for a, bs in successors.items() for b in bs
                            if a < b and a in successors.get(b, ()))
        for group in groups:
            examples = [e for a in group for b in group if (parent, a, b) in edges
                        for e in edges[(parent, a, b)][:2]]
            found.append((parent, group, examples))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--cycles", action="store_true",
                        help="report cycles of any length, not only pairs")
    args = parser.parse_args()
    status = 0
    for folder in args.folders:
        for parent, group, examples in tangles(folder, args.cycles):
            status = 1
            print(f"{parent}: {' <-> '.join(group)}")
            for source, included in examples:
                print(f"    {source} includes {included}")
    return status


if __name__ == "__main__":
    sys.exit(main())
