"""The package's `tarnel-visual` console script, installed as a user installs it (a virtual
environment over the machine's setuptools, `pip install --no-build-isolation --no-index`), runs
the same dispatch as the built executable: every table of the grammar, serve, render, export and queries suites is
run again here with the console script in the executable's place."""
import os
import subprocess
import sys

import pytest

import cli_process
from conftest import BUILD_DIR, ROOT

# The suites repeated through the console script: pytest collects their tests here again, and the
# fixture below puts the console script in the executable's place for each of them.
from test_cli_export import *  # noqa: F401,F403
from test_cli_grammar import *  # noqa: F401,F403
from test_cli_queries import *  # noqa: F401,F403
from test_cli_render import *  # noqa: F401,F403
from test_cli_serve import *  # noqa: F401,F403

SYSTEM_PYTHON = "/usr/bin/python3"


@pytest.fixture(scope="session")
def console_script(tmp_path_factory):
    venv = tmp_path_factory.mktemp("venv")
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = dict(os.environ, TARNEL_BUILD_DIR=str(BUILD_DIR))
    work = tmp_path_factory.mktemp("source")
    # pip builds in the source folder; a copy keeps the checkout free of its build files.
    subprocess.run(["cp", "-r", str(ROOT / "visual-py"), str(work)], check=True)
    subprocess.run([str(venv / "bin" / "pip"), "install", "-q", "--no-build-isolation",
                    "--no-index", str(work / "visual-py")], check=True, env=env)
    script = venv / "bin" / "tarnel-visual"
    assert script.exists()
    return script


@pytest.fixture(autouse=True)
def through_console_script(console_script, monkeypatch):
    monkeypatch.setattr(cli_process, "TARNEL_VISUAL", console_script)


def test_the_script_runs_the_installed_package(console_script):
    first = console_script.read_text().splitlines()[0]
    assert first.startswith("#!") and str(console_script.parent) in first
    proc = subprocess.run([str(console_script.parent / "python"), "-c",
                           "import tarnel_visual, tarnel_visual._native as n; "
                           "print(tarnel_visual.__file__); print(n._version())"],
                          capture_output=True, text=True, check=True)
    path, version = proc.stdout.splitlines()
    assert str(console_script.parent.parent) in path
    run = cli_process.run_cli(["--version"])
    assert run.args[0] == str(console_script)
    assert run.stdout == f"tarnel-visual {version}\n"


def test_argv_of_one_str_is_refused(console_script):
    proc = subprocess.run([str(console_script.parent / "python"), "-c",
                           "import tarnel_visual._native as n; n._run_cli('x')"],
                          capture_output=True, text=True)
    assert proc.returncode == 1
    assert "TypeError" in proc.stderr
