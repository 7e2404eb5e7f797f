"""The engine's folders form a one-way graph at every level: no folder includes, through its files,
a sibling folder that includes it back, directly or around a longer cycle
(tools/folder_includes.py)."""
import subprocess
import sys

from conftest import ROOT

SCRIPT = ROOT / "tools" / "folder_includes.py"


def test_engine_sibling_folders_include_one_way():
    result = subprocess.run([sys.executable, str(SCRIPT), "engine", "--cycles"], cwd=ROOT,
                            capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stdout) == (0, ""), result.stdout + result.stderr


def test_the_check_finds_folders_that_include_each_other(tmp_path):
    # The same script over a small tree of its own: a pair, a three-folder cycle, a one-way pair.
    tree = {
        "top/a/x.h": '#include "top/b/y.h"\n',
        "top/b/y.h": '#include "top/a/x.h"\n',
        "top/c/p/one.cpp": '#include "top/c/q/two.h"\n',
        "top/c/q/two.h": '#include "top/c/r/three.h"\n',
        "top/c/r/three.h": '#include "top/c/p/one.h"\n',
        "top/c/p/one.h": "",
        "top/d/u.h": '#include "top/a/x.h"\n',
    }
    for path, text in tree.items():
        (tmp_path / path).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / path).write_text(text)
    (tmp_path / "tools").mkdir()
    (tmp_path / "tools" / "folder_includes.py").write_bytes(SCRIPT.read_bytes())
    script = tmp_path / "tools" / "folder_includes.py"

    pairs = subprocess.run([sys.executable, str(script), "top"], cwd=tmp_path,
                           capture_output=True, text=True, timeout=60)
    assert pairs.returncode == 1
    assert [l for l in pairs.stdout.splitlines() if not l.startswith(" ")] == ["top: a <-> b"]

    cycles = subprocess.run([sys.executable, str(script), "top", "--cycles"], cwd=tmp_path,
                            capture_output=True, text=True, timeout=60)
    assert cycles.returncode == 1
    assert [l for l in cycles.stdout.splitlines() if not l.startswith(" ")] == [
        "top: a <-> b", "top/c: p <-> q <-> r"]
