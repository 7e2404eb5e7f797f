"""Stopping a serving command while a request of its runs: the request is sent on a thread of its
own, the signal follows once the request is under way, and the command must end promptly."""
import threading
import time

import pytest

from api_support import post_json

# The bound on the stop: Ctrl-C is expected to end the command.
STOP_SECS = 3


def post_in_background(port, path, body):
    """POSTs `body` to `path` on a thread; the answer (or the failure) lands in the returned list."""
    answer = []

    def send():
        try:
            answer.append(post_json(port, path, body))
        except Exception as error:  # the connection closes with the server
            answer.append(error)

    thread = threading.Thread(target=send, daemon=True)
    thread.start()
    return thread, answer


def signal_while_running(server, request, signum, running_secs, what, setup=()):
    """POSTs each (path, body) of `setup` and waits for its answer, then sends `request` in the
    background, signals the command `running_secs` later and checks that it ends within
    `STOP_SECS` with status 0 and its farewell line. The server is closed whatever happens."""
    try:
        port = server.launch["port"]
        for path, body in setup:
            status, answer = post_json(port, path, body)
            assert status == 200, answer
        thread, answer = post_in_background(port, *request)
        time.sleep(running_secs)
        assert not answer, f"{what} ended by itself: {answer}"
        server.proc.send_signal(signum)
        try:
            status = server.proc.wait(timeout=STOP_SECS)
        except Exception:
            pytest.fail(f"the command still ran {STOP_SECS} s after the signal during {what}")
        err = server.proc.stderr.read().decode()
        thread.join(timeout=10)
    finally:
        server.close()
    assert status == 0, err
    assert err.splitlines()[-1] == "tarnel-visual: shutting down"


def close_while_running(server, path, body, running_secs):
    """For a server of the Python module: POSTs `body` to `path` in the background, calls
    `server.close()` `running_secs` later and gives [whether the request was still running, what
    close() returned, whether close() took under `STOP_SECS`]."""
    thread, answer = post_in_background(server.port, path, body)
    time.sleep(running_secs)
    running = not answer
    started = time.monotonic()
    outcome = server.close()
    took = time.monotonic() - started
    thread.join(timeout=10)
    return [running, outcome, took < STOP_SECS]
