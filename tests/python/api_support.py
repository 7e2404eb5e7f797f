"""Helpers of the JSON API suites: POSTs over raw HTTP/1.1 to the test launcher."""
import http.client
import json


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.text = body.decode()

    def json(self):
        return json.loads(self.text)


def post(port, path, body=b"", content_type="application/json", headers=None):
    """POSTs `body` (bytes, text, or a value sent as JSON) to `path`; no Content-Type when
    `content_type` is None."""
    if not isinstance(body, (bytes, str)):
        body = json.dumps(body)
    if isinstance(body, str):
        body = body.encode()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        sent = {"Host": f"127.0.0.1:{port}"}
        if content_type is not None:
            sent["Content-Type"] = content_type
        sent.update(headers or {})
        connection.request("POST", path, body=body, headers=sent)
        response = connection.getresponse()
        return Reply(response.status, dict(response.getheaders()), response.read())
    finally:
        connection.close()


def post_json(port, path, value):
    """POSTs `value` as JSON; returns (status, the decoded body)."""
    reply = post(port, path, value)
    return reply.status, reply.json()
