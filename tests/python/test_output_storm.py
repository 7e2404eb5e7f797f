"""Output previews and downloads while browsers change the shared view: every download is the
whole file of its own preview or a conflict refusal, every view-state read is a published
revision, and the browsers' SHARED_UPDATE sequence stays gapless with no revision from an output."""
import asyncio
import concurrent.futures
import random
import threading

from test_output_routes import loaded, post, request
from test_ws_storm import Client
from ws_support import ERROR, Launched, payload_json

SOCKETS = 4
HTTP_CLIENTS = 4
POLLERS = 2
CHANGES_EACH = 15
OUTPUTS_EACH = 8
POLLS_EACH = 20
CONFLICTS = {"revision-conflict", "subset-revision-conflict", "preview-settings-conflict"}


def one_output(port, kind, body):
    """A preview then a download with the preview's digest: ("ok", preview revision, digest,
    download headers) or ("refused", code) when either stage answered 409."""
    preview = post(port, f"/api/{kind}/preview", body)
    if preview.status == 409:
        code = preview.json()["code"]
        assert code in CONFLICTS, preview.text
        return ("refused", code)
    assert preview.status == 200, preview.text
    document = preview.json()
    described = document["preview"] if kind == "render" else document
    digest = described["preview_digest"]
    download = post(port, f"/api/{kind}/download", {**body, "preview_digest": digest})
    if download.status == 409:
        code = download.json()["code"]
        assert code in CONFLICTS, download.text
        return ("refused", code)
    assert download.status == 200, download.text
    assert download.header("x-trnv-preview-digest") == digest
    assert download.header("x-trnv-revision") == body["expected"]["revision"]
    assert int(download.header("x-trnv-nodes")) == described["nodes"]
    assert download.body, "a whole file"
    return ("ok",)


def output_client(port, index, settled):
    """OUTPUTS_EACH outputs during the changes, then one of each kind once the sockets have
    stopped changing the view: a storm this fast can refuse every output made inside it."""
    rng = random.Random(index)

    def output(i):
        view = request(port, "GET", "/api/view-state").json()
        body = {"scope": "visible", "expected": view["stamp"],
                "subset_revision": view["subset_revision"]}
        if i % 2 == 0:
            return one_output(port, "export", {**body, "format": rng.choice(["graphml", "csv"])})
        return one_output(port, "render", {**body, "width": 400, "height": 300})

    during = [output(i) for i in range(OUTPUTS_EACH)]
    assert settled.wait(300), "the sockets' changes ended"
    return during, [output(0), output(1)]


def poller(port):
    seen = []
    for _ in range(POLLS_EACH):
        reply = request(port, "GET", "/api/view-state")
        assert reply.status == 200, reply.text
        view = reply.json()
        seen.append((view["stamp"], view["live_count"], view["link_count"]))
    return seen


async def storm(launched):
    rng = random.Random(20261217)
    port = launched.port
    sockets = [Client(f"s{i}", launched.url) for i in range(SOCKETS)]
    for socket_client in sockets:
        await socket_client.attach()
    loop = asyncio.get_running_loop()
    pool = concurrent.futures.ThreadPoolExecutor(HTTP_CLIENTS + POLLERS)
    settled = threading.Event()
    outputs = [loop.run_in_executor(pool, output_client, port, i, settled) for i in range(HTTP_CLIENTS)]
    polls = [loop.run_in_executor(pool, poller, port) for _ in range(POLLERS)]

    refused = set()  # a socket change made against a revision another socket already moved

    async def sender(client):
        for i in range(CHANGES_EACH):
            change = {"type": "presentation", "edge_opacity": rng.choice([0.3, 0.6, 0.9]),
                      "request_id": f"{client.name}-{i}"}
            if await client.ask(change) == ERROR:
                refused.add(change["request_id"])
            await asyncio.sleep(0.01)

    try:
        await asyncio.gather(*[sender(c) for c in sockets])
    finally:
        settled.set()
    results = await asyncio.wait_for(asyncio.gather(*outputs, *polls), 300)
    pool.shutdown()
    final = sockets[0].snapshot + SOCKETS * CHANGES_EACH - len(refused)
    for socket_client in sockets:
        for _ in range(600):
            if socket_client.order and socket_client.order[-1] >= final:
                break
            await asyncio.sleep(0.05)
        socket_client.reader.cancel()
        await socket_client.ws.close()
    return sockets, refused, results[:HTTP_CLIENTS], results[HTTP_CLIENTS:], final


def test_outputs_during_changes_are_whole_or_refused_and_add_no_revision():
    launched = Launched()
    try:
        loaded(launched.port)
        counts_view = request(launched.port, "GET", "/api/view-state").json()
        sockets, refused, outputs, polls, final = asyncio.run(asyncio.wait_for(storm(launched), 600))
    finally:
        assert launched.stop() == 0
    first = sockets[0]
    published = {first.snapshot: counts_view["stamp"]}
    for socket_client in sockets:
        assert socket_client.snapshot == first.snapshot
        # Gapless, and only the sockets' own changes: no output took a revision.
        assert socket_client.order == list(range(first.snapshot + 1, final + 1))
        assert socket_client.updates == first.updates
    sent = {f"{c.name}-{i}" for c in sockets for i in range(CHANGES_EACH)}
    carried = set()
    for revision, frames in first.updates.items():
        update = payload_json(frames[0])
        carried.add(update["request_id"])
        published[revision] = update["snapshot"]["stamp"]
    assert carried == sent - refused
    counts = (counts_view["live_count"], counts_view["link_count"])
    for seen in polls:
        revisions = [int(stamp["revision"]) for stamp, *_ in seen]
        assert revisions == sorted(revisions), "never decreasing per client"
        for stamp, live, links in seen:
            assert published[int(stamp["revision"])] == stamp
            assert (live, links) == counts
    assert all(len(during) == OUTPUTS_EACH for during, _ in outputs)
    # With the view still, nothing can move it between a preview and its download.
    assert all(after == [("ok",), ("ok",)] for _, after in outputs), outputs
