"""The saved-view and history routes through the real server (the test launcher serving the small
fixture graph from its file) with Python's http.client, the catalog in a fresh
TARNEL_VISUAL_CONFIG_DIR, and Python's websockets as the browsers that see restores and markers."""
import asyncio
import fcntl
import json
import os
import re
import subprocess
import threading
import time

import pytest

from cli_process import TARNEL_VISUAL, write_graph
from test_saved_queries_routes import Server as StoreServer
from ws_support import SHARED_UPDATE, connect, frame, payload_json, read_sync, recv_message

NAME_RULE = "saved-view name must contain 1–128 bytes and no control characters"
LIMITS = {"durable": {"max_bytes": 41943040, "max_views": 20}, "max_view_bytes": 4194304,
          "session": {"max_bytes": 41943040, "max_views": 20}}


class Server(StoreServer):
    """The launcher with the catalog's requests beside the saved-query suite's."""

    def __init__(self, env, prefix=()):
        super().__init__(env, prefix)
        self.port = self.info["port"]

    def json(self, method, path, body=None):
        status, text = self.request(method, path, body)
        return status, json.loads(text)

    def names(self):
        status, body = self.json("GET", "/api/views")
        assert status == 200, body
        return [(view["name"], view["storage"]) for view in body["views"]]


@pytest.fixture
def served(tmp_path):
    config = tmp_path / "cfg"
    config.mkdir()
    server = Server(dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config)))
    server.views = config / "views"
    yield server
    assert server.stop() == 0


def test_a_fresh_list_answers_no_views_with_the_limits_and_makes_only_the_lock(served):
    status, body = served.json("GET", "/api/views")
    assert status == 200
    assert body == {"eligibility": {"reason": None, "storage": "durable",
                                    "verification_required": True},
                    "limits": LIMITS, "save_storage": "durable", "views": []}
    assert sorted(p.name for p in served.views.iterdir()) == ["catalog.lock"]


def test_save_refuses_a_repeated_name_unless_replaced_and_lists_in_byte_order(served):
    status, first = served.json("POST", "/api/views/save", {"name": "x"})
    assert status == 200, first
    assert list(first) == ["captured_stamp", "content_revision", "dirty", "durability",
                           "marker_applied", "request_id", "saved", "stamp"]
    assert first["saved"]["name"] == "x" and first["saved"]["storage"] == "durable"
    assert (first["marker_applied"], first["dirty"], first["request_id"]) == (True, False, None)
    assert served.json("POST", "/api/views/save", {"name": "x"}) == (
        400, {"error": 'saved view "x" already exists; explicit replacement is required'})
    status, replaced = served.json("POST", "/api/views/save", {"name": "x", "replace": True})
    assert status == 200, replaced
    assert replaced["saved"]["saved_at"] >= first["saved"]["saved_at"]
    for name in ["b", "a", "B"]:
        assert served.json("POST", "/api/views/save", {"name": name})[0] == 200
    assert served.names() == [("B", "durable"), ("a", "durable"), ("b", "durable"),
                              ("x", "durable")]
    stored = json.loads((served.views / "catalog.json").read_text())
    assert [view["name"] for view in stored["views"]] == ["B", "a", "b", "x"]


def test_refused_bodies_run_nothing(served):
    assert served.json("POST", "/api/views/save", {"name": "kept"})[0] == 200
    before = (served.views / "catalog.json").read_bytes()
    cases = [
        ("/api/views/save", '{"name":"n"}', "text/plain", 415,
         "Expected request with `Content-Type: application/json`"),
        ("/api/views/delete", '{"name":', "application/json", 400,
         "Failed to parse the request body as JSON: "),
        ("/api/views/save", "{}", "application/json", 422,
         "Failed to deserialize the JSON body into the target type: missing field `name`"),
        ("/api/views/delete", '{"name":"kept"}', "application/json", 422,
         "Failed to deserialize the JSON body into the target type: missing field `storage`"),
        ("/api/views/restore", '{"storage":"durable"}', "application/json", 422,
         "Failed to deserialize the JSON body into the target type: missing field `name`"),
        ("/api/history/restore", "{}", "application/json", 422,
         "Failed to deserialize the JSON body into the target type: missing field `id`"),
        ("/api/views/delete", '{"storage":"disk","name":"kept"}', "application/json", 422,
         "Failed to deserialize the JSON body into the target type: storage: unknown variant "
         "`disk`, expected `durable` or `session`"),
    ]
    for path, body, content_type, status, start in cases:
        got, text = served.request("POST", path, body, content_type)
        assert (got, text[:len(start)]) == (status, start), (path, body, text)
    long_id = "r" * 129
    for path, body in [("/api/views/save", {"name": "other", "request_id": long_id}),
                       ("/api/views/delete", {"storage": "durable", "name": "kept",
                                              "request_id": long_id}),
                       ("/api/history/restore", {"id": "h1", "request_id": long_id})]:
        assert served.json("POST", path, body) == (400, {"error": "request_id exceeds 128 bytes"})
    assert served.json("POST", "/api/views/save", {"name": "n" * 129}) == (400, {"error": NAME_RULE})
    assert (served.views / "catalog.json").read_bytes() == before
    assert served.names() == [("kept", "durable")]


def test_restore_and_delete_look_only_in_the_named_catalog(served):
    assert served.json("POST", "/api/views/restore",
                       {"storage": "durable", "name": "missing", "request_id": "q1"}) == (
        400, {"error": 'saved view "missing" does not exist', "request_id": "q1"})
    assert served.json("POST", "/api/views/save", {"name": "only durable"})[0] == 200
    assert served.json("POST", "/api/views/restore",
                       {"storage": "session", "name": "only durable"}) == (
        400, {"error": 'saved view "only durable" does not exist'})
    status, view_state = served.json("GET", "/api/view-state")
    assert status == 200
    stale = {"generation": view_state["stamp"]["generation"], "revision": "0"}
    status, conflict = served.json("POST", "/api/views/delete",
                                   {"storage": "durable", "name": "only durable",
                                    "expected": stale, "request_id": "d1"})
    assert status == 409 and conflict["code"] == "revision-conflict"
    assert conflict["request_id"] == "d1"
    assert served.names() == [("only durable", "durable")]
    status, deleted = served.json("POST", "/api/views/delete",
                                  {"storage": "durable", "name": "only durable"})
    assert status == 200, deleted
    assert list(deleted) == ["deleted", "marker_applied", "request_id", "stamp"]
    assert deleted["deleted"] == {"name": "only durable", "storage": "durable"}
    assert served.names() == []


def test_history_reads_change_nothing_and_an_unknown_checkpoint_is_refused(served):
    first = served.json("GET", "/api/history")
    assert first[0] == 200 and list(first[1]) == ["history", "stamp"]
    assert served.json("GET", "/api/history") == first
    assert served.json("POST", "/api/history/restore", {"id": "gone", "request_id": "h"}) == (
        400, {"error": "recovery checkpoint is no longer available; inspect oldest_available",
              "request_id": "h"})
    assert served.json("GET", "/api/history") == first


def test_a_broken_catalog_refuses_every_operation_and_is_left_as_it_was(served):
    served.views.mkdir()
    view = {"name": "v", "saved_at": 1, "bookmark": {}}
    cases = [
        (json.dumps({"format_version": 2, "views": []}),
         "unsupported saved-view catalog version 2; supported version is 1"),
        (json.dumps({"format_version": 1, "views": [view, view]}),
         "saved-view catalog has duplicate names"),
        (json.dumps({"format_version": 1, "views": [dict(view, name=f"v{i}") for i in range(21)]}),
         "saved-view catalog exceeds 20 views"),
    ]
    for text, message in cases:
        (served.views / "catalog.json").write_text(text)
        for method, path, body in [("GET", "/api/views", None),
                                   ("POST", "/api/views/save", {"name": "new"}),
                                   ("POST", "/api/views/delete", {"storage": "durable",
                                                                  "name": "v"})]:
            assert served.json(method, path, body) == (400, {"error": message}), (path, text)
        assert (served.views / "catalog.json").read_text() == text


def test_an_io_failure_of_the_catalog_is_a_failed_task(served):
    served.views.write_text("a regular file where the directory belongs")
    status, body = served.json("GET", "/api/views")
    assert status == 500 and list(body) == ["error"]
    assert re.fullmatch(r".+ \(os error \d+\)", body["error"]), body


def test_a_held_lock_makes_operations_wait_two_seconds_then_refuse(served):
    served.views.mkdir()
    with open(served.views / "catalog.lock", "a+") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        started = time.monotonic()
        answer = served.json("POST", "/api/views/save", {"name": "late"})
        assert time.monotonic() - started >= 2
        assert answer == (400, {"error": "saved-view catalog is busy; lock wait exceeded 2 seconds"})
        releaser = threading.Timer(0.5, fcntl.flock, (lock, fcntl.LOCK_UN))
        releaser.start()
        try:
            status, saved = served.json("POST", "/api/views/save", {"name": "late"})
        finally:
            releaser.join()
        assert status == 200, saved
    assert served.names() == [("late", "durable")]


def test_restores_and_markers_reach_every_browser(served):
    generation = served.json("GET", "/api/view-state")[1]["stamp"]["generation"]
    assert served.json("POST", "/api/load-nodes",
                       {"handles": [{"generation": generation, "node_id": 0}]})[0] == 200

    async def scenario():
        sockets = [await connect(f"ws://127.0.0.1:{served.port}/ws") for _ in range(2)]
        try:
            for ws in sockets:
                await read_sync(ws)

            async def everyone_sees(request_id):
                records = []
                for ws in sockets:
                    update = await recv_message(ws)
                    assert frame(update[0])[0] == SHARED_UPDATE
                    record = payload_json(update[0])
                    assert record["request_id"] == request_id
                    records.append(record)
                return records

            body = {"name": "marked", "request_id": "s1"}
            status, saved = await asyncio.to_thread(served.json, "POST", "/api/views/save", body)
            assert status == 200, saved
            for record in await everyone_sees("s1"):
                assert record["restored"] is False
                marker = record["snapshot"]["saved_view"]
                assert (marker["name"], marker["storage"], marker["dirty"]) == (
                    "marked", "durable", False)
                assert record["snapshot"]["stamp"] == saved["stamp"]

            status, _ = await asyncio.to_thread(served.json, "POST", "/api/reset",
                                                {"request_id": "z"})
            assert status == 200
            await everyone_sees("z")

            body = {"storage": "durable", "name": "marked", "request_id": "r1"}
            status, restored = await asyncio.to_thread(served.json, "POST", "/api/views/restore",
                                                       body)
            assert status == 200, restored
            assert restored["restored"] == {"name": "marked", "storage": "durable"}
            for record in await everyone_sees("r1"):
                assert record["restored"] is True
                assert record["snapshot"]["stamp"] == restored["stamp"]

            status, history = await asyncio.to_thread(served.json, "GET", "/api/history")
            entry = history["history"]["entries"][0]
            body = {"id": entry["id"], "request_id": "h1"}
            status, recovered = await asyncio.to_thread(served.json, "POST",
                                                        "/api/history/restore", body)
            assert status == 200, recovered
            assert recovered["restored_history"] == entry["id"]
            for record in await everyone_sees("h1"):
                assert record["restored"] is True
                assert record["snapshot"]["stamp"] == recovered["stamp"]
        finally:
            for ws in sockets:
                await ws.close()

    asyncio.run(scenario())


def test_a_stored_bookmark_that_no_longer_decodes_is_refused_and_the_view_stays(served):
    assert served.json("POST", "/api/views/save", {"name": "v"})[0] == 200
    before = served.json("GET", "/api/view-state")[1]["stamp"]
    catalog_file = served.views / "catalog.json"
    catalog = json.loads(catalog_file.read_text())
    cases = [(3, "unsupported bookmark version"),
             ("two", "saved bookmark schema is unsupported or malformed: ")]
    for version, start in cases:
        catalog["views"][0]["bookmark"]["version"] = version
        catalog_file.write_text(json.dumps(catalog))
        status, body = served.json("POST", "/api/views/restore",
                                   {"storage": "durable", "name": "v", "request_id": "b"})
        assert status == 400 and body["request_id"] == "b", body
        assert body["error"].startswith(start), body
        # A replacement must decode what it replaces.
        status, body = served.json("POST", "/api/views/save", {"name": "v", "replace": True})
        assert status == 400 and body["error"].startswith(start), body
    assert served.json("GET", "/api/view-state")[1]["stamp"] == before


def read_only_prefix(folder):
    """The launcher run in a mount namespace of its own where `folder` is a read-only bind mount
    of itself, as a read-only home, a snapshot or a read-only mount is (root's writes are stopped
    by the file system, not by permissions); outside, the folder stays writable."""
    script = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
    share = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        share.append("--map-root-user")
    return (*share, "sh", "-c", script, str(folder))


class ServingGraph(Server):
    """The real `tarnel-visual` serving one graph file, so that a view saved by one server
    restores in another (the launcher writes its graph anew each time)."""

    def __init__(self, graph, env, prefix=()):
        self.process = subprocess.Popen(
            [*prefix, str(TARNEL_VISUAL), "--no-open", "--port", "0", str(graph)],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.info = json.loads(self.process.stdout.readline())
        self.port = self.info["port"]


@pytest.mark.parametrize("folder_state", ["with its lock file", "without a lock file",
                                          "without a views folder"])
def test_a_read_only_data_folder_lists_and_restores_its_views_and_refuses_only_writes(
        tmp_path, folder_state):
    graph = write_graph(tmp_path / "g.trn", types=2, nodes=5, edges=4)
    config = tmp_path / "cfg"
    config.mkdir()
    env = dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config))
    writer = ServingGraph(graph, env)
    try:
        for name in ["kept", "other"]:
            assert writer.json("POST", "/api/views/save", {"name": name})[0] == 200
    finally:
        assert writer.stop() == 0
    views = config / "views"
    expected = [("kept", "durable"), ("other", "durable")]
    if folder_state == "without a lock file":
        (views / "catalog.lock").unlink()
    if folder_state == "without a views folder":
        for path in views.iterdir():
            path.unlink()
        views.rmdir()
        expected = []
    before = sorted((p.name, p.read_bytes()) for p in config.rglob("*") if p.is_file())

    reader = ServingGraph(graph, env, prefix=read_only_prefix(config))
    try:
        assert reader.names() == expected
        if expected:
            status, restored = reader.json("POST", "/api/views/restore",
                                           {"storage": "durable", "name": "kept"})
            assert status == 200, restored
            assert restored["restored"] == {"name": "kept", "storage": "durable"}
        else:
            assert reader.json("POST", "/api/views/restore",
                               {"storage": "durable", "name": "kept"}) == (
                400, {"error": 'saved view "kept" does not exist'})
        assert reader.json("POST", "/api/views/save", {"name": "new"}) == (
            500, {"error": "Read-only file system (os error 30)"})
        assert reader.names() == expected
    finally:
        assert reader.stop() == 0
    assert sorted((p.name, p.read_bytes()) for p in config.rglob("*") if p.is_file()) == before
