"""`tarnel-visual render` run as a user runs it: the picture lands in the working directory under
its derived name, real readers read it back (XML for SVG, the PNG signature and header), and the
one JSON line on standard output describes what was written."""
import json
import re
import struct
import xml.etree.ElementTree as ET

import pytest

from cli_process import assert_a_failed_write_keeps_the_old_file, run_cli, write_graph

LINE_KEYS = ["out", "format", "width", "height", "nodes", "links", "folded", "layout_ms",
             "layout_kernel", "truncated", "banners", "bytes"]
OPTIONAL_KEYS = {"types_shown", "types_total", "names_shown"}
KERNELS = {"auto", "radial", "islands", "force", "geo", "simulation"}


@pytest.fixture
def graph(tmp_path):
    return write_graph(tmp_path / "graph.trn", types=3, nodes=40, edges=60)


def summary_line(proc):
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.endswith("\n") and proc.stdout.count("\n") == 1
    return json.loads(proc.stdout)


def assert_line_keys_in_order(line):
    keys = [k for k in line if k not in OPTIONAL_KEYS]
    assert keys == LINE_KEYS
    assert set(line) - set(LINE_KEYS) <= OPTIONAL_KEYS
    assert line["layout_kernel"] in KERNELS


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def test_meta_graph_by_default(tmp_path, graph):
    line = summary_line(run_cli(["render", str(graph)], cwd=tmp_path))
    picture = tmp_path / "graph-meta.svg"
    root = ET.parse(picture).getroot()
    assert root.tag.endswith("svg")
    assert (root.get("width"), root.get("height")) == ("2000", "1250")
    assert_line_keys_in_order(line)
    assert line["out"] == "graph-meta.svg"
    assert (line["format"], line["width"], line["height"]) == ("svg", 2000, 1250)
    assert line["nodes"] == 3
    assert line["bytes"] == picture.stat().st_size


def test_cypher_source_as_png(tmp_path, graph):
    line = summary_line(run_cli(["render", "graph.trn", "--cypher", "MATCH (n) RETURN n",
                                 "--format", "png", "--width", "800", "--height", "600"],
                                cwd=tmp_path))
    data = (tmp_path / "graph-cypher.png").read_bytes()
    assert png_size(data) == (800, 600)
    assert (line["out"], line["format"], line["nodes"]) == ("graph-cypher.png", "png", 40)
    assert line["bytes"] == len(data)


def test_expand_source_named_after_the_first_type(tmp_path, graph):
    line = summary_line(run_cli(["render", "graph.trn", "--expand", "type=T9", "type=T1",
                                 "--expand", "dir=in"], cwd=tmp_path))
    assert line["out"] == "graph-expand-T9.svg"
    ET.parse(tmp_path / "graph-expand-T9.svg")
    assert line["nodes"] > 0


def test_a_failed_write_leaves_the_old_picture_whole(tmp_path, graph):
    assert_a_failed_write_keeps_the_old_file(
        tmp_path, ["render", "graph.trn", "--cypher", "MATCH (n) RETURN n", "--format", "png",
                   "--width", "800", "--height", "600", "-o", "keep.png"], "keep.png")


def test_explicit_out_and_light_theme(tmp_path, graph):
    line = summary_line(run_cli(["render", "graph.trn", "-o", "pic.svg", "--theme", "light",
                                 "--layout", "radial", "--seed", "7"], cwd=tmp_path))
    assert line["out"] == "pic.svg"
    ET.parse(tmp_path / "pic.svg")


# {name, --limit or None, the banner of the picture or None}
CUTS = [
    ("cut_at_the_limit", "5", "showing 5 of 40 rows"),
    ("limit_above_the_answer", "50", None),
    ("no_limit", None, None),
]


@pytest.mark.parametrize("name,limit,banner", CUTS, ids=[c[0] for c in CUTS])
def test_a_cut_query_answer_says_so(tmp_path, graph, name, limit, banner):
    args = ["render", "graph.trn", "--cypher", "MATCH (n) RETURN n"]
    proc = run_cli(args + (["--limit", limit] if limit else []), cwd=tmp_path)
    line = summary_line(proc)
    banners = [banner] if banner else []
    assert (line["truncated"], line["banners"]) == (bool(banner), banners)
    drawn = [t.text for t in ET.parse(tmp_path / "graph-cypher.svg").getroot().iter()
             if t.tag.endswith("text")]
    assert all(b in drawn for b in banners)
    # The cut is told in the command's own words, never as an engine option it does not have.
    assert proc.stderr.splitlines() == [f"tarnel-visual: {b}" for b in banners]


def test_the_meta_graph_counts_the_links_it_draws(tmp_path):
    # T0 -> T1, T1 -> T0 and T0 -> T0: the self-loop is reported, not drawn, and not counted.
    write_graph(tmp_path / "loop.trn", types=2, nodes=3, edges=3)
    line = summary_line(run_cli(["render", "loop.trn"], cwd=tmp_path))
    root = ET.parse(tmp_path / "loop-meta.svg").getroot()
    lines = [e for e in root.iter() if e.tag.endswith("}line")]
    texts = [t.text or "" for t in root.iter() if t.tag.endswith("text")]
    counts = [re.fullmatch(r"2 types / (\d+) links drawn", t) for t in texts]
    drawn = [int(m.group(1)) for m in counts if m]
    assert drawn == [len(lines)] == [line["links"]] == [2]
    assert "1 self-loop not drawn" in texts


@pytest.mark.parametrize("width", ["200", "8000"])
def test_width_bounds_accepted(tmp_path, graph, width):
    line = summary_line(run_cli(["render", "graph.trn", "--width", width, "--height", "200"],
                                cwd=tmp_path))
    assert line["width"] == int(width)


# {name, arguments after `render`, the text after "tarnel-visual: "}
FAILURES = [
    ("no_equals", ["graph.trn", "--expand", "type"],
     "--expand takes key=value pairs; type has no '='. Try: --expand type=Wellbore "
     "rel=HAS_CORE dir=out"),
    ("no_type", ["graph.trn", "--expand", "rel=R"], "--expand needs type=<NodeType>"),
    ("key_case", ["graph.trn", "--expand", "Type=A"],
     "--expand knows the keys type, rel and dir; got Type"),
    ("dir_case", ["graph.trn", "--expand", "type=T1", "dir=OUT"],
     "--expand dir must be out, in or both; got OUT"),
    ("pair_before_load", ["missing.trn", "--expand", "rel=R"], "--expand needs type=<NodeType>"),
    ("width_low", ["graph.trn", "--width", "199"],
     "width must be between 200 and 8000 pixels; got 199"),
    ("width_high", ["graph.trn", "--width", "8001"],
     "width must be between 200 and 8000 pixels; got 8001"),
    ("unknown_type", ["graph.trn", "--expand", "type=Sea-Port"],
     "this graph has no type named \"Sea-Port\" on its meta-graph"),
    ("no_nodes", ["graph.trn", "--cypher", "MATCH (n:Nothing) RETURN n"],
     "this request selected no nodes, so there is nothing to draw."),
]


@pytest.mark.parametrize("name,args,text", FAILURES, ids=[c[0] for c in FAILURES])
def test_failures_write_nothing(tmp_path, graph, name, args, text):
    proc = run_cli(["render", *args], cwd=tmp_path)
    assert proc.returncode == 1
    assert proc.stdout == ""
    # The engine may warn about the query first; the failure is the last line.
    assert proc.stderr.splitlines()[-1].startswith("tarnel-visual: " + text)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["graph.trn"]


# {command, name, arguments after the command}: the one-shot subcommands' usage errors.
USAGE_ERRORS = [
    ("render", "two_sources", ["graph.trn", "--meta", "--cypher", "q"]),
    ("render", "simulation_is_no_layout", ["graph.trn", "--layout", "simulation"]),
    ("render", "format_case", ["graph.trn", "--format", "PNG"]),
    ("render", "theme_case", ["graph.trn", "--theme", "Light"]),
    ("render", "negative_width", ["graph.trn", "--width", "-5"]),
    ("render", "timeout_past_u64", ["graph.trn", "--query-timeout-secs", "18446744073709551616"]),
    ("render", "width_past_u32", ["graph.trn", "--width", "4294967296"]),
    ("render", "port_is_serve_only", ["graph.trn", "--port", "9000"]),
    ("render", "no_version", ["-V"]),
    ("render", "no_file", []),
    ("export", "format_case", ["graph.trn", "--format", "GraphML"]),
    ("export", "negative_timeout", ["graph.trn", "--query-timeout-secs", "-1"]),
    ("export", "ceiling_past_u64", ["graph.trn", "--max-load-mb", "18446744073709551616"]),
    ("export", "no_file", []),
]


@pytest.mark.parametrize("command,name,args", USAGE_ERRORS,
                         ids=[f"{c[0]}_{c[1]}" for c in USAGE_ERRORS])
def test_usage_errors(tmp_path, graph, command, name, args):
    proc = run_cli([command, *args], cwd=tmp_path)
    assert proc.returncode == 2
    assert proc.stdout == ""
    assert f"Usage: tarnel-visual {command}" in proc.stderr


def test_stem_rule(tmp_path):
    write_graph(tmp_path / "a.b.trn", types=2, nodes=5, edges=4)
    line = summary_line(run_cli(["render", "a.b.trn"], cwd=tmp_path))
    assert line["out"] == "a.b-meta.svg"


def test_help_lists_render(tmp_path):
    proc = run_cli(["help", "render"], cwd=tmp_path)
    assert proc.returncode == 0
    assert "The query must RETURN nodes" in proc.stdout
    top = run_cli(["--help"], cwd=tmp_path)
    assert "Draw one image of this graph and exit \u2014 no server, no browser" in top.stdout
