"""How long a shared change takes to reach every attached browser, on the real server.

Serves GRAPH with the built `tarnel-visual`, then for each view size (a number of loaded slots and
links) attaches SOCKETS WebSocket clients read by PROCESSES reader processes that do not parse
(they read WebSocket frames and look at the protocol header's terminal flag only), and sends
CHANGES no-op changes (a `load-nodes` of a node already loaded) one after another through
`/api/load-nodes`. Per view it prints, from the send to the moment the last socket has read the
whole SHARED_UPDATE (record, POINTS, LINKS), p50 / p99 / max in milliseconds, the server's CPU
time per change (/proc/PID/stat, user plus system, over the run) and that of one reader process
(the mean of the reader processes), then on a line of its own the first change after the sockets
attached apart from the others (the fresh connections' receive windows have not grown yet, and
the readers' kernel copies out of them cost several times more: loopback_first_round.py shows the
same with plain sockets and no server of ours). The
reader processes come from a fork server and have reported through the results queue before the
first change: forked from the driver itself, the driver and every reader would copy each page they
first write after the fork (about 1,500 page faults in the driver's first send alone), and each
reader would start the queue's feeder thread on its first result, both during the first change
and none of them the server's time. Then, with no socket attached, the same no-op change and
`GET /api/view-state`, each timed from the request to its answer (the change's time includes the
driver's reading of the reply's JSON, also shown alone).

Every update must reach every socket whole and in revision order: a missing or reordered update
stops the run with an error. The `lean` reader (the default) reads into one buffer it keeps and
takes a CRC-32 of every message's bytes, and every socket must have read the same bytes of an
update; the `copying` reader appends every read to a growing buffer and cuts whole frames off its
front, which costs its process several times the server's CPU per change.

    bash tools/build.sh release package_graph tarnel-visual
    build/release/tools/package_graph /tmp/pkg
    /usr/bin/python3 bench/visual-cli/ws/shared_fanout_driver.py /tmp/pkg/packages.trn \
        [--binary build/release/visual-cli/tarnel-visual] [--sockets 50] [--processes 10] \
        [--changes 40] [--views small,1000,2500,5000,links] [--reader lean|copying]

Views (graph of tools/package_graph): `small` one Section (4 slots / 4 links), `1000`, `2500`,
`5000` that many Packages by browse-type, `links` an expand of the Package type over DEPENDS_ON
with limit 5000 and then as many Maintainers as make 5,000 nodes (about 5,000 slots and 9,000
links).
"""
import argparse
import base64
import json
import multiprocessing
import os
import selectors
import socket
import struct
import subprocess
import sys
import time
import urllib.error
import urllib.request
import zlib

SHARED_UPDATE = 18
VIEWS = {
    "small": [("reset", {}), ("browse-type", {"node_type": "Section", "limit": 1})],
    "1000": [("reset", {}), ("browse-type", {"node_type": "Package", "limit": 1000})],
    "2500": [("reset", {}), ("browse-type", {"node_type": "Package", "limit": 2500})],
    "5000": [("reset", {}), ("browse-type", {"node_type": "Package", "limit": 5000})],
    "links": [
        ("reset", {}),
        ("expand", {"slot": 0, "relationship": "DEPENDS_ON", "limit": 5000}),
        # As many Maintainers as the 5,000 loaded nodes leave room for.
        ("browse-type", {"node_type": "Maintainer", "limit": "room"}),
    ],
}


def post(port, route, body, timings=None):
    """The reply read as JSON; `timings`, when given, gets the milliseconds spent reading it."""
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/{route}",
                                     data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=120) as response:
            text = response.read()
    except urllib.error.HTTPError as error:
        raise SystemExit(f"POST /api/{route} {json.dumps(body)}: {error.code} {error.read()}")
    start = time.monotonic_ns()
    reply = json.loads(text)
    if timings is not None:
        timings.append((time.monotonic_ns() - start) / 1e6)
    return reply


def get(port, route):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/{route}", timeout=120) as response:
        return json.loads(response.read())


def upgraded_socket(port):
    """A socket upgraded to WebSocket on /ws, and the bytes that came after the handshake."""
    sock = socket.create_connection(("127.0.0.1", port))
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: Upgrade\r\n"
                  f"Upgrade: websocket\r\nSec-WebSocket-Key: {key}\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n").encode())
    buffer = bytearray()
    while b"\r\n\r\n" not in buffer:
        chunk = sock.recv(65536)
        if not chunk:
            raise EOFError("closed during the handshake")
        buffer += chunk
    head, _, rest = bytes(buffer).partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 101"), head
    return sock, rest


class Socket:
    """A WebSocket client on a plain socket that reads frames without looking into payloads: each
    read is appended to a growing buffer and whole frames are cut off its front."""

    def __init__(self, port):
        self.sock, rest = upgraded_socket(port)
        self.buffer = bytearray()
        # (protocol message type, terminal, digest) of each whole frame read and not yet taken;
        # this reader makes no digest.
        self.done = []
        # The sync may have come with the handshake's answer.
        self.feed(rest)

    def receive(self):
        """One read of what has arrived; False once the server has closed the socket."""
        data = self.sock.recv(1 << 20)
        if not data:
            return False
        self.feed(data)
        return True

    def feed(self, data):
        """Takes received bytes; appends (type, terminal) for each whole frame."""
        self.buffer += data
        while True:
            if len(self.buffer) < 2:
                return
            length, at = self.buffer[1] & 0x7F, 2
            if length == 126:
                if len(self.buffer) < 4:
                    return
                length, at = struct.unpack_from(">H", self.buffer, 2)[0], 4
            elif length == 127:
                if len(self.buffer) < 10:
                    return
                length, at = struct.unpack_from(">Q", self.buffer, 2)[0], 10
            if len(self.buffer) < at + length:
                return
            opcode = self.buffer[0] & 0x0F
            if opcode == 2:
                _, kind, _, flags, _, _ = struct.unpack_from("<6I", self.buffer, at)
                self.done.append((kind, bool(flags & 1), None))
            del self.buffer[: at + length]

    def read_messages(self, count):
        """Blocks until `count` whole protocol messages have arrived."""
        messages = 0
        while messages < count:
            while self.done and messages < count:
                if self.done.pop(0)[1]:
                    messages += 1
            if messages < count and not self.receive():
                raise EOFError("closed before the sync was read")


class LeanSocket:
    """The same reading into one buffer it keeps: the socket is read into the buffer's free end,
    frame headers are parsed in place, and the payload bytes are folded into a CRC-32 of the
    message as they arrive, so that every byte is read once and checked (every socket must read
    the same bytes of an update) without being copied again. Frames must be final binary frames
    whose payload begins with the protocol header."""

    SIZE = 1 << 22

    def __init__(self, port):
        self.sock, rest = upgraded_socket(port)
        self.buffer = bytearray(self.SIZE)
        self.view = memoryview(self.buffer)
        self.start = 0
        self.end = len(rest)
        self.buffer[: self.end] = rest
        # Payload bytes of the current frame still to come, and whether the frame ends a message.
        self.left = 0
        self.kind = 0
        self.terminal = False
        self.digest = 0
        self.done = []
        self.parse()

    def receive(self):
        if self.start == self.end:
            self.start = self.end = 0
        elif self.end == self.SIZE or self.left == 0:
            # A header split by the read: its bytes move to the front (at most a header's worth).
            pending = self.end - self.start
            self.buffer[:pending] = self.view[self.start:self.end]
            self.start, self.end = 0, pending
        read = self.sock.recv_into(self.view[self.end:])
        if not read:
            return False
        self.end += read
        self.parse()
        return True

    def parse(self):
        view = self.view
        while True:
            if self.left:
                take = min(self.left, self.end - self.start)
                if not take:
                    return
                self.digest = zlib.crc32(view[self.start:self.start + take], self.digest)
                self.start += take
                self.left -= take
                if not self.left:
                    self.frame_done()
                continue
            available = self.end - self.start
            if available < 2:
                return
            first, second = self.buffer[self.start], self.buffer[self.start + 1]
            length, at = second & 0x7F, 2
            if length == 126:
                at = 4
            elif length == 127:
                at = 10
            # The frame header and the protocol header after it.
            if available < at + 24:
                return
            if length == 126:
                length = struct.unpack_from(">H", self.buffer, self.start + 2)[0]
            elif length == 127:
                length = struct.unpack_from(">Q", self.buffer, self.start + 2)[0]
            if first != 0x82 or second & 0x80 or length < 24:
                raise SystemExit(f"unexpected frame {first:#x} {second:#x} of {length} bytes")
            _, self.kind, _, flags, _, _ = struct.unpack_from("<6I", self.buffer, self.start + at)
            self.terminal = bool(flags & 1)
            self.start += at
            self.left = length

    def frame_done(self):
        if self.terminal:
            self.done.append((self.kind, True, self.digest))
            self.digest = 0
        else:
            self.done.append((self.kind, False, None))

    read_messages = Socket.read_messages


READERS = {"lean": LeanSocket, "copying": Socket}


def reader(port, kind, sockets, results):
    """Attaches `sockets` clients of the `kind` of READERS, reads their sync, reports its process id
    alone once ready, then (process id, socket, update index, kind of the first frame, time,
    digest) for every whole message until the sockets close."""
    clients = [READERS[kind](port) for _ in range(sockets)]
    for client in clients:
        client.read_messages(3)
        client.done.clear()
    selector = selectors.DefaultSelector()
    first_kind = {}
    counts = {}
    for index, client in enumerate(clients):
        client.sock.setblocking(False)
        selector.register(client.sock, selectors.EVENT_READ, index)
        counts[index] = 0
    # The first put starts the queue's feeder thread: done here, not while an update is read.
    results.put(os.getpid())
    open_sockets = len(clients)
    while open_sockets:
        for key, _ in selector.select():
            index = key.data
            client = clients[index]
            try:
                if not client.receive():
                    selector.unregister(client.sock)
                    open_sockets -= 1
                    continue
            except BlockingIOError:
                continue
            now = time.monotonic_ns()
            for kind, terminal, digest in client.done:
                first_kind.setdefault(index, kind)
                if terminal:
                    results.put((os.getpid(), index, counts[index], first_kind.pop(index), now,
                                 digest))
                    counts[index] += 1
            client.done.clear()


def percentile(sorted_values, fraction):
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def set_view(port, name):
    for route, body in VIEWS[name]:
        if body.get("limit") == "room":
            loaded = sum(count for _, count in get(port, "view-state")["instances_by_type"])
            body = dict(body, limit=5000 - loaded)
        reply = post(port, route, body)
    state = get(port, "view-state")
    handle = None
    nodes = reply.get("meta", {}).get("nodes", [])
    if nodes:
        handle = nodes[0]["handle"]
    return state["slot_count"], state["link_count"], handle


def no_op(port, handle, timings=None):
    return post(port, "load-nodes", {"handles": [handle]}, timings)


def measure_view(port, pid, name, args):
    slots, links, handle = set_view(port, name)
    # Readers share no pages with the driver (see the top of this file).
    ctx = multiprocessing.get_context("forkserver")
    results = ctx.Queue()
    per_process = args.sockets // args.processes
    readers = [ctx.Process(target=reader, args=(port, args.reader, per_process, results))
               for _ in range(args.processes)]
    for process in readers:
        process.start()
    # Each reader's first message says it is ready; its results all come after it.
    for _ in readers:
        results.get(timeout=120)
    total = per_process * args.processes
    latencies = []
    cpu_start = cpu_seconds(pid)
    readers_start = sum(cpu_seconds(process.pid) for process in readers)
    for change in range(args.changes):
        sent = time.monotonic_ns()
        no_op(port, handle)
        last = 0
        digests = set()
        for _ in range(total):
            reader_pid, index, count, kind, at, digest = results.get(timeout=120)
            if count != change or kind != SHARED_UPDATE:
                raise SystemExit(f"socket {reader_pid}/{index}: message {count} of kind {kind} "
                                 f"where update {change} was due")
            last = max(last, at)
            digests.add(digest)
        if len(digests) != 1:
            raise SystemExit(f"update {change} reached the sockets with different bytes")
        latencies.append((last - sent) / 1e6)
    cpu = (cpu_seconds(pid) - cpu_start) / args.changes * 1000
    reader_cpu = (sum(cpu_seconds(process.pid) for process in readers) - readers_start) / (
        args.changes * args.processes) * 1000
    for process in readers:
        process.kill()
        process.join()
    first, rest = latencies[0], sorted(latencies[1:])
    latencies.sort()
    print(f"{slots:>6} / {links:<6} | {percentile(latencies, 0.5):6.1f} / "
          f"{percentile(latencies, 0.99):6.1f} / {latencies[-1]:6.1f} ms | {cpu:6.1f} ms | "
          f"{reader_cpu:6.1f} ms", flush=True)
    if rest:
        print(f"{'':15}| the first change after the sockets attached {first:.1f} ms; the others "
              f"p50 {percentile(rest, 0.5):.1f} / max {rest[-1]:.1f} ms", flush=True)
    return handle


def measure_alone(port, handle, runs):
    changes, states, parses = [], [], []
    for _ in range(runs):
        start = time.monotonic_ns()
        no_op(port, handle, parses)
        changes.append((time.monotonic_ns() - start) / 1e6)
        start = time.monotonic_ns()
        get(port, "view-state")
        states.append((time.monotonic_ns() - start) / 1e6)
    changes.sort()
    states.sort()
    parses.sort()
    print(f"no socket: no-op change p50 {percentile(changes, 0.5):.1f} ms "
          f"(min {changes[0]:.1f}, max {changes[-1]:.1f}; of which the driver reading the "
          f"reply's JSON p50 {percentile(parses, 0.5):.1f}); view-state p50 "
          f"{percentile(states, 0.5):.1f} ms (min {states[0]:.1f}, max {states[-1]:.1f})",
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("graph")
    parser.add_argument("--binary", default="build/release/visual-cli/tarnel-visual")
    parser.add_argument("--sockets", type=int, default=50)
    parser.add_argument("--processes", type=int, default=10)
    parser.add_argument("--changes", type=int, default=40)
    parser.add_argument("--views", default="small,1000,2500,5000,links")
    parser.add_argument("--reader", choices=sorted(READERS), default="lean")
    args = parser.parse_args()
    server = subprocess.Popen([args.binary, args.graph, "--no-open", "--port", "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        launch = json.loads(server.stdout.readline())
        port, pid = launch["port"], launch["pid"]
        print(f"{args.sockets} sockets in {args.processes} processes, {args.changes} no-op "
              "changes a view", flush=True)
        print("slots / links  | send to last socket p50 / p99 / max | server CPU per change | "
              "CPU per change of one reader process")
        handle = None
        for name in args.views.split(","):
            handle = measure_view(port, pid, name, args)
        measure_alone(port, handle, args.changes)
    finally:
        server.terminate()
        server.wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
