"""The first large write after fresh loopback connections, with no server of ours involved.

One process writes ROUND bytes (by default the size of the `links` view's SHARED_UPDATE, 2.28 MB)
to each of SOCKETS loopback connections read by PROCESSES reader processes with `recv_into`, the
way the fan-out driver's readers do: a first round on the fresh connections (as the sync), an idle
pause, then several more rounds. Per round it prints, from the start of the writes to the last
reader having read the whole round, the milliseconds, and the readers' user and system CPU time
in clock ticks. On a machine where the fan-out driver's first change after attach is slow, the
round after the sync is slow here too, its readers' system time several times that of the later
rounds (their kernel's copies out of the socket buffers), so that part of the first change is the
kernel's and the readers', not the server's.

    /usr/bin/python3 bench/visual-cli/ws/loopback_first_round.py [--pause 0.5] [--rounds 5]
"""
import argparse
import multiprocessing
import os
import selectors
import socket
import threading
import time


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]), int(fields[12])


def reader(port, sockets, size, results):
    clients = [socket.create_connection(("127.0.0.1", port)) for _ in range(sockets)]
    buffers = [memoryview(bytearray(1 << 22)) for _ in clients]
    selector = selectors.DefaultSelector()
    for index, client in enumerate(clients):
        client.setblocking(False)
        selector.register(client, selectors.EVENT_READ, index)
    results.put(os.getpid())
    while True:
        left = {index: size for index in range(len(clients))}
        while left:
            for key, _ in selector.select():
                index = key.data
                if index not in left:
                    continue
                try:
                    read = clients[index].recv_into(buffers[index])
                except BlockingIOError:
                    continue
                if not read:
                    return
                left[index] -= read
                if left[index] <= 0:
                    del left[index]
        results.put(time.monotonic_ns())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sockets", type=int, default=50)
    parser.add_argument("--processes", type=int, default=10)
    parser.add_argument("--bytes", type=int, default=2_280_000)
    parser.add_argument("--pause", type=float, default=0.5)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(args.sockets)
    port = listener.getsockname()[1]
    ctx = multiprocessing.get_context("forkserver")
    results = ctx.Queue()
    per_process = args.sockets // args.processes
    readers = [ctx.Process(target=reader, args=(port, per_process, args.bytes, results))
               for _ in range(args.processes)]
    for process in readers:
        process.start()
    connections = [listener.accept()[0] for _ in range(per_process * args.processes)]
    for connection in connections:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    pids = [results.get(timeout=60) for _ in readers]
    data = os.urandom(args.bytes)
    try:
        for round_index in range(args.rounds + 1):
            if round_index == 1:
                time.sleep(args.pause)
            before = [cpu_ticks(pid) for pid in pids]
            start = time.monotonic_ns()
            writers = [threading.Thread(target=connection.sendall, args=(data,))
                       for connection in connections]
            for writer in writers:
                writer.start()
            for writer in writers:
                writer.join()
            last = max(results.get(timeout=60) for _ in readers)
            after = [cpu_ticks(pid) for pid in pids]
            user = sum(a[0] - b[0] for a, b in zip(after, before))
            system = sum(a[1] - b[1] for a, b in zip(after, before))
            name = "sync" if round_index == 0 else f"round {round_index}"
            print(f"{name:>8}: {(last - start) / 1e6:6.1f} ms, readers' CPU user {user} / "
                  f"system {system} ticks", flush=True)
    finally:
        for process in readers:
            process.kill()
            process.join()


if __name__ == "__main__":
    main()
