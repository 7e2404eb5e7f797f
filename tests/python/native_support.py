"""Running cases of the Python module `tarnel_visual._native` in a fresh interpreter each: the case's
body runs after a prelude that imports the module from the build, and reports its result as one
JSON line on standard output."""
import json
import subprocess
import sys
import textwrap

from conftest import BUILD_DIR

NATIVE_DIR = BUILD_DIR / "visual-py"
NATIVE_FILE = NATIVE_DIR / "tarnel_visual" / "_native.abi3.so"
HERE = str(__import__("pathlib").Path(__file__).resolve().parent)

PRELUDE = f"""
import json, sys
sys.path.insert(0, {str(NATIVE_DIR)!r})
sys.path.insert(1, {HERE!r})
from tarnel_visual import _native

def report(value):
    sys.stdout.write(json.dumps(value) + "\\n")
    sys.stdout.flush()

def outcome(function, *args, **kwargs):
    '''["ok", None] (the server closed again) or [class name, message] of what it raised.'''
    try:
        server = function(*args, **kwargs)
    except BaseException as error:
        return [type(error).__name__, str(error)]
    server.close()
    return ["ok", None]

def session_info(server):
    '''The session information a WebSocket client of `server` receives first.'''
    import asyncio
    from ws_support import SESSION_INFO, connect, frame, payload_json, recv_frame

    async def first():
        ws = await connect(f"ws://127.0.0.1:{{server.port}}/ws")
        try:
            data = await recv_frame(ws)
            assert frame(data)[0] == SESSION_INFO
            return payload_json(data)
        finally:
            await ws.close()
    return asyncio.run(first())

def refuses(port):
    '''Whether 127.0.0.1:`port` refuses a connection. A connection reset while a server stops (the
    kernel resets what waited in the backlog of a listener being closed) is not yet a refusal.'''
    import socket
    try:
        socket.create_connection(("127.0.0.1", port), timeout=10).close()
    except ConnectionRefusedError:
        return True
    except ConnectionResetError:
        return False
    return False
"""


def run_case_ending(body, cwd=None, env=None, timeout=120):
    """The finished process of `body`, whatever its status."""
    assert NATIVE_FILE.exists(), f"{NATIVE_FILE} is not built"
    code = PRELUDE + textwrap.dedent(body)
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout)


def run_case_process(body, cwd=None, env=None, timeout=120):
    """The finished process of `body` (which must end with status 0)."""
    proc = run_case_ending(body, cwd=cwd, env=env, timeout=timeout)
    assert proc.returncode == 0, f"case ended with {proc.returncode}: {proc.stderr}"
    return proc


def run_case(body, cwd=None, env=None, timeout=120):
    """The value the case's last `report` wrote."""
    proc = run_case_process(body, cwd=cwd, env=env, timeout=timeout)
    lines = proc.stdout.splitlines()
    assert lines, f"the case reported nothing: {proc.stderr}"
    return json.loads(lines[-1])
