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


def elf_section_names(path):
    """The section names of a 64-bit little-endian ELF file, read from its section headers."""
    data = path.read_bytes()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1
    shoff = int.from_bytes(data[0x28:0x30], "little")
    shentsize, shnum, shstrndx = (int.from_bytes(data[o:o + 2], "little") for o in (0x3A, 0x3C, 0x3E))
    headers = [data[shoff + i * shentsize:shoff + (i + 1) * shentsize] for i in range(shnum)]
    strings_at = int.from_bytes(headers[shstrndx][0x18:0x20], "little")
    names = []
    for header in headers:
        start = strings_at + int.from_bytes(header[0:4], "little")
        names.append(data[start:data.index(b"\0", start)].decode())
    return names


def test_the_installed_module_is_stripped(console_script):
    site = console_script.parent.parent / "lib"
    installed = next(site.glob("python3*/site-packages/tarnel_visual/_native.abi3.so"))
    built = BUILD_DIR / "visual-py" / "tarnel_visual" / "_native.abi3.so"
    # The build keeps its line tables for developers; the installed copy carries none of them.
    assert ".debug_line" in elf_section_names(built)
    sections = elf_section_names(installed)
    assert not [name for name in sections if name.startswith(".debug")], sections
    assert ".symtab" not in sections
    assert installed.stat().st_size < built.stat().st_size / 2


def test_the_wheel_is_tagged_for_the_stable_abi(tmp_path):
    work = tmp_path / "source"
    subprocess.run(["cp", "-r", str(ROOT / "visual-py"), str(work)], check=True)
    env = dict(os.environ, TARNEL_BUILD_DIR=str(BUILD_DIR))
    subprocess.run([SYSTEM_PYTHON, "-m", "pip", "wheel", "-q", "--no-build-isolation",
                    "--no-index", "--no-deps", "-w", str(tmp_path / "wheels"), str(work)],
                   check=True, env=env)
    wheels = [w.name for w in (tmp_path / "wheels").iterdir()]
    # The module is built against the limited API of 3.10 (Py_LIMITED_API=0x030A0000).
    assert len(wheels) == 1 and wheels[0].endswith("-cp310-abi3-linux_x86_64.whl"), wheels
