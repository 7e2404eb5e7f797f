"""The peak memory of a query cut by the viewer's row bound, on every surface that cuts one: the
command line's render and export (the child's maximum resident set), and POST /api/cypher of the
serve form, as a table and loaded as a graph (the server's VmHWM, reset before each query, on a
fresh server each time). Prints the answer each gives (its bound or banner), so a change that
lowers the peak can be seen to keep what the user is shown.

    /usr/bin/python3 bench/queries/row_bound_memory.py build/release /tmp/pkg/packages.trn \
        [--binary OTHER] [--cores 0-2] [--query TEXT]

Target on the Debian package graph: the render of the default query at most 300 MB peak."""
import argparse
import http.client
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import server_memory  # noqa: E402

DEFAULT_QUERY = "MATCH (p:Package)-[r:DEPENDS_ON]->(q) RETURN p,r,q"


def measured(command):
    """Runs the command under /usr/bin/time: wall seconds, maximum resident MB, stdout, the rest
    of stderr and the exit code."""
    started = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", *command], capture_output=True)
    seconds = time.monotonic() - started
    lines = proc.stderr.decode().strip().splitlines()
    peak_mb = int(lines[-1]) // 1024 if lines and lines[-1].isdigit() else -1
    return seconds, peak_mb, proc.stdout.decode(), "\n".join(lines[:-1]), proc.returncode


def serve_peak(binary, graph, cores, body):
    proc, port = server_memory.start_server(binary, graph, 30, cores, dict(os.environ))
    try:
        server_memory.reset_peak(proc.pid)
        started = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        connection.request("POST", "/api/cypher", body=json.dumps(body).encode(), headers={
            "Host": f"127.0.0.1:{port}", "Content-Type": "application/json"})
        response = connection.getresponse()
        answer = json.loads(response.read().decode())
        connection.close()
        seconds = time.monotonic() - started
        peak = server_memory.status_kb(proc.pid, "VmHWM") // 1024
    finally:
        proc.terminate()
        proc.wait(timeout=60)
    if "bound" in answer:
        shown = json.dumps(answer["bound"])
    else:
        shown = json.dumps({k: v["bound"] for k, v in answer.items()
                            if isinstance(v, dict) and "bound" in v})
    return seconds, peak, f"{response.status} {shown}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("graph")
    parser.add_argument("--binary", help="another tarnel-visual than the build directory's")
    parser.add_argument("--cores", default="0-2")
    parser.add_argument("--query", default=DEFAULT_QUERY)
    args = parser.parse_args()
    binary = args.binary or str(pathlib.Path(args.build_dir) / "visual-cli" / "tarnel-visual")
    pin = ["taskset", "-c", args.cores] if args.cores else []

    print(f"# {args.query}; cores {args.cores}, load {os.getloadavg()[0]:.1f}", flush=True)
    print("surface | s | peak MB | what it shows", flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        seconds, peak, out, _, code = measured(
            [*pin, binary, "render", args.graph, "--cypher", args.query, "-o",
             os.path.join(scratch, "render.svg")])
        shown = json.loads(out).get("banners") if code == 0 else f"failed {code}"
        print(f"render | {seconds:.2f} | {peak} | {shown}", flush=True)
        seconds, peak, _, err, code = measured(
            [*pin, binary, "export", args.graph, "--cypher", args.query, "-o",
             os.path.join(scratch, "export.graphml")])
        shown = err.strip().splitlines()[0] if err.strip() else code
        print(f"export | {seconds:.2f} | {peak} | {shown}", flush=True)
    for label, body in (("POST /api/cypher", {"query": args.query}),
                        ("POST /api/cypher as_graph", {"query": args.query, "as_graph": True})):
        seconds, peak, shown = serve_peak(binary, args.graph, args.cores, body)
        print(f"{label} | {seconds:.2f} | {peak} | {shown}", flush=True)


if __name__ == "__main__":
    main()
