"""`pip install ./visual-py` after the sources changed installs the module built from the new
sources, not the one the build folder held from before. The build here is a small CMake project
standing in for the project's build: its `_native` target makes the module from one source file,
so a "pull" is a change of that file."""
import subprocess
import textwrap

from conftest import ROOT

SYSTEM_PYTHON = "/usr/bin/python3"

SCRATCH_CMAKE = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.20)
    project(scratch C)
    set(module ${CMAKE_BINARY_DIR}/visual-py/tarnel_visual/_native.abi3.so)
    add_library(probe SHARED probe.c)
    add_custom_command(OUTPUT ${module}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:probe> ${module}
      DEPENDS probe)
    add_custom_target(_native ALL DEPENDS ${module})
    """)


def write_probe(source, text):
    (source / "probe.c").write_text(f'const char tarnel_probe[] = "{text}";\n')


def install(venv, work, build):
    subprocess.run([str(venv / "bin" / "pip"), "install", "-q", "--no-build-isolation",
                    "--no-index", "--force-reinstall", "--no-deps", str(work / "visual-py")],
                   check=True, env={"PATH": "/usr/bin:/bin", "TARNEL_BUILD_DIR": str(build)},
                   capture_output=True)
    [installed] = venv.glob("lib/python3*/site-packages/tarnel_visual/_native.abi3.so")
    return installed.read_bytes()


def test_an_install_after_a_change_installs_the_new_module(tmp_path):
    source, build, venv, work = (tmp_path / name for name in ("src", "build", "venv", "work"))
    source.mkdir()
    (source / "CMakeLists.txt").write_text(SCRATCH_CMAKE)
    write_probe(source, "probe-before-the-pull")
    subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja"], check=True,
                   capture_output=True)
    subprocess.run(["cmake", "--build", str(build)], check=True, capture_output=True)
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    work.mkdir()
    subprocess.run(["cp", "-r", str(ROOT / "visual-py"), str(work)], check=True)

    first = install(venv, work, build)
    assert b"probe-before-the-pull" in first

    # The pull: the module's source changes, and nobody builds before installing.
    write_probe(source, "probe-after-the-pull")
    second = install(venv, work, build)
    assert b"probe-after-the-pull" in second
    assert b"probe-before-the-pull" not in second
