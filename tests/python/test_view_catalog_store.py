"""The durable saved-view catalog across processes, driven by catalog_probe
(tests/visual-cli/views/catalog_probe_main.cpp): another process holding "catalog.lock" makes
every operation wait two seconds and give up, and a release lets it through; two processes saving
at once lose no view; a writer killed with SIGKILL at spread moments leaves the old or the new
catalog, and the next save goes through over its staging file; a user without a home directory
has no durable catalog; an empty TARNEL_VISUAL_CONFIG_DIR puts it below the working directory."""
import fcntl
import json
import os
import pwd
import signal
import subprocess
import time

import pytest

from conftest import BUILD_DIR

PROBE = BUILD_DIR / "tests" / "catalog_probe"
BUSY = "message: saved-view catalog is busy; lock wait exceeded 2 seconds\n"


def probe(env, *args, cwd=None):
    return subprocess.run([str(PROBE), *args], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=120)


@pytest.fixture
def config(tmp_path):
    env = dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(tmp_path / "cfg"))
    return env, tmp_path / "cfg" / "views"


def hold_lock(views):
    views.mkdir(parents=True, exist_ok=True)
    handle = open(views / "catalog.lock", "a+")
    fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return handle


OPERATIONS = [("list",), ("save", "held", "1"), ("delete", "first0")]


@pytest.mark.parametrize("args", OPERATIONS, ids=lambda args: args[0])
def test_another_process_holding_the_lock_makes_an_operation_give_up(config, args):
    env, views = config
    assert probe(env, "save", "first", "1").returncode == 0
    before = (views / "catalog.json").read_bytes()
    handle = hold_lock(views)
    try:
        start = time.monotonic()
        result = probe(env, *args)
        elapsed = time.monotonic() - start
    finally:
        handle.close()
    assert result.returncode == 1
    assert result.stderr == BUSY
    assert elapsed >= 2.0
    assert (views / "catalog.json").read_bytes() == before


@pytest.mark.parametrize("args", OPERATIONS, ids=lambda args: args[0])
def test_a_lock_released_within_the_wait_lets_the_operation_through(config, args):
    env, views = config
    assert probe(env, "save", "first", "1").returncode == 0
    handle = hold_lock(views)
    child = subprocess.Popen([str(PROBE), *args], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    time.sleep(0.5)
    handle.close()
    _, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    listed = probe(env, "list")
    assert listed.returncode == 0
    names = [line.split(" ")[0] for line in listed.stdout.splitlines()]
    expected = {"list": ["first0"], "save": ["first0", "held0"], "delete": []}[args[0]]
    assert names == expected


def test_two_processes_saving_distinct_names_lose_none(config):
    env, _ = config
    children = [subprocess.Popen([str(PROBE), "save", prefix, "10"], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for prefix in ("a", "b")]
    for child in children:
        out, err = child.communicate(timeout=120)
        assert child.returncode == 0, err
        assert out.split() == [str(i) for i in range(10)]
    listed = probe(env, "list")
    assert listed.returncode == 0, listed.stderr
    names = sorted(line.split(" ")[0] for line in listed.stdout.splitlines())
    assert names == sorted([f"a{i}" for i in range(10)] + [f"b{i}" for i in range(10)])


def read_generation(views):
    """The generation of the whole catalog on disk: every view was written with it."""
    catalog = json.loads((views / "catalog.json").read_bytes())
    assert list(catalog) == ["format_version", "views"]
    churned = [view for view in catalog["views"] if view["name"].startswith("churn")]
    assert [view["name"] for view in churned] == [f"churn{i}" for i in range(5)]
    generations = {view["saved_at"] for view in churned}
    assert len(generations) == 1
    assert all(len(view["bookmark"]["pad"]) == 1 << 20 for view in churned)
    return generations.pop()


def test_a_killed_writer_leaves_the_old_or_the_new_catalog(config):
    env, views = config
    generation = 0
    # Killed after a spread of finished writes, and at a spread of moments into the next one.
    for writes, delay in [(1, 0.0), (1, 0.004), (2, 0.011), (1, 0.023), (3, 0.037), (1, 0.05),
                          (2, 0.071), (1, 0.09), (1, 0.13), (2, 0.2)]:
        child = subprocess.Popen([str(PROBE), "churn"], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        last = None
        try:
            for _ in range(writes):
                line = child.stdout.readline()
                assert line, child.stderr.read()
                last = int(line)
            time.sleep(delay)
        finally:
            child.send_signal(signal.SIGKILL)
            child.wait(timeout=30)
        assert child.returncode == -signal.SIGKILL
        assert last == generation + writes
        # The writer goes on while the test sleeps: every write it reported before the kill counts.
        for line in child.stdout.read().split():
            last = int(line)
        found = read_generation(views)
        # The last reported write, or the one after it if its rename landed before the kill.
        assert found in (last, last + 1)
        generation = found
        # The catalog decodes and validates for the store too, and the next save goes through,
        # over whatever staging file the kill left.
        listed = probe(env, "list")
        assert listed.returncode == 0, listed.stderr
        assert listed.stdout.splitlines() == [f"churn{i} {found}" for i in range(5)]
        saved = probe(env, "save", "after", "1")
        assert saved.returncode == 0, saved.stderr
        assert not (views / "catalog.staging").exists()
        deleted = probe(env, "delete", "after0")
        assert deleted.returncode == 0, deleted.stderr


def unused_uid():
    for uid in range(4242, 5242):
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    pytest.fail("no unused user id")


def test_a_user_without_a_home_has_no_durable_catalog(tmp_path):
    uid = unused_uid()
    env = {key: value for key, value in os.environ.items()
           if key not in ("HOME", "XDG_DATA_HOME", "TARNEL_VISUAL_CONFIG_DIR")}
    for args in [("list",), ("delete", "a"), ("save", "a", "1")]:
        result = subprocess.run(
            ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", str(PROBE), *args],
            env=env, cwd="/", capture_output=True, text=True, timeout=60)
        assert result.returncode == 1
        assert result.stderr == "message: no config directory is available for saved views\n"


def test_an_empty_config_variable_keeps_the_catalog_below_the_working_directory(tmp_path):
    env = dict(os.environ, TARNEL_VISUAL_CONFIG_DIR="")
    saved = probe(env, "save", "here", "1", cwd=tmp_path)
    assert saved.returncode == 0, saved.stderr
    assert sorted(p.name for p in (tmp_path / "views").iterdir()) == ["catalog.json",
                                                                      "catalog.lock"]
    catalog = json.loads((tmp_path / "views" / "catalog.json").read_bytes())
    assert [view["name"] for view in catalog["views"]] == ["here0"]
