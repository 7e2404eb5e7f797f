"""The module's shape: its file, its one exported symbol, its functions' signatures and its class."""
import subprocess

from native_support import NATIVE_FILE, run_case


def test_the_module_is_one_stable_abi_file():
    assert NATIVE_FILE.name == "_native.abi3.so"
    assert NATIVE_FILE.parent.name == "tarnel_visual"


def test_only_the_init_function_is_exported():
    out = subprocess.run(["nm", "-D", "--defined-only", str(NATIVE_FILE)], check=True,
                         capture_output=True, text=True).stdout
    assert [line.split()[-1] for line in out.splitlines() if line.strip()] == ["PyInit__native"]


def test_no_libpython_is_linked():
    out = subprocess.run(["ldd", str(NATIVE_FILE)], check=True, capture_output=True,
                         text=True).stdout
    assert "libstdc++" in out
    assert "libpython" not in out


def test_functions_and_class_read_back():
    shape = run_case("""
        report({
            "version": _native._version(),
            "serve_path": _native._serve_path.__text_signature__,
            "serve_bytes": _native._serve_bytes.__text_signature__,
            "run_cli": _native._run_cli.__text_signature__,
            "module": _native._Server.__module__,
            "doc": _native._Server.__doc__,
            "close": _native._Server.close.__text_signature__,
            "close_doc": _native._Server.close.__doc__,
            "stale_doc": _native._Server.stale.__doc__,
            "names": sorted(n for n in vars(_native) if n.startswith("_") and not n.startswith("__")),
        })
    """)
    assert shape == {
        "version": "0.1.12",
        "serve_path": "(path, port=0, query_timeout_secs=30, max_load_mb=None)",
        "serve_bytes": "(data, name, port=0, query_timeout_secs=30, max_load_mb=None)",
        "run_cli": "(argv)",
        "module": "tarnel_visual._native",
        "doc": "A running server, and the only handle that can stop it.\n\nHeld by the Python "
               "`Server` wrapper, which adds the notebook rendering and\nthe `atexit` "
               "registration. Nothing here knows what a notebook is.",
        "close": "($self)",
        "close_doc": "Stop the server and wait for its thread. Returns which of the three\n"
                     "outcomes happened.",
        "stale_doc": "Whether this handle belongs to a process that no longer exists as far\nas "
                     "its server thread is concerned.",
        "names": ["_Server", "_run_cli", "_serve_bytes", "_serve_path", "_version"],
    }


def test_the_package_imports_the_module():
    assert run_case("""
        import tarnel_visual
        report(tarnel_visual._native is _native)
    """) is True
