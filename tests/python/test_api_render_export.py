"""The one-shot render route end to end over raw HTTP: pictures of the meta-graph and the live
view, decoded as SVG documents and PNG files."""
import http.client
import json
import struct
import xml.etree.ElementTree as ElementTree

import pytest

from ws_support import Launched

RENDER_HEADERS = ["x-trnv-nodes", "x-trnv-links", "x-trnv-truncated", "x-trnv-layout", "x-trnv-banner"]


@pytest.fixture(scope="module")
def server():
    launched = Launched()
    yield launched
    assert launched.stop() == 0


class Raw:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    @property
    def text(self):
        return self.body.decode()

    def json(self):
        return json.loads(self.body)


def post(port, path, body, content_type="application/json"):
    """POSTs `body` as JSON; the answer keeps its bytes and its headers in the order sent."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    try:
        headers = {"Host": f"127.0.0.1:{port}"}
        if content_type:
            headers["Content-Type"] = content_type
        connection.request("POST", path, body=json.dumps(body).encode(), headers=headers)
        response = connection.getresponse()
        return Raw(response.status, dict(response.getheaders()), response.read())
    finally:
        connection.close()


def header_names(reply):
    return [name.lower() for name in reply.headers]


def svg_root(reply):
    assert reply.headers["content-type"] == "image/svg+xml"
    root = ElementTree.fromstring(reply.body)
    assert root.tag == "{http://www.w3.org/2000/svg}svg"
    return root


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert kind == b"IHDR" and length == 13
    return struct.unpack(">II", data[16:24])


def render(port, body):
    return post(port, "/api/render", body)


def test_meta_defaults(server):
    reply = render(server.port, {"source": {"type": "meta"}})
    assert reply.status == 200, reply.text
    root = svg_root(reply)
    assert (root.get("width"), root.get("height")) == ("2000", "1250")
    names = header_names(reply)
    assert [n for n in names if n.startswith("x-trnv-")] == RENDER_HEADERS
    assert reply.headers["x-trnv-nodes"] == "3"
    assert reply.headers["x-trnv-truncated"] in ("true", "false")
    assert reply.headers["x-trnv-banner"] == "" or reply.headers["x-trnv-truncated"] == "true"
    explicit = render(
        server.port,
        {"source": {"type": "meta"}, "format": "svg", "width": 2000, "height": 1250, "seed": 0,
         "theme": "dark", "kernel": None},
    )
    assert explicit.status == 200
    assert explicit.text == reply.text, "the defaults are 2000 x 1250, dark, seed 0, no kernel"
    light = render(server.port, {"source": {"type": "meta"}, "theme": "light"})
    assert light.status == 200 and light.text != reply.text


def test_empty_banner_is_sent(server):
    reply = render(server.port, {"source": {"type": "meta"}})
    if reply.headers["x-trnv-truncated"] == "false":
        assert "x-trnv-banner" in header_names(reply)
        assert reply.headers["x-trnv-banner"] == ""


@pytest.mark.parametrize("side", ["width", "height"])
def test_canvas_bounds(server, side):
    for value, status in [(199, 400), (200, 200), (8000, 200), (8001, 400)]:
        reply = render(server.port, {"source": {"type": "meta"}, side: value, "format": "svg"})
        assert reply.status == status, (side, value, reply.text)
        if status == 400:
            assert reply.json() == {
                "error": f"{side} must be between 200 and 8000 pixels; got {value}"
            }


def test_png_holds_the_asked_size(server):
    reply = render(server.port, {"source": {"type": "meta"}, "format": "png", "width": 640, "height": 480})
    assert reply.status == 200, reply.text
    assert reply.headers["content-type"] == "image/png"
    assert png_size(reply.body) == (640, 480)


def test_live_view_and_query(server):
    port = server.port
    assert post(port, "/api/browse-type", {"node_type": "Person"}).status == 200
    reply = render(port, {"source": {"type": "live-view"}})
    assert reply.status == 200, reply.text
    svg_root(reply)
    assert int(reply.headers["x-trnv-nodes"]) >= 5
    query = render(port, {"source": {"type": "cypher", "query": "MATCH (p:Person)-[r]->(c:City) RETURN p, r, c"}})
    assert query.status == 200, query.text
    svg_root(query)
    assert query.headers["x-trnv-nodes"] == "6"


def test_refusals(server):
    port = server.port
    reply = render(port, {"source": {"type": "meta"}, "width": -1})
    assert reply.status == 422
    assert reply.text.startswith("Failed to deserialize the JSON body into the target type: width: ")
    reply = render(port, {"source": {"type": "expand", "node_type": "Nope"}})
    assert reply.status == 400
    assert "Nope" in reply.json()["error"]
    reply = post(port, "/api/render", {"source": {"type": "meta"}}, content_type=None)
    assert reply.status == 415


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    try:
        connection.request("GET", path, headers={"Host": f"127.0.0.1:{port}"})
        response = connection.getresponse()
        return Raw(response.status, response.getheaders(), response.read())
    finally:
        connection.close()


def header(reply, name):
    return next(value for key, value in reply.headers if key.lower() == name)


SELECTION_NOTE = (
    "the nodes are exactly the ones selected; the edges are every edge this graph holds between "
    "them, which can be MORE than you saw \u2014 a link the view's byte budget refused, or one a "
    "query's rows never mentioned, is still an edge in this file"
)
D3_NOTE = (
    "D3 JSON omits a genuine node property named type because that name is reserved for the "
    "structural node type"
)


def test_export_refusals_before_anything_is_loaded():
    launched = Launched()
    try:
        port = launched.port
        cases = [
            ("/api/export?format=GraphML", 400,
             {"error": "'GraphML' is not an export format. Try one of: graphml, gexf, csv, csv-edges, json"}),
            ("/api/export?format=nope&source=meta", 400,
             {"error": "'meta' is not an export source. The only one is 'live-view' \u2014 what is on the "
                       "shared screen. To draw something else, use POST /api/render."}),
            ("/api/export?format=graphml", 400,
             {"error": "there is nothing to export: no instance nodes are loaded. Expand a type or run a "
                       "query with 'show in graph' first."}),
        ]
        for path, status, body in cases:
            reply = get(port, path)
            assert (reply.status, reply.json()) == (status, body), path
        reply = get(port, "/api/export")
        assert (reply.status, reply.text) == (400, "Failed to deserialize query string: missing field `format`")
        reply = get(port, "/api/export?format=csv&format=json")
        assert reply.status == 400 and "duplicate field" in reply.text
    finally:
        assert launched.stop() == 0


def test_export_files(server):
    import csv
    import io

    import networkx

    port = server.port
    assert post(port, "/api/browse-type", {"node_type": "Person"}).status == 200
    view = json.loads(get(port, "/api/view-state").body)
    loaded = sum(count for _, count in view["instances_by_type"])
    for name, content_type in [
        ("graphml", "application/xml; charset=utf-8"),
        ("gexf", "application/xml; charset=utf-8"),
        ("csv", "text/csv; charset=utf-8"),
        ("csv-edges", "text/csv; charset=utf-8"),
        ("json", "application/json; charset=utf-8"),
    ]:
        reply = get(port, f"/api/export?format={name}&source=live-view")
        assert reply.status == 200, (name, reply.body[:200])
        assert header(reply, "content-type") == content_type
        names = [key.lower() for key, _ in reply.headers if key.lower() == "content-disposition" or key.lower().startswith("x-trnv-")]
        assert names == ["content-disposition", "x-trnv-nodes", "x-trnv-format", "x-trnv-note"]
        assert header(reply, "content-disposition").startswith("attachment; filename=")
        assert header(reply, "x-trnv-nodes") == str(loaded)
        assert header(reply, "x-trnv-format") == name
        note = header(reply, "x-trnv-note").encode("latin-1").decode()
        assert note == (SELECTION_NOTE + " | " + D3_NOTE if name == "json" else SELECTION_NOTE)
        if name == "graphml":
            graph = networkx.read_graphml(io.BytesIO(reply.body))
            assert graph.number_of_nodes() == loaded
        elif name == "gexf":
            graph = networkx.read_gexf(io.BytesIO(reply.body))
            assert graph.number_of_nodes() == loaded
        elif name == "csv":
            rows = list(csv.reader(io.StringIO(reply.text)))
            assert len(rows) - 1 == loaded
        elif name == "csv-edges":
            rows = list(csv.reader(io.StringIO(reply.text)))
            assert len(rows) >= 1
        else:
            document = json.loads(reply.body)
            assert len(document["nodes"]) == loaded
    plain = get(port, "/api/export?format=graphml")
    assert plain.status == 200 and plain.body == get(port, "/api/export?format=graphml&source=live-view").body
