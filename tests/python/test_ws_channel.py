"""The WebSocket channel on /ws end to end, against the test launcher, with python3-websockets as an
independent client and raw sockets for what a well-behaved client never does."""
import asyncio
import json

import pytest
import websockets

from ws_support import (
    ERROR,
    FIELD_DETAIL,
    HANDSHAKE_KEY,
    LINKS,
    META_GRAPH_META,
    NODE_DETAIL,
    POINTS,
    QUERY_TABLE,
    RECORDS,
    SESSION_INFO,
    SHARED_UPDATE,
    Launched,
    connect,
    expected_accept,
    frame,
    handshake_text,
    nothing_more,
    payload_json,
    raw_http,
    raw_websocket,
    read_sync,
    recv_frame,
    recv_message,
    stamp_of,
)


@pytest.fixture(scope="module")
def server():
    launched = Launched()
    yield launched
    assert launched.stop() == 0


def run(coroutine):
    return asyncio.run(coroutine)


async def browse_people(ws, request_id="browse"):
    """Loads the five people; returns the frames of the SHARED_UPDATE this socket receives."""
    await ws.send(json.dumps({"type": "browse-type", "node_type": "Person", "request_id": request_id}))
    while True:
        message = await recv_message(ws)
        if frame(message[0])[0] == SHARED_UPDATE and payload_json(message[0])["request_id"] == request_id:
            return message


def person_slots(update):
    meta = payload_json(update[0])
    return [n["slot"] for n in meta["snapshot"]["slice"]["nodes"]]


# Upgrade --------------------------------------------------------------------------------------


def refusal(port, text):
    sock, head, rest = raw_http(port, text)
    status = int(head.split(" ")[1])
    length = 0
    for line in head.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.lower() == "content-length":
            length = int(value)
    body = rest
    while len(body) < length:
        body += sock.recv(4096)
    sock.close()
    return status, body.decode()


def test_upgrade_refusals_come_in_order_as_plain_text(server):
    port = server.port
    key = f"Sec-WebSocket-Key: {HANDSHAKE_KEY}"
    cases = [
        ("POST", handshake_text(port, method="POST"), 405, "Request method must be `GET`"),
        ("plain GET", handshake_text(port, headers=[]), 400, "Connection header did not include 'upgrade'"),
        (
            "no Upgrade",
            handshake_text(port, headers=["Connection: keep-alive, Upgrade"]),
            400,
            "`Upgrade` header did not include 'websocket'",
        ),
        (
            "no key",
            handshake_text(port, headers=["Connection: upgrade", "Upgrade: WebSocket", "Sec-WebSocket-Version: 13"]),
            400,
            "`Sec-WebSocket-Key` header missing",
        ),
        (
            "version 8",
            handshake_text(port, headers=["Connection: upgrade", "Upgrade: websocket", key, "Sec-WebSocket-Version: 8"]),
            400,
            "`Sec-WebSocket-Version` header did not include '13'",
        ),
        (
            "HTTP/1.0",
            handshake_text(port, version="1.0"),
            426,
            "WebSocket request couldn't be upgraded since no upgrade state was present",
        ),
    ]
    for name, text, status, body in cases:
        assert refusal(port, text) == (status, body), name


def test_the_handshake_answers_the_accept_key_and_no_extension(server):
    text = handshake_text(
        server.port,
        headers=[
            "Connection: Upgrade",
            "Upgrade: websocket",
            f"Sec-WebSocket-Key: {HANDSHAKE_KEY}",
            "Sec-WebSocket-Version: 13",
            "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits",
        ],
    )
    sock, head, _ = raw_http(server.port, text)
    sock.close()
    lines = head.split("\r\n")
    assert lines[0].startswith("HTTP/1.1 101")
    fields = {line.partition(":")[0].lower(): line.partition(":")[2].strip() for line in lines[1:]}
    assert fields["sec-websocket-accept"] == "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="
    assert fields["sec-websocket-accept"] == expected_accept(HANDSHAKE_KEY)
    assert fields["upgrade"].lower() == "websocket"
    assert "upgrade" in fields["connection"].lower()
    assert "sec-websocket-extensions" not in fields
    assert "sec-websocket-protocol" not in fields


@pytest.mark.parametrize("cookie_bytes", [2 * 1024, 20 * 1024])
def test_an_upgrade_with_the_cookies_a_browser_holds_for_127_0_0_1_is_accepted(server, cookie_bytes):
    # Every local port shares the cookies of 127.0.0.1, so other local apps' cookies come along.
    cookies = "; ".join(f"app{i}={'x' * 500}" for i in range(cookie_bytes // 506))

    async def go():
        async with websockets.connect(
            server.url, compression=None, max_size=None, extra_headers={"Cookie": cookies}
        ) as ws:
            return [frame(message[0])[0] for message in await read_sync(ws)]

    assert run(go()) == [SESSION_INFO, META_GRAPH_META, SHARED_UPDATE]


# Sync -----------------------------------------------------------------------------------------


def test_a_new_socket_receives_session_meta_graph_and_view_one_frame_per_message(server):
    async def scenario():
        ws = await connect(server.url)
        info, meta_graph, update = await read_sync(ws)
        await ws.close()
        return info, meta_graph, update

    info, meta_graph, update = run(scenario())
    assert [frame(f)[:3] for f in info] == [(SESSION_INFO, 0, 1)]
    assert [frame(f)[:3] for f in meta_graph] == [(META_GRAPH_META, 0, 0), (POINTS, 1, 0), (LINKS, 2, 1)]
    assert [frame(f)[:3] for f in update] == [(SHARED_UPDATE, 0, 0), (POINTS, 1, 0), (LINKS, 2, 1)]
    session = payload_json(info[0])
    assert list(session)[:2] == ["generation", "protocol_version"]
    record = payload_json(update[0])
    assert record["restored"] is False
    assert record["compacted"] is False
    assert record["request_id"] is None
    assert record["focus"] is None
    assert record["mutation_kind"] is None
    assert record["snapshot"]["stamp"]["generation"] == session["generation"]


# Decoding -------------------------------------------------------------------------------------


def test_undecodable_texts_answer_one_error_without_request_id_and_the_socket_goes_on(server):
    prefix = "could not read that request: "
    cases = [
        ("empty", "", prefix + "EOF while parsing a value at line 1 column 0"),
        ("unknown type", '{"type":"nope","request_id":"x"}', prefix + "unknown variant `nope`"),
        (
            "expected twice",
            '{"type":"reset","expected":null,"expected":null}',
            prefix + "duplicate field `expected`",
        ),
        ("array", "[]", prefix + "invalid type: sequence"),
        ("trailing", '{"type":"reset"} x', prefix + "trailing characters"),
    ]

    async def scenario():
        ws = await connect(server.url)
        await read_sync(ws)
        answers = []
        for _, text, _ in cases:
            await ws.send(text)
            answers.append(await recv_message(ws))
        # Still served: a read is answered.
        await ws.send(json.dumps({"type": "property-stats", "node_type": "City", "request_id": "after"}))
        last = await recv_message(ws)
        await ws.close()
        return answers, last

    answers, last = run(scenario())
    for (name, _, start), answer in zip(cases, answers):
        assert len(answer) == 1, name
        kind, sequence, flags, payload, _ = frame(answer[0])
        assert (kind, sequence, flags) == (ERROR, 0, 1), name
        body = json.loads(payload)
        assert list(body) == ["message"], name
        assert body["message"].startswith(start), (name, body["message"])
    assert cases[0][2] == payload_json(answers[0][0])["message"]
    assert payload_json(last[0])["request_id"] == "after"


def test_request_ids_are_limited_to_128_bytes_and_echoed_escaped(server):
    long_id = "x" * 129
    exact_id = ('a"b\n\\' + "y" * 128)[:128]
    assert len(exact_id.encode()) == 128

    async def scenario():
        ws = await connect(server.url)
        await read_sync(ws)
        await ws.send(json.dumps({"type": "property-stats", "node_type": "City", "request_id": long_id}))
        refused = await recv_message(ws)
        await ws.send(json.dumps({"type": "property-stats", "node_type": "City", "request_id": exact_id}))
        echoed = await recv_message(ws)
        await ws.close()
        return refused, echoed

    refused, echoed = run(scenario())
    assert frame(refused[0])[0] == ERROR
    assert payload_json(refused[0]) == {"message": "request_id exceeds 128 bytes"}
    kind, _, _, payload, _ = frame(echoed[0])
    assert kind == 12
    assert payload.endswith(b',"request_id":' + json.dumps(exact_id).encode() + b"}")
    assert json.loads(payload)["request_id"] == exact_id


# Private answers --------------------------------------------------------------------------------


def test_reads_are_answered_to_the_asker_alone(server):
    async def scenario():
        a = await connect(server.url)
        b = await connect(server.url)
        sync_a = await read_sync(a)
        await read_sync(b)
        update = await browse_people(a)
        await recv_message(b)  # the same publication
        slot = person_slots(update)[0]
        generation = stamp_of(update)["generation"]
        handle = {"generation": generation, "node_id": 0}
        await a.send(json.dumps({"type": "node-detail", "slot": slot, "request_id": "r1"}))
        detail = await recv_message(a)
        await a.send(json.dumps({"type": "node-detail", "slot": slot}))
        bare = await recv_message(a)
        await a.send(json.dumps({"type": "records", "handles": [handle], "fields": ["name"], "request_id": "r2"}))
        records = await recv_message(a)
        await a.send(
            json.dumps({"type": "field-detail", "handle": handle, "field": "name", "request_id": "r3"})
        )
        field = await recv_message(a)
        quiet_b = await nothing_more(b)
        await a.close()
        await b.close()
        return detail, bare, records, field, quiet_b

    detail, bare, records, field, quiet_b = run(scenario())
    assert len(detail) == 1
    kind, sequence, flags, payload, total = frame(detail[0])
    assert (kind, sequence, flags) == (NODE_DETAIL, 0, 1)
    assert total == 24 + (len(payload) + 3) // 4 * 4
    assert payload.endswith(b',"request_id":"r1"}')
    body = json.loads(payload)
    assert body["node_type"] == "Person"
    assert "request_id" not in payload_json(bare[0])
    assert frame(records[0])[0] == RECORDS
    assert payload_json(records[0])["request_id"] == "r2"
    assert frame(field[0])[0] == FIELD_DETAIL
    assert payload_json(field[0])["request_id"] == "r3"
    assert quiet_b


def test_a_stale_expand_answers_the_conflict_to_the_asker_alone(server):
    async def scenario():
        a = await connect(server.url)
        b = await connect(server.url)
        sync_a = await read_sync(a)
        await read_sync(b)
        stale = stamp_of(sync_a[2])
        update = await browse_people(a, "move")
        await recv_message(b)
        slot = person_slots(update)[0]
        await a.send(json.dumps({"type": "expand", "slot": slot, "expected": stale, "request_id": "r7"}))
        answer = await recv_message(a)
        quiet_b = await nothing_more(b)
        await a.close()
        await b.close()
        return answer, quiet_b, stamp_of(update)

    answer, quiet_b, current = run(scenario())
    assert len(answer) == 1 and frame(answer[0])[0] == ERROR
    body = payload_json(answer[0])
    assert list(body) == ["actual", "code", "expected", "message", "request_id"]
    assert body["code"] == "revision-conflict"
    assert body["actual"] == current
    assert body["request_id"] == "r7"
    assert quiet_b


def test_cypher_answers_a_table_privately_and_as_a_graph_publishes_to_every_socket(server):
    async def scenario():
        a = await connect(server.url)
        b = await connect(server.url)
        sync_a = await read_sync(a)
        await read_sync(b)
        before = stamp_of(sync_a[2])
        await a.send(json.dumps({"type": "cypher", "query": "MATCH (n:City) RETURN n.name", "request_id": "q1"}))
        table = await recv_message(a)
        quiet_b = await nothing_more(b)
        results = {}
        for request_id, request in [
            ("g1", {"type": "cypher", "query": "MATCH (n:City) RETURN n", "as_graph": True}),
            ("f1", {"type": "focus", "slots": [0]}),
            ("h1", {"type": "highlight", "slots": [0], "concept": "highlighted"}),
            ("c1", {"type": "appearance", "color_by": "name"}),
        ]:
            request["request_id"] = request_id
            await a.send(json.dumps(request))
            got_a = await recv_message(a)
            got_b = await recv_message(b)
            results[request_id] = (got_a, got_b)
        quiet_a = await nothing_more(a)
        await a.close()
        await b.close()
        return before, table, quiet_b, results, quiet_a

    before, table, quiet_b, results, quiet_a = run(scenario())
    assert frame(table[0])[0] == QUERY_TABLE
    body = payload_json(table[0])
    assert body["request_id"] == "q1"
    assert body["stamp"] == before
    assert quiet_b
    revisions = []
    for request_id, (got_a, got_b) in results.items():
        assert got_a == got_b, request_id
        assert frame(got_a[0])[0] == SHARED_UPDATE, request_id
        record = payload_json(got_a[0])
        assert record["request_id"] == request_id
        revisions.append(int(record["snapshot"]["stamp"]["revision"]))
    assert revisions == list(range(int(before["revision"]) + 1, int(before["revision"]) + 5))
    assert payload_json(results["f1"][0][0])["focus"] is not None
    # No private answer followed any of the changes.
    assert quiet_a


# Control frames and the end of a session ----------------------------------------------------------


def test_binary_and_pong_get_nothing_and_a_ping_gets_its_pong(server):
    async def scenario():
        ws = await connect(server.url)
        await read_sync(ws)
        await ws.send(b"\x00\x01binary")
        await ws.pong(b"unasked")
        waiter = await ws.ping(b"payload-7")
        await asyncio.wait_for(waiter, 10)
        quiet = await nothing_more(ws)
        await ws.close()
        return quiet

    assert run(scenario())


def test_a_ping_is_answered_with_its_payload_and_a_close_ends_the_data(server):
    raw = raw_websocket(server.port)
    kinds = []
    while len(kinds) < 7:
        opcode, payload = raw.read()
        assert opcode == 2
        kinds.append(frame(payload)[0])
    assert kinds == [SESSION_INFO, META_GRAPH_META, POINTS, LINKS, SHARED_UPDATE, POINTS, LINKS]
    raw.send(0x9, b"are you there")
    assert raw.read() == (0xA, b"are you there")
    raw.send(0x8, b"\x03\xe8")
    after = []
    try:
        while True:
            after.append(raw.read()[0])
    except (EOFError, ConnectionResetError):
        pass
    raw.sock.close()
    assert all(opcode == 0x8 for opcode in after), after


# Lag ---------------------------------------------------------------------------------------------


def test_a_socket_that_falls_64_updates_behind_is_told_to_reload_and_closed():
    launched = Launched()
    try:
        # Enough changes to fill what the kernel buffers between the two ends of a loopback socket.
        published = 4000
        raw = raw_websocket(launched.port, rcvbuf=4096)
        for _ in range(7):
            raw.read()

        async def publish():
            ws = await connect(launched.url)
            await read_sync(ws)
            # Sent back to back; the socket handles them one at a time, in order.
            for i in range(published):
                density = 0.25 if i % 2 == 0 else 0.75
                await ws.send(json.dumps({"type": "presentation", "label_density": density, "request_id": f"p{i}"}))
            seen = 0
            for i in range(published):
                message = await recv_message(ws, timeout=60)
                assert frame(message[0])[0] == SHARED_UPDATE
                assert payload_json(message[0])["request_id"] == f"p{i}"
                seen += 1
            await ws.close()
            return seen

        assert asyncio.run(publish()) == published
        updates = 0
        lag = None
        while True:
            opcode, payload = raw.read()
            kind = frame(payload)[0]
            if kind == SHARED_UPDATE:
                updates += 1
            elif kind == ERROR:
                lag = json.loads(frame(payload)[3])["message"]
                break
        closed = False
        try:
            raw.read()
        except (EOFError, ConnectionResetError):
            closed = True
        raw.sock.close()
        prefix = "this view moved "
        suffix = (
            " update(s) ahead of this client and the skipped changes cannot be replayed; reload the page "
            "to resynchronise"
        )
        assert lag.startswith(prefix) and lag.endswith(suffix), lag
        missed = int(lag[len(prefix) : -len(suffix)])
        assert missed > 0
        assert updates + missed + 64 == published
        assert closed
    finally:
        assert launched.stop() == 0


def test_open_sockets_do_not_hold_the_server_at_shutdown():
    launched = Launched()

    async def attach():
        ws = await connect(launched.url)
        await read_sync(ws)
        return ws

    async def scenario():
        sockets = [await attach() for _ in range(3)]
        code = await asyncio.get_running_loop().run_in_executor(None, launched.stop)
        return code

    assert asyncio.run(scenario()) == 0
