"""HTTP callers and browsers changing the shared view at once while other browsers watch: every
accepted HTTP change is one SHARED_UPDATE of the watchers' gapless, identical sequence, carrying
its request id and the stamp the caller was answered; a refused change makes no revision."""
import asyncio
import concurrent.futures
import random

from api_support import post
from test_ws_storm import Client
from ws_support import ERROR, Launched, payload_json

HTTP_CLIENTS = 4
SOCKET_CLIENTS = 2
WATCHERS = 3
CHANGES_EACH = 25


async def storm(launched):
    rng = random.Random(20261217)
    url, port = launched.url, launched.port
    # Browsers, from the socket storm: each records every SHARED_UPDATE it receives.
    watchers = [Client(f"w{i}", url) for i in range(WATCHERS)]
    senders = [Client(f"s{i}", url) for i in range(SOCKET_CLIENTS)]
    for socket_client in watchers + senders:
        await socket_client.attach()
    pool = concurrent.futures.ThreadPoolExecutor(HTTP_CLIENTS)
    loop = asyncio.get_running_loop()
    answered = {}  # request id -> stamp of a 200
    refused = set()
    clients_seen = []

    async def http_client(name):
        last = None
        for i in range(CHANGES_EACH):
            request_id = f"{name}-{i}"
            broadcast = i % 3 == 2
            path = "/api/highlight" if broadcast else "/api/presentation"
            body = {"request_id": request_id}
            if not broadcast:
                body["label_density"] = rng.choice([0.25, 0.5, 0.75])
            if i % 2 == 0 and last is not None:
                body["expected"] = last
            reply = await loop.run_in_executor(pool, post, port, path, body)
            answer = reply.json()
            assert answer["request_id"] == request_id
            if reply.status == 409:
                refused.add(request_id)
                last = answer["actual"]
                continue
            assert reply.status == 200, reply.text
            answered[request_id] = answer["stamp"]
            last = answer["stamp"]
            if broadcast:
                clients_seen.append(answer["clients"])

    async def socket_sender(name, client):
        for i in range(CHANGES_EACH):
            request_id = f"{name}-{i}"
            request = {"type": "presentation", "edge_opacity": rng.choice([0.3, 0.6, 0.9]),
                       "request_id": request_id}
            if i % 2 == 0 and client.last_stamp is not None:
                request["expected"] = client.last_stamp
            if await client.ask(request) == ERROR:
                refused.add(request_id)

    await asyncio.gather(
        *[http_client(f"h{i}") for i in range(HTTP_CLIENTS)],
        *[socket_sender(f"s{i}", c) for i, c in enumerate(senders)],
    )
    pool.shutdown()
    # The last revision anybody was answered: every watcher must reach it.
    known = [int(stamp["revision"]) for stamp in answered.values()]
    known += [int(c.last_stamp["revision"]) for c in senders if c.last_stamp is not None]
    final = max(known + [max(w.order, default=w.snapshot) for w in watchers])
    for watcher in watchers:
        for _ in range(600):
            if watcher.order and watcher.order[-1] == final:
                break
            await asyncio.sleep(0.05)
    for socket_client in watchers + senders:
        socket_client.reader.cancel()
        await socket_client.ws.close()
    return watchers, answered, refused, clients_seen, final


def test_http_and_socket_changes_reach_every_watcher_once_in_order():
    launched = Launched()
    try:
        watchers, answered, refused, clients_seen, final = asyncio.run(storm(launched))
    finally:
        assert launched.stop() == 0
    assert answered and refused, "half the changes name the stamp last seen, so some are refused"
    first = watchers[0]
    # Gapless from the snapshot on, identical bytes for every watcher.
    for watcher in watchers:
        assert watcher.snapshot == first.snapshot
        assert watcher.order == list(range(first.snapshot + 1, final + 1))
        for revision, frames in watcher.updates.items():
            assert frames == first.updates[revision], revision
    carried = {}
    for frames in first.updates.values():
        update = payload_json(frames[0])
        carried[update["request_id"]] = update["snapshot"]["stamp"]
    # Each HTTP 200 is one update with its request id and the stamp it was answered.
    for request_id, stamp in answered.items():
        assert carried[request_id] == stamp, request_id
    assert len(carried) == len(first.updates), "no request id twice"
    # A refusal makes no revision: every revision is an accepted change of a known asker.
    assert not (set(carried) & refused)
    sent = (HTTP_CLIENTS + SOCKET_CLIENTS) * CHANGES_EACH
    assert len(carried) + len(refused) == sent
    # Each browser socket holds one receiver: 3 watchers and 2 senders.
    assert clients_seen and set(clients_seen) == {WATCHERS + SOCKET_CLIENTS}
