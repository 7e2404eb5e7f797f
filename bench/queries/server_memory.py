"""What a serving tarnel-visual keeps after each query: starts the real server on a graph (the
Debian package graph of tools/package_graph), runs each query shape several times in a row through
POST /api/cypher, and prints the server's VmRSS after every run and the peak of the shape's runs
(VmHWM, reset through /proc/PID/clear_refs before each shape).

    /usr/bin/python3 bench/queries/server_memory.py build/release /tmp/pkg/packages.trn \
        [--runs 10] [--timeout-secs 3] [--cores 0-3] [--shape NAME ...] [--env NAME=VALUE ...]

Targets on the package graph: the RSS after the last run at most 64 MB above the RSS after the
first, for every shape; the peak of a refused or timed-out query at most 1 GB."""
import argparse
import http.client
import json
import os
import pathlib
import select
import subprocess
import sys
import time

SHAPES = [
    ("package_pairs", "MATCH (a:Package), (b:Package) RETURN count(*)"),
    ("package_sections", "MATCH (a:Package), (b:Section) RETURN count(*)"),
    ("libc6_path_count", "MATCH p = (a:Package {name: 'libc6'})-[*]-(b) RETURN count(p)"),
    ("maintainer_sections", "MATCH (a:Maintainer), (b:Section) RETURN count(*)"),
    ("shared_dependency",
     "MATCH (a:Package)-[:DEPENDS_ON]->(x)<-[:DEPENDS_ON]-(b:Package) RETURN count(*)"),
    ("var_length_count", "MATCH (a)-[*1..9]-(b) RETURN count(*)"),
    ("profiled_var_length_count", "PROFILE MATCH (a)-[*1..9]-(b) RETURN count(*)"),
    ("distinct_pairs", "MATCH (a)-[*1..2]-(b) RETURN count(DISTINCT [a, b])"),
    ("libc6_paths", "MATCH p = (a:Package {name: 'libc6'})-[*]-(b) RETURN p"),
    ("collect_paths", "MATCH p = (a)-[*1..3]-(b) RETURN size(collect(p))"),
    ("all_edges", "MATCH (a)-[r]->(b) RETURN a, r, b"),
    ("collect_edge_paths", "MATCH p = ()-[r]->() RETURN size(collect(p))"),
]


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for {pid}")


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def post_cypher(port, query, wait):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=wait)
    try:
        body = json.dumps({"query": query}).encode()
        connection.request("POST", "/api/cypher", body=body, headers={
            "Host": f"127.0.0.1:{port}", "Content-Type": "application/json"})
        response = connection.getresponse()
        return response.status, json.loads(response.read().decode())
    finally:
        connection.close()


def answer_summary(status, body):
    if status == 200:
        data = body.get("data")
        if isinstance(data, list) and len(data) == 1 and len(data[0]) == 1:
            return f"answered {data[0][0]}"
        return f"answered {body.get('bound', {}).get('returned')} rows"
    text = body.get("error", json.dumps(body))
    if "budget" in text or "ceiling" in text:
        return "refused"
    if "timed out" in text or "time-out" in text or "timeout" in text.lower():
        return "timed out"
    return f"failed {status}: {text[:80]}"


def start_server(binary, graph, timeout_secs, cores, env):
    command = [str(binary), "--no-open", "--port", "0", "--query-timeout-secs",
               str(timeout_secs), str(graph)]
    if cores:
        command = ["taskset", "-c", cores, *command]
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    ready, _, _ = select.select([proc.stdout], [], [], 120)
    if not ready:
        proc.kill()
        raise RuntimeError("the server printed no launch line")
    launch = json.loads(proc.stdout.readline().decode())
    return proc, launch["port"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("graph")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--timeout-secs", type=int, default=3)
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--shape", action="append", default=[])
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--fresh", action="store_true", help="a new server for every shape")
    parser.add_argument("--binary", help="another tarnel-visual than the build directory's")
    args = parser.parse_args()

    binary = args.binary or pathlib.Path(args.build_dir) / "visual-cli" / "tarnel-visual"
    env = dict(os.environ)
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value
    shapes = [s for s in SHAPES if not args.shape or s[0] in args.shape]
    wait = args.timeout_secs * 4 + 60

    proc = None
    try:
        print(f"# runs {args.runs}, time-out {args.timeout_secs} s, cores {args.cores}, "
              f"load {os.getloadavg()[0]:.1f}", flush=True)
        print("shape | answer | first s | RSS MB after each run | peak MB | last-first MB",
              flush=True)
        for name, query in shapes:
            if proc is None or args.fresh:
                if proc is not None:
                    proc.terminate()
                    proc.wait(timeout=60)
                proc, port = start_server(binary, args.graph, args.timeout_secs, args.cores,
                                          env)
                print(f"# server {proc.pid} started at {status_kb(proc.pid, 'VmRSS') // 1024} MB",
                      flush=True)
            reset_peak(proc.pid)
            after = []
            answers = set()
            first_secs = None
            for _ in range(args.runs):
                started = time.monotonic()
                status, body = post_cypher(port, query, wait)
                if first_secs is None:
                    first_secs = time.monotonic() - started
                answers.add(answer_summary(status, body))
                after.append(status_kb(proc.pid, "VmRSS") // 1024)
            peak = status_kb(proc.pid, "VmHWM") // 1024
            print(f"{name} | {', '.join(sorted(answers))} | {first_secs:.2f} | "
                  f"{' '.join(map(str, after))} | {peak} | {after[-1] - after[0]}", flush=True)
    finally:
        if proc is not None:
            proc.terminate()
            proc.wait(timeout=60)


if __name__ == "__main__":
    sys.exit(main())
