"""`bash tools/run.sh`, the main job, as a person runs it: a few stage lines on the terminal, the
launch line on standard output, the page served, Ctrl-C ending it cleanly. The build's own lines
(ninja's steps, compiler and library notes) go to the log the script names, never to the
terminal."""
import json
import os
import pathlib
import re
import signal
import subprocess
import urllib.request

import pytest

from conftest import BUILD_DIR, ROOT

# The script serves the checkout's own release build; a test run against another build folder
# would make it build this one first.
pytestmark = pytest.mark.skipif(BUILD_DIR.resolve() != (ROOT / "build" / "release").resolve(),
                                reason="tools/run.sh serves the checkout's build/release")

# What a build or an installer prints when it talks to the terminal.
BUILD_NOISE = re.compile(r"^\[\d+/\d+\]|ninja|cmake|warning|note:|deprecated|#pragma|In file included",
                         re.IGNORECASE)


def test_run_script_shows_stages_serves_and_stops_on_ctrl_c():
    env = dict(os.environ, TARNEL_DEMO_LIMIT="40")
    proc = subprocess.Popen(["bash", str(ROOT / "tools" / "run.sh"), "--no-open", "--port", "0"],
                            cwd=ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, start_new_session=True)
    try:
        launch = json.loads(proc.stdout.readline())
        with urllib.request.urlopen(launch["url"], timeout=30) as page:
            assert page.status == 200
            assert "<html" in page.read().decode().lower()
    finally:
        # Ctrl-C reaches the whole foreground process group.
        os.killpg(proc.pid, signal.SIGINT)
        _, err = proc.communicate(timeout=60)
    assert proc.returncode == 0, err
    lines = err.splitlines()
    serving = next(i for i, line in enumerate(lines) if line.startswith("tarnel-visual: serving "))
    before = lines[:serving]
    assert len(before) <= 8, err
    assert not [line for line in before if BUILD_NOISE.search(line)], err
    assert "tarnel-visual: building the command and its browser client " \
           "(log: build/release/run-build.log)" in before
    log = pathlib.Path(ROOT / "build" / "release" / "run-build.log")
    assert log.is_file()
    assert lines[-1] == "tarnel-visual: shutting down"
    assert launch["graph"].endswith("build/release/demo/packages.trn")
