"""Many browsers changing and reading the shared view at once: every socket sees every change after
its snapshot exactly once, in order, as the same bytes; refused changes reach only their asker."""
import asyncio
import json
import random

from ws_support import ERROR, SHARED_UPDATE, Launched, connect, frame, payload_json, read_sync, recv_message

CLIENTS = 6
JOINERS = 3
CHANGES_EACH = 30
READS_EACH = 6


class Client:
    def __init__(self, name, url):
        self.name = name
        self.url = url
        self.updates = {}  # revision -> frames
        self.order = []  # revisions in arrival order
        self.snapshot = None
        self.last_stamp = None
        self.private = []  # request ids of private answers, in arrival order
        self.errors = {}  # request id -> body
        self.waiting = {}  # request id -> future

    async def attach(self):
        self.ws = await connect(self.url)
        sync = await read_sync(self.ws)
        record = payload_json(sync[2][0])
        self.snapshot = int(record["snapshot"]["stamp"]["revision"])
        self.last_stamp = record["snapshot"]["stamp"]
        self.reader = asyncio.ensure_future(self.read())

    async def read(self):
        try:
            while True:
                message = await recv_message(self.ws, timeout=120)
                kind = frame(message[0])[0]
                body = payload_json(message[0])
                if kind == SHARED_UPDATE:
                    revision = int(body["snapshot"]["stamp"]["revision"])
                    self.updates[revision] = [bytes(f) for f in message]
                    self.order.append(revision)
                    self.last_stamp = body["snapshot"]["stamp"]
                    request_id = body["request_id"]
                else:
                    request_id = body.get("request_id")
                    if kind == ERROR:
                        self.errors[request_id] = body
                    else:
                        self.private.append(request_id)
                future = self.waiting.pop(request_id, None)
                if future is not None and not future.done():
                    future.set_result(kind)
        except (asyncio.CancelledError, Exception):
            return

    async def ask(self, request):
        future = asyncio.get_running_loop().create_future()
        self.waiting[request["request_id"]] = future
        await self.ws.send(json.dumps(request))
        return await asyncio.wait_for(future, 120)


async def storm(url):
    rng = random.Random(20261216)
    clients = [Client(f"c{i}", url) for i in range(CLIENTS)]
    for client in clients:
        await client.attach()
    accepted, refused, reads_sent = set(), set(), {}

    async def work(client, changes, reads):
        plan = ["change"] * changes + ["read"] * reads
        rng.shuffle(plan)
        reads_sent[client.name] = []
        for i, step in enumerate(plan):
            request_id = f"{client.name}-{i}"
            if step == "read":
                reads_sent[client.name].append(request_id)
                request = {"type": "property-stats", "node_type": "City", "request_id": request_id}
                assert await client.ask(request) == 12
                continue
            request = {
                "type": "presentation",
                "label_density": rng.choice([0.25, 0.5, 0.75]),
                "request_id": request_id,
            }
            if i % 2 == 0:
                request["expected"] = client.last_stamp
            kind = await client.ask(request)
            (accepted if kind == SHARED_UPDATE else refused).add(request_id)

    async def join_later(i):
        await asyncio.sleep(rng.random() * 0.5)
        joiner = Client(f"j{i}", url)
        await joiner.attach()
        clients.append(joiner)
        await work(joiner, 4, 2)

    await asyncio.gather(
        *[work(c, CHANGES_EACH, READS_EACH) for c in list(clients)], *[join_later(i) for i in range(JOINERS)]
    )
    final = max(max(c.order, default=c.snapshot) for c in clients)
    for client in clients:
        for _ in range(600):
            if client.order and client.order[-1] == final or client.snapshot == final:
                break
            await asyncio.sleep(0.05)
        client.reader.cancel()
        await client.ws.close()
    return clients, accepted, refused, reads_sent, final


def test_every_socket_sees_every_later_change_once_in_order_as_the_same_bytes():
    launched = Launched()
    try:
        clients, accepted, refused, reads_sent, final = asyncio.run(storm(launched.url))
    finally:
        assert launched.stop() == 0
    assert len(clients) == CLIENTS + JOINERS
    assert accepted and refused, "half the changes name a stamp, so some race and are refused"
    reference = {}
    for client in clients:
        # Gapless from the snapshot on, nothing the snapshot already held.
        assert client.order == list(range(client.snapshot + 1, final + 1)), client.name
        for revision, frames in client.updates.items():
            reference.setdefault(revision, frames)
            assert frames == reference[revision], (client.name, revision)
        # Private answers in request order, and errors only for this client's own refused requests.
        assert client.private == reads_sent[client.name], client.name
        for request_id, body in client.errors.items():
            assert request_id.startswith(client.name + "-")
            assert request_id in refused
            assert body["code"] == "revision-conflict"
    carried = [payload_json(reference[r][0])["request_id"] for r in sorted(reference)]
    assert sorted(carried) == sorted(accepted)
    assert not (set(carried) & refused)
