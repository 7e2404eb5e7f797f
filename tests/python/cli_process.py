"""Running the built `tarnel-visual` as a subprocess: one-shot runs, and a serving process whose
launch line is read from standard output before it is stopped by a signal."""
import json
import os
import resource
import select
import signal
import subprocess
import time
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


def run_cli(args, cwd=None, env=None, timeout=60, preexec_fn=None):
    assert TARNEL_VISUAL.exists(), f"{TARNEL_VISUAL} is not built"
    return subprocess.run([str(TARNEL_VISUAL), *args], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout, preexec_fn=preexec_fn)


def file_size_limit(size):
    """A `preexec_fn` after which no file can grow past `size` bytes: a write that would fails
    part way with EFBIG, as on a full disk (the signal such a write raises is ignored)."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def assert_a_failed_write_keeps_the_old_file(workdir, args, out):
    """Runs `args` (writing `out` in `workdir`) once to make a good file, then again where the
    write fails part way: the command fails with the system's text, and the good file stays
    whole, with its permissions, and nothing else is left beside it."""
    target = workdir / out
    first = run_cli(args, cwd=workdir)
    assert first.returncode == 0, first.stderr
    target.chmod(0o640)
    good = target.read_bytes()
    assert len(good) > 256
    before = sorted(p.name for p in workdir.iterdir())
    failed = run_cli(args, cwd=workdir, preexec_fn=file_size_limit(len(good) // 2))
    assert target.read_bytes() == good
    assert sorted(p.name for p in workdir.iterdir()) == before
    assert failed.returncode == 1
    assert failed.stdout == ""
    assert failed.stderr.splitlines()[-1] == (
        f"tarnel-visual: writing '{out}': File too large (os error 27)")
    # A write that succeeds replaces the file and keeps its permissions.
    again = run_cli(args, cwd=workdir)
    assert again.returncode == 0, again.stderr
    assert target.read_bytes() == good
    assert target.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in workdir.iterdir()) == before


class Serving:
    """A serving `tarnel-visual`; `launch` is its parsed launch line."""

    def __init__(self, args, cwd=None, env=None):
        assert TARNEL_VISUAL.exists(), f"{TARNEL_VISUAL} is not built"
        self.proc = subprocess.Popen([str(TARNEL_VISUAL), *args], cwd=cwd, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.launch_line = self._read_launch_line()
        self.launch = json.loads(self.launch_line)
        # Standard error read while serving, ahead of what `stop` collects.
        self._err_seen = b""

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

    def wait_for_stderr(self, text, secs=30):
        """Reads standard error while serving until it holds `text`; False when `secs` pass or
        the process closes it first."""
        deadline = time.monotonic() + secs
        while text.encode() not in self._err_seen:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.proc.stderr], [], [], left)
            if ready:
                chunk = os.read(self.proc.stderr.fileno(), 65536)
                if not chunk:
                    return False
                self._err_seen += chunk
        return True

    def stop(self, signum=signal.SIGTERM):
        """Sends `signum`, waits for the end; returns (status, rest of stdout, stderr)."""
        self.proc.send_signal(signum)
        out, err = self.proc.communicate(timeout=60)
        return self.proc.returncode, out.decode(), (self._err_seen + err).decode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate(timeout=10)


def environ_with(**changes):
    env = dict(os.environ)
    env.update(changes)
    return env
