"""Where `render` and `export` cannot write their file, the one error line names the path that
was asked for, so that a person can tell a bad `--out` from a graph that could not be read; the
command ends with status 1, prints nothing on standard output and leaves nothing behind. An
`--out` that names the graph being read is refused the same way, so the graph is never lost."""
import json
import os
import subprocess

import pytest

from cli_process import PACKAGE_GRAPH, TARNEL_VISUAL, run_cli, write_graph


@pytest.fixture
def graph(tmp_path):
    return write_graph(tmp_path / "graph.trn", types=2, nodes=12, edges=14)


COMMANDS = {
    "render": ["render", "graph.trn"],
    "export": ["export", "graph.trn", "--format", "csv"],
}

# {name, the `--out` path (relative to the working directory), the system's text}
UNWRITABLE = [
    ("missing_folder", "no/such/folder/out.file", "No such file or directory (os error 2)"),
    ("a_folder", "sub", "Is a directory (os error 21)"),
    ("a_folder_with_slash", "sub/", "Is a directory (os error 21)"),
    ("through_a_file", "graph.trn/out.file", "Not a directory (os error 20)"),
    ("empty", "", "No such file or directory (os error 2)"),
]


@pytest.mark.parametrize("command", COMMANDS)
@pytest.mark.parametrize("name,out,text", UNWRITABLE, ids=[c[0] for c in UNWRITABLE])
def test_the_error_names_the_output_path(tmp_path, graph, command, name, out, text):
    (tmp_path / "sub").mkdir()
    before = sorted(p.name for p in tmp_path.rglob("*"))
    proc = run_cli([*COMMANDS[command], "-o", out], cwd=tmp_path)
    assert proc.returncode == 1
    assert proc.stdout == ""
    assert proc.stderr.splitlines()[-1] == f"tarnel-visual: writing '{out}': {text}"
    assert sorted(p.name for p in tmp_path.rglob("*")) == before


def disk_graph(tmp_path):
    assert PACKAGE_GRAPH.exists(), f"{PACKAGE_GRAPH} is not built"
    subprocess.run([str(PACKAGE_GRAPH), str(tmp_path / "pkg"), "--limit", "20"], check=True,
                   capture_output=True)
    return "pkg/packages"


def hard_link(tmp_path):
    os.link(tmp_path / "graph.trn", tmp_path / "hard.trn")
    return "graph.trn", "hard.trn"


def read_through_a_link(tmp_path):
    os.symlink("graph.trn", tmp_path / "soft.trn")
    return "soft.trn", "graph.trn"


def disk_graph_folder(tmp_path):
    folder = disk_graph(tmp_path)
    return folder, folder


def file_of_a_disk_graph(tmp_path):
    folder = disk_graph(tmp_path)
    return folder, f"{folder}/{sorted(os.listdir(tmp_path / folder))[0]}"


# {name, setup over the working directory giving (FILE, --out), the reason after the path}
OVER_THE_GRAPH = [
    ("the_same_name", lambda d: ("graph.trn", "graph.trn"), "that is the graph"),
    ("another_spelling", lambda d: ("graph.trn", "./sub/../graph.trn"), "that is the graph"),
    ("a_hard_link", hard_link, "that is the graph"),
    ("read_through_a_link", read_through_a_link, "that is the graph"),
    ("a_disk_graph_folder", disk_graph_folder, "that is the graph"),
    ("a_file_of_a_disk_graph", file_of_a_disk_graph, "that file belongs to the graph"),
]


@pytest.mark.parametrize("command", COMMANDS)
@pytest.mark.parametrize("name,setup,reason", OVER_THE_GRAPH, ids=[c[0] for c in OVER_THE_GRAPH])
def test_the_graph_being_read_is_never_written_over(tmp_path, graph, command, name, setup,
                                                    reason):
    (tmp_path / "sub").mkdir()
    file, out = setup(tmp_path)
    before = {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()}
    args = [*COMMANDS[command], "-o", out]
    args[1] = file
    proc = run_cli(args, cwd=tmp_path)
    assert proc.returncode == 1
    assert proc.stdout == ""
    assert proc.stderr.splitlines()[-1] == (
        f"tarnel-visual: writing '{out}': {reason} this command reads; choose another --out")
    assert {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()} == before


def test_a_new_file_beside_or_inside_a_disk_graph_is_written(tmp_path, graph):
    folder = disk_graph(tmp_path)
    for out in ["beside.svg", f"{folder}/inside.svg"]:
        proc = run_cli(["render", folder, "-o", out], cwd=tmp_path)
        assert proc.returncode == 0, proc.stderr
        assert (tmp_path / out).read_bytes().startswith(b"<?xml")


# {command, the start of the file it writes}
STREAMED = [("render", "<?xml"), ("export", "id,type,title\n")]


@pytest.mark.parametrize("command,start", STREAMED, ids=[c[0] for c in STREAMED])
@pytest.mark.parametrize("out", ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"])
def test_standard_output_on_a_pipe_takes_the_file(tmp_path, graph, command, start, out):
    # run_cli reads standard output through a pipe, as `... -o /dev/stdout | gzip` would.
    proc = run_cli([*COMMANDS[command], "-o", out], cwd=tmp_path)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.startswith(start)
    body, summary = proc.stdout.rstrip("\n").rsplit("\n", 1)
    line = json.loads(summary)
    assert line["out"] == out
    assert line["bytes"] == len((body + "\n").encode())
    assert sorted(p.name for p in tmp_path.iterdir()) == ["graph.trn"]


@pytest.mark.parametrize("command,start", STREAMED, ids=[c[0] for c in STREAMED])
def test_standard_output_appended_to_a_file_keeps_what_it_held(tmp_path, graph, command, start):
    # `... -o /dev/stdout >> log`: the file follows the log's old lines, then the summary line.
    log = tmp_path / "log"
    log.write_text("an older line\n")
    with open(log, "ab") as out:
        proc = subprocess.run([str(TARNEL_VISUAL), *COMMANDS[command], "-o", "/dev/stdout"],
                              cwd=tmp_path, stdout=out, stderr=subprocess.PIPE, timeout=60)
    assert proc.returncode == 0, proc.stderr
    old, rest = log.read_text().split("\n", 1)
    assert old == "an older line"
    assert rest.startswith(start)
    body, summary = rest.rstrip("\n").rsplit("\n", 1)
    assert json.loads(summary)["bytes"] == len((body + "\n").encode())
