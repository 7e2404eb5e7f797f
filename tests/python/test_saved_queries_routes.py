"""The saved-query routes through the real server (the test launcher serving the small fixture
graph) with Python's http.client, the store in a fresh TARNEL_VISUAL_CONFIG_DIR."""
import http.client
import json
import os
import subprocess
import threading

import pytest

from cli_process import Serving, write_graph
from conftest import BUILD_DIR

NO_STORE = ("no saved-query store on this machine: no config directory could be resolved. Set "
            "TARNEL_VISUAL_CONFIG_DIR to a writable directory to enable it.")


class Server:
    def __init__(self, env, prefix=()):
        self.process = subprocess.Popen(
            [*prefix, str(BUILD_DIR / "tests" / "server_launcher"), "--graph", "small"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.info = json.loads(self.process.stdout.readline())

    def request(self, method, path, body=None, content_type="application/json"):
        connection = http.client.HTTPConnection("127.0.0.1", self.info["port"], timeout=60)
        headers = {"Content-Type": content_type} if body is not None else {}
        data = body if isinstance(body, (bytes, str)) or body is None else json.dumps(body)
        connection.request(method, path, body=data, headers=headers)
        response = connection.getresponse()
        text = response.read().decode()
        connection.close()
        return response.status, text

    def stop(self):
        self.process.terminate()
        code = self.process.wait(timeout=30)
        self.stderr = self.process.stderr.read().decode()
        return code


@pytest.fixture
def served(tmp_path):
    config = tmp_path / "cfg"
    config.mkdir()
    server = Server(dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config)))
    server.config = config
    yield server
    assert server.stop() == 0


def store_path(served):
    return json.loads(served.request("GET", "/api/queries")[1])["store"]


def test_a_new_graph_lists_its_empty_store_in_key_order_and_creates_nothing(served):
    status, text = served.request("GET", "/api/queries")
    assert status == 200
    body = json.loads(text)
    assert list(body) == ["graph_label", "graph_path", "history", "max_history", "max_saved",
                          "saved", "store"]
    assert body["graph_label"] == served.info["graph"]
    assert body["graph_path"] == os.path.realpath(served.info["graph"])
    assert (body["history"], body["saved"], body["max_history"], body["max_saved"]) == ([], [], 20, 64)
    assert os.path.dirname(body["store"]) == str(served.config)
    assert list(served.config.iterdir()) == []


def test_save_trims_the_name_lists_it_and_refuses_with_the_stores_sentences(served):
    status, text = served.request("POST", "/api/queries/save",
                                  {"name": "  q1  ", "query": "MATCH (n) RETURN n"})
    assert status == 200
    saved = json.loads(text)
    assert list(saved) == ["name", "query", "saved_at"]
    assert (saved["name"], saved["query"]) == ("q1", "MATCH (n) RETURN n")
    listed = json.loads(served.request("GET", "/api/queries")[1])
    assert listed["saved"] == [saved]
    cases = [
        ({}, "a saved query needs a name"),
        ({"name": "q2"}, "a saved query needs a query"),
        ({"name": "q2", "query": "x" * 65537},
         "that query is 65537 bytes, past the 65536 byte ceiling for one saved query."),
    ]
    for body, error in cases:
        assert served.request("POST", "/api/queries/save", body) == (400, json.dumps({"error": error}, separators=(",", ":")))
    assert served.request("POST", "/api/queries/save", {"name": "big", "query": "x" * 65536})[0] == 200


def test_delete_matches_exactly_and_leaves_the_file_alone_when_nothing_goes(served):
    served.request("POST", "/api/queries/save", {"name": "q1", "query": "RETURN 1"})
    path = store_path(served)
    before = open(path, "rb").read()
    assert served.request("POST", "/api/queries/delete", {"name": "zz"}) == (200, '{"removed":false}')
    assert served.request("POST", "/api/queries/delete", {"name": " q1"}) == (200, '{"removed":false}')
    assert open(path, "rb").read() == before
    assert served.request("POST", "/api/queries/delete", {"name": "q1"}) == (200, '{"removed":true}')


def test_history_moves_a_repeated_run_to_the_front_and_skips_a_blank_one(served):
    for query in ("RETURN 1", "RETURN 2", "RETURN 1", "   "):
        assert served.request("POST", "/api/queries/history", {"query": query}) == (200, '{"recorded":true}')
    history = json.loads(served.request("GET", "/api/queries")[1])["history"]
    assert [h["query"] for h in history] == ["RETURN 1", "RETURN 2"]
    assert list(history[0]) == ["query", "ran_at"]


def test_store_errors_answer_their_status_and_leave_a_foreign_file_alone(served):
    path = store_path(served)
    os.mkdir(path)
    status, text = served.request("GET", "/api/queries")
    assert status == 500
    body = json.loads(text)
    assert list(body) == ["error"]
    assert body["error"].startswith("the saved-query store could not be read: ")
    os.rmdir(path)
    with open(path, "w") as handle:
        handle.write("[1, 2]")
    for method, route, body in (("GET", "/api/queries", None),
                                ("POST", "/api/queries/save", {"name": "a", "query": "b"}),
                                ("POST", "/api/queries/history", {"query": "b"})):
        status, text = served.request(method, route, body)
        assert status == 400
        error = json.loads(text)
        assert list(error) == ["error"]
        assert error["error"].startswith(f"{path} is not a saved-query file this version can read (")
        assert error["error"].endswith("). It has been left alone; move it aside to start a new one.")
    assert open(path).read() == "[1, 2]"


def test_bodies_the_extraction_refuses_run_no_job(served):
    cases = [
        ({"name": 5, "query": "RETURN 1"}, "application/json", 422),
        ('{"name":"a","name":"b","query":"RETURN 1"}', "application/json", 422),
        ('"a name"', "application/json", 422),
        ("5", "application/json", 422),
        ('{"name":"a","query":"RETURN 1"}', "text/plain", 415),
    ]
    for body, content_type, status in cases:
        assert served.request("POST", "/api/queries/save", body, content_type)[0] == status
    assert list(served.config.iterdir()) == []


def test_without_any_configuration_directory_every_route_refuses(tmp_path):
    env = {k: v for k, v in os.environ.items()
           if k not in ("HOME", "XDG_DATA_HOME", "TARNEL_VISUAL_CONFIG_DIR")}
    server = Server(env, prefix=("setpriv", "--reuid=54321", "--regid=54321", "--clear-groups"))
    try:
        refused = (400, json.dumps({"error": NO_STORE}, separators=(",", ":")))
        assert server.request("GET", "/api/queries") == refused
        assert server.request("POST", "/api/queries/delete", {"name": "q"}) == refused
        assert server.request("POST", "/api/queries/save", {"name": "q", "query": "RETURN 1"}) == refused
        assert server.request("POST", "/api/queries/history", {"query": "RETURN 1"}) == refused
        assert server.request("POST", "/api/queries/history", {"query": "  "}) == (200, '{"recorded":true}')
    finally:
        assert server.stop() == 0


def test_a_storm_of_saves_and_runs_loses_nothing(served):
    errors = []

    def client(index):
        try:
            for i in range(8):
                name = f"c{index}q{i}"
                status, _ = served.request("POST", "/api/queries/save", {"name": name, "query": f"RETURN {i}"})
                assert status == 200
                assert served.request("POST", "/api/queries/history", {"query": name})[0] == 200
                status, text = served.request("GET", "/api/queries")
                assert status == 200
                json.loads(text)
        except Exception as error:  # noqa: BLE001 - reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=client, args=(i,)) for i in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert errors == []
    listed = json.loads(served.request("GET", "/api/queries")[1])
    assert len(listed["saved"]) == 48
    assert len({s["name"] for s in listed["saved"]}) == 48
    assert len(listed["history"]) == 20
    assert len({h["query"] for h in listed["history"]}) == 20
    json.load(open(listed["store"]))



class ServingStore:
    """A real `tarnel-visual` serving a graph file, with the saved-query suite's requests."""

    def __init__(self, graph, env):
        self.serving = Serving(["--no-open", "--port", "0", str(graph)], env=env)
        self.info = self.serving.launch

    request = Server.request


def test_two_servers_of_one_graph_saving_at_once_keep_every_acknowledged_save(tmp_path):
    graph = write_graph(tmp_path / "g.trn", types=2, nodes=5, edges=4)
    config = tmp_path / "cfg"
    config.mkdir()
    env = dict(os.environ, TARNEL_VISUAL_CONFIG_DIR=str(config))
    servers = [ServingStore(graph, env), ServingStore(graph, env)]
    try:
        path = store_path(servers[0])
        assert store_path(servers[1]) == path
        for round_ in range(4):
            if os.path.exists(path):
                os.unlink(path)
            acknowledged, refused = [], []
            start = threading.Barrier(4)

            def client(server, prefix):
                start.wait()
                for i in range(15):
                    name = f"{prefix}r{round_}q{i}"
                    status, text = server.request("POST", "/api/queries/save",
                                                  {"name": name, "query": f"RETURN {i}"})
                    (acknowledged if status == 200 else refused).append((name, status, text))

            threads = [threading.Thread(target=client, args=(server, f"s{s}c{c}"))
                       for s, server in enumerate(servers) for c in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(timeout=120)
            assert refused == []
            assert len(acknowledged) == 60
            for server in servers:
                listed = json.loads(server.request("GET", "/api/queries")[1])
                stored = {entry["name"] for entry in listed["saved"]}
                lost = sorted(name for name, _, _ in acknowledged if name not in stored)
                assert (round_, lost) == (round_, [])
                assert len(listed["saved"]) == 60
    finally:
        for server in servers:
            status, _, err = server.serving.stop()
            server.serving.close()
            assert status == 0, err
