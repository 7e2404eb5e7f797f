"""The two-stage output routes end to end on the test launcher: a preview names what the picture
or the file will hold and returns its digest; the download sends the digest back and gets the
bytes, read back by networkx (GraphML), Python's csv and a PNG header check."""
import base64
import csv
import http.client
import io
import json
import struct

import networkx
import pytest

from ws_support import Launched

OUTPUT_HEADERS = [
    "content-disposition",
    "x-trnv-generation",
    "x-trnv-revision",
    "x-trnv-subset-revision",
    "x-trnv-scope",
    "x-trnv-nodes",
    "x-trnv-edges",
    "x-trnv-preview-digest",
]


@pytest.fixture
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

    def header(self, name):
        return next(value for key, value in self.headers if key.lower() == name)


def request(port, method, path, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    try:
        headers = {"Host": f"127.0.0.1:{port}"}
        data = None
        if body is not None:
            headers["Content-Type"] = "application/json"
            data = json.dumps(body).encode()
        connection.request(method, path, body=data, headers=headers)
        response = connection.getresponse()
        return Raw(response.status, response.getheaders(), response.read())
    finally:
        connection.close()


def post(port, path, body):
    return request(port, "POST", path, body)


def loaded(port):
    """Loads the five people and returns the capture keys of the view as it is now."""
    assert post(port, "/api/browse-type", {"node_type": "Person"}).status == 200
    return capture_of(port)


def capture_of(port):
    view = request(port, "GET", "/api/view-state").json()
    return {"scope": "visible", "expected": view["stamp"], "subset_revision": view["subset_revision"]}


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert kind == b"IHDR" and length == 13
    return struct.unpack(">II", data[16:24])


def test_render_preview_then_download(server):
    port = server.port
    body = loaded(port)
    preview = post(port, "/api/render/preview", body)
    assert preview.status == 200, preview.text
    assert preview.header("content-type") == "application/json"
    document = preview.json()
    assert list(document) == ["image_base64", "preview", "rendered"]
    rendered = document["rendered"]
    assert (rendered["format"], rendered["width"], rendered["height"]) == ("svg", 2000, 1250)
    assert document["preview"]["nodes"] == 5
    digest = document["preview"]["preview_digest"]
    assert len(digest) == 64

    downloaded = post(port, "/api/render/download", {**body, "preview_digest": digest})
    assert downloaded.status == 200, downloaded.text
    assert downloaded.header("content-type") == "image/svg+xml"
    assert downloaded.body == base64.b64decode(document["image_base64"])
    names = [name.lower() for name, _ in downloaded.headers]
    assert [n for n in names if n in OUTPUT_HEADERS] == OUTPUT_HEADERS
    assert downloaded.header("x-trnv-preview-digest") == digest
    assert downloaded.header("x-trnv-revision") == body["expected"]["revision"]
    assert downloaded.header("x-trnv-scope") == "visible"
    assert downloaded.header("x-trnv-nodes") == "5"
    assert downloaded.header("content-disposition").startswith('attachment; filename="visible-r')


def test_png_download_holds_the_asked_size(server):
    port = server.port
    body = {**loaded(port), "format": "png", "width": 640, "height": 480, "theme": "light"}
    preview = post(port, "/api/render/preview", body)
    assert preview.status == 200, preview.text
    digest = preview.json()["preview"]["preview_digest"]
    downloaded = post(port, "/api/render/download", {**body, "preview_digest": digest})
    assert downloaded.status == 200, downloaded.text
    assert downloaded.header("content-type") == "image/png"
    assert png_size(downloaded.body) == (640, 480)


def test_download_refusals(server):
    port = server.port
    body = loaded(port)
    digest = post(port, "/api/render/preview", body).json()["preview"]["preview_digest"]
    cases = [
        ({**body}, 400, {"error": "preview_digest is required; refresh the preview before downloading"}),
        ({**body, "preview_digest": digest[:63]}, 400,
         {"error": "preview_digest must contain 64 hexadecimal characters"}),
        ({**body, "preview_digest": digest.upper()}, 409, "preview-settings-conflict"),
        ({**body, "width": 2001, "preview_digest": digest}, 409, "preview-settings-conflict"),
        ({**body, "kernel": "simulation", "preview_digest": digest}, 400,
         {"error": "a server image requires a static layout kernel"}),
    ]
    for sent, status, answer in cases:
        reply = post(port, "/api/render/download", sent)
        assert reply.status == status, (sent, reply.text)
        if isinstance(answer, dict):
            assert reply.json() == answer
        else:
            refused = reply.json()
            assert refused["code"] == answer
            assert refused["expected"] == refused["actual"] == body["expected"]


def test_a_changed_view_is_refused(server):
    port = server.port
    body = {**loaded(port), "format": "graphml"}
    digest = post(port, "/api/export/preview", body).json()["preview_digest"]
    assert post(port, "/api/presentation", {"label_density": 0.25}).status == 200
    reply = post(port, "/api/export/download", {**body, "preview_digest": digest})
    assert reply.status == 409, reply.text
    refused = reply.json()
    assert list(refused) == ["actual", "code", "expected", "message"]
    assert refused["code"] == "revision-conflict"
    assert refused["expected"] == body["expected"]
    assert refused["actual"] != body["expected"]


def test_a_changed_subset_is_refused(server):
    port = server.port
    before = capture_of(port)
    now = loaded(port)
    assert now["subset_revision"] != before["subset_revision"]
    stale = {**now, "subset_revision": before["subset_revision"], "format": "csv"}
    reply = post(port, "/api/export/preview", stale)
    assert reply.status == 409, reply.text
    assert reply.json()["code"] == "subset-revision-conflict"


def test_export_graphml_and_csv_edges(server):
    port = server.port
    body = {**loaded(port), "format": "graphml", "include_identity": True}
    preview = post(port, "/api/export/preview", body)
    assert preview.status == 200, preview.text
    assert preview.header("content-type") == "application/json"
    document = preview.json()
    assert list(document["identity"]) == ["edge_ids", "nodes", "semantics"]
    assert len(document["identity"]["nodes"]) == 5
    downloaded = post(port, "/api/export/download", {**body, "preview_digest": document["preview_digest"]})
    assert downloaded.status == 200, downloaded.text
    assert downloaded.header("content-type") == "application/xml; charset=utf-8"
    graph = networkx.read_graphml(io.BytesIO(downloaded.body))
    assert graph.number_of_nodes() == 5
    assert graph.number_of_edges() == document["edges"]

    edges = {**capture_of(port), "format": "csv-edges"}
    plain = post(port, "/api/export/preview", edges).json()
    assert "identity" not in plain
    reply = post(port, "/api/export/download", {**edges, "preview_digest": plain["preview_digest"]})
    assert reply.status == 200, reply.text
    assert reply.header("content-type") == "text/csv; charset=utf-8"
    assert '.csv"' in reply.header("content-disposition")
    rows = list(csv.reader(io.StringIO(reply.text)))
    assert len(rows) - 1 == plain["edges"]


def test_bodies_the_extraction_refuses(server):
    port = server.port
    body = loaded(port)
    reply = post(port, "/api/export/preview", body)
    assert reply.status == 422
    assert "missing field `format`" in reply.text
    reply = post(port, "/api/render/preview", {**body, "kernel": "nope"})
    assert reply.status == 422
