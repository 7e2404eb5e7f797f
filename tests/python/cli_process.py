"""Running the built `tarnel-visual` as a subprocess: one-shot runs, and a serving process whose
launch line is read from standard output before it is stopped by a signal."""
import json
import os
import select
import signal
import subprocess
import urllib.error
import urllib.request

from conftest import BUILD_DIR

TARNEL_VISUAL = BUILD_DIR / "visual-cli" / "tarnel-visual"
GRAPH_WRITER = BUILD_DIR / "tests" / "cli_graph_writer"
PACKAGE_GRAPH = BUILD_DIR / "tools" / "package_graph"

# Generous: a serving process prints its launch line once the graph is loaded.
LAUNCH_WAIT_SECS = 60


def write_graph(path, types, nodes, edges):
    assert GRAPH_WRITER.exists(), f"{GRAPH_WRITER} is not built"
    subprocess.run([str(GRAPH_WRITER), str(path), "--types", str(types), "--nodes", str(nodes),
                    "--edges", str(edges)], check=True)
    return path


def run_cli(args, cwd=None, env=None, timeout=60):
    assert TARNEL_VISUAL.exists(), f"{TARNEL_VISUAL} is not built"
    return subprocess.run([str(TARNEL_VISUAL), *args], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout)


class Serving:
    """A serving `tarnel-visual`; `launch` is its parsed launch line."""

    def __init__(self, args, cwd=None, env=None):
        assert TARNEL_VISUAL.exists(), f"{TARNEL_VISUAL} is not built"
        self.proc = subprocess.Popen([str(TARNEL_VISUAL), *args], cwd=cwd, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.launch_line = self._read_launch_line()
        self.launch = json.loads(self.launch_line)

    def _read_launch_line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], LAUNCH_WAIT_SECS)
        if not ready:
            self.proc.kill()
            raise AssertionError("no launch line on standard output")
        line = self.proc.stdout.readline().decode()
        if not line:
            _, err = self.proc.communicate(timeout=10)
            raise AssertionError(f"ended without a launch line: {err.decode()}")
        assert line.endswith("\n")
        return line[:-1]

    def get(self, path):
        """The status of GET `path`, an error status included."""
        url = f"http://127.0.0.1:{self.launch['port']}{path}"
        try:
            with urllib.request.urlopen(url, timeout=30) as response:
                return response.status
        except urllib.error.HTTPError as error:
            return error.code

    def stop(self, signum=signal.SIGTERM):
        """Sends `signum`, waits for the end; returns (status, rest of stdout, stderr)."""
        self.proc.send_signal(signum)
        out, err = self.proc.communicate(timeout=60)
        return self.proc.returncode, out.decode(), err.decode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate(timeout=10)


def environ_with(**changes):
    env = dict(os.environ)
    env.update(changes)
    return env
