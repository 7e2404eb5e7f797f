"""Where `render` and `export` cannot write their file, the one error line names the path that
was asked for, so that a person can tell a bad `--out` from a graph that could not be read; the
command ends with status 1, prints nothing on standard output and leaves nothing behind."""
import pytest

from cli_process import run_cli, write_graph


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
