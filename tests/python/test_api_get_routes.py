"""The JSON API's read-only GET routes end to end over raw HTTP: the meta-graph, the shared view's
state, the session information and the schema description."""
import asyncio
import http.client
import json
import math

import pytest

from api_support import Reply, post_json
from ws_support import SESSION_INFO, Launched, connect, frame, read_sync

VIEW_STATE_KEYS = [
    "stamp", "appearance", "calculations", "caption_by", "presentation", "subset",
    "subset_revision", "topology_revision", "protocol_version", "graph", "tier", "slot_count",
    "live_count", "tombstone_count", "link_count", "types", "instances_by_type", "last_slice",
    "bounds", "layout_kernel", "geometry_caveat",
]


@pytest.fixture(scope="module")
def server():
    launched = Launched()
    yield launched
    assert launched.stop() == 0


def request(port, path, method="GET"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.request(method, path, headers={"Host": f"127.0.0.1:{port}"})
        response = connection.getresponse()
        return Reply(response.status, dict(response.getheaders()), response.read())
    finally:
        connection.close()


def ordered(text):
    """The decoded body with its objects as lists of (key, value), in the order sent."""
    return json.loads(text, object_pairs_hook=lambda pairs: pairs)


def get_json(port, path):
    reply = request(port, path)
    assert reply.status == 200, (path, reply.text)
    assert reply.headers["content-type"] == "application/json"
    return reply


def test_fresh_view_state(server):
    reply = get_json(server.port, "/api/view-state")
    keys = [key for key, _ in ordered(reply.text)]
    assert keys == VIEW_STATE_KEYS
    body = reply.json()
    assert body["calculations"] == []
    assert body["last_slice"] is None
    assert body["subset_revision"] == "0"
    assert isinstance(body["topology_revision"], str)
    assert body["protocol_version"] == 10
    assert list(body["stamp"]) == ["generation", "revision"]


def test_view_state_follows_changes(server):
    port = server.port
    before = get_json(port, "/api/view-state").json()
    status, body = post_json(port, "/api/browse-type", {"node_type": "Person"})
    assert status == 200
    after = get_json(port, "/api/view-state").json()
    assert after["stamp"] == body["stamp"]
    assert after["stamp"] != before["stamp"]
    assert after["live_count"] > before["live_count"]
    assert after["last_slice"]["kind"] in ("expand", "sync", "query", "search", "collapse")
    assert ["Person", 5] in after["instances_by_type"]


def test_meta_graph(server):
    reply = get_json(server.port, "/api/meta-graph")
    assert [key for key, _ in ordered(reply.text)] == ["meta", "points", "links"]
    meta_keys = [key for key, _ in ordered(reply.text)[0][1]]
    assert meta_keys == [
        "protocol_version", "tier", "stats", "nodes", "edges", "node_bound", "edge_bound",
    ]
    body = reply.json()
    names = sorted(node["name"] for node in body["meta"]["nodes"])
    assert names == ["City", "Company", "Person"]
    assert len(body["points"]) == 2 * len(body["meta"]["nodes"])
    assert len(body["links"]) == 2 * len(body["meta"]["edges"])
    assert all(point is None or math.isfinite(point) for point in body["points"])
    assert body["meta"]["stats"]["node_count"] == 9
    assert body["meta"]["stats"]["edge_count"] == 8


def test_session_equals_session_info_frame(server):
    async def first_message():
        ws = await connect(server.url)
        try:
            return (await read_sync(ws))[0]
        finally:
            await ws.close()

    frames = asyncio.run(first_message())
    kind, _, _, payload, _ = frame(frames[0])
    assert kind == SESSION_INFO
    reply = get_json(server.port, "/api/session")
    assert reply.text.encode() == payload
    keys = [key for key, _ in ordered(reply.text)]
    assert keys == [
        "generation", "protocol_version", "core_version", "graph", "tier", "slot_count",
        "tombstone_count", "max_expansion_nodes", "max_query_rows", "query_timeout_secs", "stats",
    ]


def test_describe(server):
    reply = get_json(server.port, "/api/describe")
    assert [key for key, _ in ordered(reply.text)] == [
        "protocol_version", "tier", "core_type_count", "schema",
    ]
    body = reply.json()
    assert body["protocol_version"] == 10
    assert body["tier"] == "full"
    assert body["core_type_count"] == 3
    schema = body["schema"]
    assert list(schema) == ["connection_types", "edge_count", "indexes", "node_count", "node_types"]
    assert schema["node_count"] == 9 and schema["edge_count"] == 8
    people = next(t for t in schema["node_types"] if t["type"] == "Person")
    assert people["count"] == 5
    assert isinstance(people["properties"], dict)
    counts = {t["type"]: t["count"] for t in schema["connection_types"]}
    assert counts == {"KNOWS": 1, "LIVES_IN": 4, "WORKS_AT": 3}
    for entry in schema["connection_types"]:
        assert list(entry) == ["count", "property_names", "source_types", "target_types", "type"]


@pytest.mark.parametrize("path", ["/api/meta-graph", "/api/view-state", "/api/session", "/api/describe"])
def test_head_sends_no_body(server, path):
    reply = request(server.port, path, method="HEAD")
    assert reply.status == 200
    assert reply.headers["content-type"] == "application/json"
    assert reply.text == ""
