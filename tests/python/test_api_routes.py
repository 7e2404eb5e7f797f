"""The JSON API's loading, read, presentation and lint routes end to end over raw HTTP, with
python3-websockets watching what the browsers receive."""
import asyncio
import json

import pytest

from api_support import post, post_json
from ws_support import SHARED_UPDATE, Launched, connect, frame, payload_json, read_sync, recv_message

PERSON, CITY, COMPANY = 0, 1, 2  # the type slots of the small graph's first view


@pytest.fixture(scope="module")
def server():
    launched = Launched()
    status, body = post_json(launched.port, "/api/browse-type", {"node_type": "Person"})
    assert status == 200
    launched.people = {n["title"]: n["slot"] for n in body["meta"]["nodes"]}
    yield launched
    assert launched.stop() == 0


def stamp_now(port):
    """The current stamp, from a read that answers it."""
    status, body = post_json(port, "/api/cypher", {"query": "RETURN 1"})
    assert status == 200
    return body["stamp"]


async def change_watched(url, port, path, body, sockets=1):
    """POSTs `body` to `path` while `sockets` browsers watch; returns the reply and the payload of
    the SHARED_UPDATE the first browser received."""
    watchers = [await connect(url) for _ in range(sockets)]
    try:
        for ws in watchers:
            await read_sync(ws)
        reply = await asyncio.get_running_loop().run_in_executor(None, post, port, path, body)
        update = None
        if reply.status == 200 and path not in ("/api/node", "/api/preview"):
            while update is None:
                message = await recv_message(watchers[0])
                if frame(message[0])[0] == SHARED_UPDATE:
                    update = payload_json(message[0])
        return reply, update
    finally:
        for ws in watchers:
            await ws.close()


def test_error_answers(server):
    port = server.port
    stale = stamp_now(port)
    post_json(port, "/api/focus", {})
    current = stamp_now(port)
    status, body = post_json(
        port, "/api/expand", {"slot": server.people["Ada"], "expected": stale, "request_id": "r1"}
    )
    assert status == 409
    assert body == {
        "actual": current,
        "code": "revision-conflict",
        "expected": stale,
        "message": "shared view changed; refresh and apply the action against the current revision",
        "request_id": "r1",
    }
    assert stamp_now(port) == current, "a conflict makes no revision"

    status, body = post_json(port, "/api/cypher", {"query": "MATCH (n RETURN n"})
    assert status == 422
    assert list(body) == ["error"]
    assert body["error"].startswith("query failed: Cypher syntax error ")

    count = post_json(port, "/api/presentation", {})[1]["meta"]["slice"]["slot_count"]
    assert post_json(port, "/api/collapse", {"slot": count}) == (
        400,
        {"error": f"slot {count} is not in this view"},
    )

    long_id, fits = "x" * 129, "y" * 128
    assert post_json(port, "/api/collapse", {"slot": count, "request_id": long_id}) == (
        400,
        {"error": "request_id exceeds 128 bytes"},
    )
    assert post_json(port, "/api/collapse", {"slot": count, "request_id": fits}) == (
        400,
        {"error": f"slot {count} is not in this view", "request_id": fits},
    )


def test_replies(server):
    port, url = server.port, server.url
    status, body = post_json(port, "/api/node", {"slot": server.people["Ada"]})
    assert status == 200 and "stamp" not in body and body["title"] == "Ada"

    reply, update = asyncio.run(change_watched(url, port, "/api/expand", {"slot": server.people["Brian"]}))
    assert reply.status == 200
    assert reply.json()["stamp"] == update["snapshot"]["stamp"]

    for path, body in [
        ("/api/presentation", {"label_density": 0.5}),
        ("/api/caption", {"caption_by": "name"}),
        ("/api/subset", {"predicates": []}),
        ("/api/calculate", {"kind": "degree"}),
    ]:
        before = stamp_now(port)
        reply, update = asyncio.run(change_watched(url, port, path, body))
        assert reply.status == 200, (path, reply.text)
        answer = reply.json()
        assert set(answer) == {"links", "meta", "points", "stamp"}, path
        assert answer["meta"]["stamp"] == answer["stamp"] == update["snapshot"]["stamp"], path
        assert answer["stamp"] != before, path

    status, body = post_json(port, "/api/preview", {"slot": server.people["Ada"], "request_id": "p"})
    assert status == 200
    assert sorted(body) == [
        "max_nodes", "node_type", "protocol_version", "relationships", "request_id", "scope",
        "slot", "title", "total_edges",
    ]

    dora = server.people["Dora"]
    assert post_json(port, "/api/collapse", {"slot": dora})[0] == 200
    points = post_json(port, "/api/presentation", {})[1]["points"]
    assert points[2 * dora : 2 * dora + 2] == [None, None]
    assert points[2 * server.people["Ada"]] is not None

    for path, body in [
        ("/api/focus", {}),
        ("/api/highlight", {"slots": [server.people["Ada"]]}),
        ("/api/appearance", {}),
    ]:
        status, answer = post_json(port, path, body)
        assert status == 200, path
        assert sorted(answer) == ["clients", "request_id", "stamp"]
        assert answer["clients"] == 0 and answer["request_id"] is None
        assert answer["stamp"] == stamp_now(port)
        reply, update = asyncio.run(change_watched(url, port, path, {**body, "request_id": "w"}, sockets=2))
        assert reply.json() == {"clients": 2, "request_id": "w", "stamp": update["snapshot"]["stamp"]}


def test_body_extraction(server):
    port = server.port
    ada = server.people["Ada"]
    reply = post(port, "/api/collapse", json.dumps({"slot": ada}), content_type="text/plain")
    assert (reply.status, reply.text) == (415, "Expected request with `Content-Type: application/json`")
    assert reply.headers["content-type"] == "text/plain; charset=utf-8"
    assert post(port, "/api/collapse", json.dumps({"slot": ada}), content_type=None).status == 415
    reply = post(port, "/api/collapse", "{")
    assert (reply.status, reply.text) == (
        400,
        "Failed to parse the request body as JSON: EOF while parsing an object at line 1 column 1",
    )
    cases = [
        ("/api/collapse", {"slot": 3.5}, "invalid type: floating point `3.5`, expected u32"),
        ("/api/subset", {}, "missing field `predicates`"),
        ("/api/focus", {"slots": None}, "invalid type: null, expected a sequence"),
        ("/api/records", {"handles": [], "limit": None}, "invalid type: null, expected u32"),
        ("/api/layout", {"kernel": "spiral"}, "unknown variant `spiral`"),
        ("/api/presentation", {"edge_opacity": None}, "invalid type: null, expected f32"),
    ]
    before = stamp_now(port)
    for path, body, text in cases:
        reply = post(port, path, body)
        assert reply.status == 422, (path, reply.text)
        assert reply.text.startswith("Failed to deserialize the JSON body into the target type: ")
        assert text in reply.text, (path, reply.text)
    assert stamp_now(port) == before, "nothing refused reaches the session"

    # A refusal inside a list names the element's position, at every depth.
    generation = before["generation"]
    good = {"generation": generation, "node_id": 1}
    ranged = {"kind": "numeric-range", "field": {"kind": "property", "name": "age"}}
    cases = [
        ("/api/load-nodes", {"handles": [good, {"generation": generation, "node_id": -1}]},
         "handles[1].node_id: invalid value: integer `-1`, expected u32 at line 1 column "),
        ("/api/load-nodes", {"handles": [{"generation": generation}]},
         "handles[0]: missing field `node_id` at line 1 column "),
        ("/api/load-entities", {"nodes": [good], "relationships": [
            {"generation": generation, "edge_id": 0, "source": good, "target": {**good, "node_id": "x"}}]},
         "relationships[0].target.node_id: invalid type: string \"x\", expected u32"),
        ("/api/records", {"handles": [good, good, {"node_id": 1.5}]},
         "handles[2].node_id: invalid type: floating point `1.5`, expected u32"),
        ("/api/subset", {"predicates": [{"id": "a", "predicate": {"kind": "hide-isolated"}},
                                        {"id": 7, "predicate": {"kind": "hide-isolated"}}]},
         "predicates[1].id: invalid type: integer `7`, expected a string"),
        ("/api/subset", {"predicates": [{"id": "a", "predicate": {**ranged, "min": 5}}]},
         "predicates[0].predicate.min: invalid type: integer `5`, expected adjacently tagged enum TypedValue"),
    ]
    for path, body, text in cases:
        reply = post(port, path, body)
        assert reply.status == 422, (path, reply.text)
        assert reply.text.startswith("Failed to deserialize the JSON body into the target type: " + text), (path, reply.text)
    assert stamp_now(port) == before, "nothing refused reaches the session"

    # A stray "type" is ignored; node and preview read exactly collapse's bodies.
    assert post(port, "/api/node", {"type": "collapse", "slot": ada}).status == 200
    for body in ["{", "[]", '{"slot":-1}', '{"slot":1,"slot":2}', '{"slot":1} x', "{}", '{"slot":"1"}']:
        answers = {path: (lambda r: (r.status, r.text))(post(port, path, body)) for path in ("/api/node", "/api/preview", "/api/collapse")}
        assert len(set(answers.values())) == 1, (body, answers)
        assert next(iter(answers.values()))[0] in (400, 422)

    head = (
        f"POST /api/expand HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
        f"Content-Length: {16 * 1024 * 1024 + 1}\r\n\r\n"
    )
    from ws_support import raw_http

    sock, head_text, _ = raw_http(port, head)
    sock.close()
    assert head_text.startswith("HTTP/1.1 413"), head_text
    assert stamp_now(port) == before


def test_reset_body(server):
    port = server.port
    before = stamp_now(port)
    reply = post(port, "/api/reset", b"\x00 not json at all", content_type=None)
    assert reply.status == 200 and reply.json()["meta"]["kind"] == "collapse"
    assert reply.json()["stamp"] != before
    assert post(port, "/api/reset", b"", content_type="application/json").status == 400
    assert post(port, "/api/reset", b"{}", content_type="text/plain").status == 415
    status, body = post_json(port, "/api/reset", {})
    assert status == 200 and "request_id" not in body
    status, body = post_json(port, "/api/reset", {"expected": None, "request_id": "r1"})
    assert status == 200 and body["request_id"] == "r1"
    reply = post(port, "/api/reset", {"expected": "g"})
    assert (reply.status, reply.text) == (
        422,
        "Failed to deserialize the JSON body into the target type: expected: invalid type: "
        'string "g", expected struct RevisionStamp at line 1 column 17',
    )
    status, body = post_json(port, "/api/reset", {"expected": before, "request_id": "q"})
    assert status == 409 and body["request_id"] == "q" and body["expected"] == before


def test_defaults(server):
    port = server.port
    status, body = post_json(port, "/api/presentation", {"edge_opacity": 0.5})
    assert status == 200
    assert body["meta"]["presentation"] == {
        "edge_opacity": 0.5, "label_density": 1.0, "legend_visible": True, "node_size_max": 22.0,
        "node_size_min": 4.0, "prioritize_hovered_labels": False, "prioritize_selected_labels": True,
    }

    # {} asks for "auto" without a seed: the same answer as saying so.
    implicit, explicit = post(port, "/api/layout", {}), post(port, "/api/layout", {"kernel": "auto", "seed_slot": None})
    assert implicit.status == explicit.status
    if implicit.status == 200:
        assert implicit.json()["meta"]["kernel_requested"] == "auto"
        assert implicit.json()["meta"]["seed_slot"] is None
    else:
        assert implicit.text == explicit.text

    post_json(port, "/api/browse-type", {"node_type": "Person"})
    marked = post_json(port, "/api/presentation", {})[1]["meta"]["slice"]["nodes"]
    slot = marked[0]["slot"]
    assert post_json(port, "/api/highlight", {"slots": [slot]})[0] == 200
    assert post_json(port, "/api/highlight", {"slots": [slot], "concept": "selected"})[0] == 200
    meta = post_json(port, "/api/presentation", {})[1]["meta"]
    assert meta["highlighted"] and meta["selected"]
    assert post_json(port, "/api/highlight", {"concept": "selected"})[0] == 200
    meta = post_json(port, "/api/presentation", {})[1]["meta"]
    assert meta["highlighted"] and meta["selected"] == []

    # Brian knows Ada (in) and lives in Oslo (out): {slot} walks both ways.
    brian = next(n["slot"] for n in marked if n["title"] == "Brian")
    status, body = post_json(port, "/api/expand", {"slot": brian})
    assert status == 200
    assert body["meta"]["bound"]["total"] == 3

    rows = "UNWIND range(1, 6000) AS i RETURN i"
    for extra, count in [({}, 5000), ({"limit": None}, 5000), ({"limit": 10000}, 5000), ({"limit": 10}, 10)]:
        status, body = post_json(port, "/api/cypher", {"query": rows, **extra})
        assert status == 200, body
        assert len(body["row_references"]) == count, extra


def test_limits_on_a_wide_graph():
    launched = Launched("wide")
    try:
        port = launched.port
        status, body = post_json(port, "/api/expand", {"slot": 0})  # the Item type slot
        assert status == 200, body
        assert body["meta"]["bound"]["returned"] == 1000
        handles = [n["handle"] for n in body["meta"]["nodes"]][:150]
        assert len(handles) == 150
        status, body = post_json(port, "/api/records", {"handles": handles, "fields": ["name"]})
        assert status == 200, body
        assert len(body["rows"]) == 100
    finally:
        assert launched.stop() == 0


def test_reads_ignore_a_stale_expected(server):
    port = server.port
    stale = stamp_now(port)
    post_json(port, "/api/focus", {})
    assert post_json(port, "/api/node", {"slot": PERSON, "expected": stale})[0] in (200, 400)
    status, _ = post_json(port, "/api/cypher", {"query": "RETURN 1", "expected": stale})
    assert status == 200
    assert post_json(port, "/api/property-stats", {"node_type": "Person", "expected": stale})[0] == 200
    status, body = post_json(port, "/api/cypher", {"query": "MATCH (n:City) RETURN n", "as_graph": True, "expected": stale})
    assert status == 409 and body["code"] == "revision-conflict"
    status, body = post_json(port, "/api/cypher", {"query": "MATCH (n:City) RETURN n", "as_graph": True})
    assert status == 200 and "stamp" in body


def test_validate(server):
    port = server.port
    for text in ["", " \n"]:
        reply = post(port, "/api/validate", {"query": text})
        assert (reply.status, reply.text) == (200, '{"protocol_version":10,"diagnostics":[]}')
        assert reply.headers["content-type"] == "application/json"
    body = post_json(port, "/api/validate", {"query": "CREATE (n)"})[1]
    assert body["diagnostics"][0] == {
        "severity": "error",
        "message": "this viewer runs queries read-only \u2014 the engine will refuse a statement that writes",
        "line": None,
        "col": None,
    }
    body = post_json(port, "/api/validate", {"query": "MATCH (n)\nRETURN n.name,"})[1]
    assert len(body["diagnostics"]) == 1
    found = body["diagnostics"][0]
    assert found["severity"] == "error" and found["message"].startswith("Cypher syntax error at line 2")
    assert found["line"] == 2 and isinstance(found["col"], int)
    reply = post(port, "/api/validate", {"text": "RETURN 1"})
    assert reply.status == 422 and "missing field `query`" in reply.text


def test_one_session_refusal_per_family(server):
    port = server.port
    generation = stamp_now(port)["generation"]
    handles = [{"generation": generation, "node_id": 0}] * 5001
    cases = [
        ("/api/load-nodes", {"handles": handles}, "at most 5000 node handles are allowed"),
        (
            "/api/presentation",
            {"node_size_min": 10, "node_size_max": 5},
            "presentation requires density and opacity in 0\u20131 and a finite numeric size-by range 0 < min <= max <= 64",
        ),
        ("/api/search", {"query": "a" * 4097}, "search text exceeds 4096 bytes"),
        ("/api/property-stats", {"node_type": "Ghost"}, "no node type named 'Ghost' in this graph"),
    ]
    for path, body, text in cases:
        assert post_json(port, path, {**body, "request_id": "f"}) == (400, {"error": text, "request_id": "f"}), path


def test_cypher_as_graph_keeps_the_cut_of_its_rows():
    """A query loaded as a graph whose rows were cut says so: its bound is truncated and the
    banner the browsers receive counts the rows (how many nodes the cut rows held is unknown)."""
    launched = Launched()
    try:
        cases = [
            ("cut", 2, {"returned": 2, "total": 2, "truncated": True}, "showing 2 of 5 rows"),
            ("whole", None, {"returned": 5, "total": 5, "truncated": False}, None),
        ]
        for name, limit, bound, banner in cases:
            query = {"query": "MATCH (n:Person) RETURN n", "limit": limit}
            status, table = post_json(launched.port, "/api/cypher", query)
            assert status == 200, name
            assert table["bound"]["truncated"] is (banner is not None), name
            reply, update = asyncio.run(change_watched(
                launched.url, launched.port, "/api/cypher", {**query, "as_graph": True}))
            assert reply.status == 200, name
            assert reply.json()["meta"]["bound"] == bound, name
            last = update["snapshot"]["last_slice"]
            assert last["bound"] == bound, name
            assert last.get("banner") == banner, name
    finally:
        assert launched.stop() == 0
