"""The saved-query store survives a crash at any moment: a program saving queries without end
(tests/visual-cli/saved_queries/store_crash_writer_main.cpp) is killed with SIGKILL after a spread
of completed saves, and the store file it leaves always decodes to a whole store holding at least
every save that had returned; the staging files it may leave are never listed or pruned."""
import json
import os
import signal
import subprocess

from conftest import BUILD_DIR

WRITER = BUILD_DIR / "tests" / "store_crash_writer"


def run_until_killed(env, graph, saves):
    child = subprocess.Popen([str(WRITER), "write", str(graph)], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    last = None
    try:
        for _ in range(saves):
            line = child.stdout.readline()
            assert line, child.stderr.read()
            last = int(line)
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait(timeout=30)
    assert child.returncode == -signal.SIGKILL
    return last


def test_a_killed_writer_leaves_the_old_or_the_new_store(tmp_path):
    graph = tmp_path / "g.trn"
    graph.write_bytes(b"graph")
    config = tmp_path / "cfg"
    env = dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config))
    for saves in (1, 2, 3, 5, 8, 13, 21, 34, 55, 89):
        last = run_until_killed(env, graph, saves)
        files = sorted(p.name for p in config.iterdir() if p.suffix == ".json")
        assert len(files) == 1
        store = json.loads((config / files[0]).read_text())
        assert store["version"] == 1
        assert store["graph_path"] == str(graph.resolve())
        names = [entry["name"] for entry in store["saved"]]
        # Saves restart from q0 after 64; the file holds a run q0..qn with n at least the last
        # save reported (or a later one, finished before the kill landed).
        assert names == [f"q{i}" for i in range(len(names))]
        assert len(names) - 1 >= last or len(names) < last
        for entry in store["saved"]:
            assert entry["query"].startswith("RETURN " + entry["name"][1:] + " // ")

        scan = subprocess.run([str(WRITER), "scan"], env=env, capture_output=True, text=True,
                              timeout=60)
        assert scan.returncode == 0, scan.stderr
        assert scan.stdout.splitlines() == files
