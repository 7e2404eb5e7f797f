"""`tarnel-visual queries list | rm | prune` over a store directory laid out in a temporary
folder (`TARNEL_VISUAL_CONFIG_DIR`), as a user runs them: the listing's lines and order, removal
by listed name only, and pruning of the files whose graph is gone."""
import json

import pytest

from cli_process import environ_with, run_cli, write_graph

LIST_KEYS = ["file", "graph_path", "graph_label", "saved", "history", "bytes", "graph_missing"]


def store_text(graph_path, label, saved=0, history=0):
    return json.dumps({
        "version": 1, "graph_path": graph_path, "graph_label": label,
        "saved": [{"name": f"q{i}", "query": "MATCH (n) RETURN n", "saved_at": i}
                  for i in range(saved)],
        "history": [{"query": "MATCH (n) RETURN n", "ran_at": i} for i in range(history)],
    })


@pytest.fixture
def store(tmp_path):
    """A store of three files: `a.json` and `b.json` bound to graph files (that of `b` present),
    `_unbound.json`; and the graph files beside it."""
    config = tmp_path / "config"
    config.mkdir()
    gone = tmp_path / "gone.trn"
    kept = write_graph(tmp_path / "kept.trn", types=2, nodes=3, edges=2)
    (config / "b.json").write_text(store_text(str(kept), "kept.trn", saved=2, history=3))
    (config / "_unbound.json").write_text(store_text(None, "dir-graph", history=1))
    (config / "a.json").write_text(store_text(str(gone), "gone.trn", saved=1))
    return config


def queries(config, *args, cwd=None):
    return run_cli(["queries", *args], cwd=cwd, env=environ_with(TARNEL_VISUAL_CONFIG_DIR=str(config)))


def lines(proc):
    assert proc.returncode == 0, proc.stderr
    return [json.loads(l) for l in proc.stdout.splitlines()]


def test_list_in_byte_order(store, tmp_path):
    proc = queries(store, "list")
    listed = lines(proc)
    assert proc.stderr == f"tarnel-visual: 3 store file(s) in {store}\n"
    assert [l["file"] for l in listed] == ["_unbound.json", "a.json", "b.json"]
    assert all(list(l) == LIST_KEYS for l in listed)
    unbound, a, b = listed
    assert (unbound["graph_path"], unbound["graph_missing"], unbound["history"]) == (None, False, 1)
    assert (a["graph_path"], a["graph_missing"], a["saved"]) == (str(tmp_path / "gone.trn"), True, 1)
    assert (b["graph_label"], b["graph_missing"], b["saved"], b["history"]) == (
        "kept.trn", False, 2, 3)
    assert b["bytes"] == (store / "b.json").stat().st_size


def test_unreadable_file_and_names_that_are_no_store_files(store):
    (store / "c.json").write_text("{broken")
    (store / ".json").write_text("{}")
    (store / "notes.JSON").write_text("{}")
    (store / "x.json.tmp").write_text("{}")
    listed = lines(queries(store, "list"))
    assert [l["file"] for l in listed] == ["_unbound.json", "a.json", "b.json", "c.json"]
    assert listed[-1] == {"file": "c.json", "graph_path": None, "graph_label": "<unreadable>",
                          "saved": 0, "history": 0, "bytes": 7, "graph_missing": False}
    assert lines(queries(store, "rm", "notes.JSON")) == [{"file": "notes.JSON", "removed": False}]
    assert lines(queries(store, "rm", ".json")) == [{"file": ".json", "removed": False}]
    assert (store / ".json").exists() and (store / "notes.JSON").exists()


@pytest.mark.parametrize("missing", [False, True], ids=["empty", "missing"])
def test_empty_or_missing_store(tmp_path, missing):
    config = tmp_path / "config"
    if not missing:
        config.mkdir()
    proc = queries(config, "list")
    assert (proc.returncode, proc.stdout) == (0, "")
    assert proc.stderr == f"tarnel-visual: 0 store file(s) in {config}\n"
    assert lines(queries(config, "prune")) == [{"dry_run": False, "files": [], "removed": 0}]


def test_prune_dry_run_deletes_nothing(store, tmp_path):
    (store / "b.json").write_text(store_text(str(tmp_path / "also-gone.trn"), "x"))
    proc = queries(store, "prune", "--dry-run")
    assert proc.stdout == '{"dry_run":true,"files":["a.json","b.json"],"removed":2}\n'
    assert proc.stderr == ""
    assert sorted(p.name for p in store.iterdir()) == ["_unbound.json", "a.json", "b.json"]


def test_prune_deletes_only_files_of_gone_graphs(store, tmp_path):
    (tmp_path / "dir.trn").mkdir()
    (store / "d.json").write_text(store_text(str(tmp_path / "dir.trn"), "replaced by a folder"))
    proc = queries(store, "prune")
    assert proc.stdout == '{"dry_run":false,"files":["a.json","d.json"],"removed":2}\n'
    assert sorted(p.name for p in store.iterdir()) == ["_unbound.json", "b.json"]
    assert lines(queries(store, "prune")) == [{"dry_run": False, "files": [], "removed": 0}]


def test_rm_removes_a_listed_file(store):
    proc = queries(store, "rm", "_unbound.json")
    assert proc.stdout == '{"file":"_unbound.json","removed":true}\n'
    assert proc.stderr == ""
    assert not (store / "_unbound.json").exists()


@pytest.mark.parametrize("name", ["../x.json", "a.txt", "a", "nosuch.json"])
def test_rm_of_anything_else_removes_nothing(store, tmp_path, name):
    (tmp_path / "x.json").write_text(store_text(None, "outside"))
    proc = queries(store, "rm", name)
    assert proc.returncode == 0
    assert proc.stdout == json.dumps({"file": name, "removed": False},
                                     separators=(",", ":")) + "\n"
    assert proc.stderr == (f'tarnel-visual: no store file named "{name}" in {store} \u2014 '
                           "`tarnel-visual queries list` names them\n")
    assert (tmp_path / "x.json").exists()
    assert len(list(store.iterdir())) == 3


# {name, arguments, expected status, text in standard error}
GRAMMAR = [
    ("queries_alone_shows_its_help", ["queries"], 2, "Usage: tarnel-visual queries"),
    ("rm_without_file", ["queries", "rm"], 2, "Usage: tarnel-visual queries rm"),
    ("extra_argument", ["queries", "list", "x"], 2, "x"),
    ("unknown_option", ["queries", "prune", "--force"], 2, "--force"),
    ("queries_after_file", ["g.trn", "queries", "list"], 2, "queries"),
]


@pytest.mark.parametrize("name,args,status,err", GRAMMAR, ids=[c[0] for c in GRAMMAR])
def test_queries_grammar(tmp_path, name, args, status, err):
    proc = run_cli(args, cwd=tmp_path, env=environ_with(TARNEL_VISUAL_CONFIG_DIR=str(tmp_path)))
    assert proc.returncode == status
    assert proc.stdout == ""
    assert err in proc.stderr


# {name, arguments, expected status, the usage line on the stream the status implies}: `queries`
# has subcommands, so it offers its own `help` as the top level does.
HELP = [
    ("queries_help", ["queries", "help"], 0, "Usage: tarnel-visual queries [OPTIONS]"),
    ("queries_help_rm", ["queries", "help", "rm"], 0, "Usage: tarnel-visual queries rm"),
    ("queries_help_prune", ["queries", "help", "prune"], 0, "--dry-run"),
    ("queries_help_unknown", ["queries", "help", "nosuch"], 2,
     "Usage: tarnel-visual queries help"),
]


@pytest.mark.parametrize("name,args,status,text", HELP, ids=[c[0] for c in HELP])
def test_queries_help(tmp_path, name, args, status, text):
    proc = run_cli(args, cwd=tmp_path, env=environ_with(TARNEL_VISUAL_CONFIG_DIR=str(tmp_path)))
    assert proc.returncode == status, proc.stderr
    if status == 0:
        assert proc.stderr == ""
        assert text in proc.stdout
    else:
        assert proc.stdout == ""
        assert text in proc.stderr
    assert list(tmp_path.iterdir()) == []


def test_help_queries(tmp_path):
    proc = run_cli(["help", "queries"], cwd=tmp_path)
    assert proc.returncode == 0
    assert "Inspect and collect the saved-query store \u2014 no server, no graph" in proc.stdout
    assert "prune" in proc.stdout
