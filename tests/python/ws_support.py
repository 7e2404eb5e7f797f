"""Helpers of the WebSocket suites: the test launcher, protocol frames and a raw socket client."""
import asyncio
import base64
import json
import os
import socket
import struct
import subprocess

from conftest import BUILD_DIR

import websockets

HEADER = struct.Struct("<6I")
SESSION_INFO, META_GRAPH_META, POINTS, LINKS, ERROR = 4, 1, 2, 3, 5
QUERY_TABLE, NODE_DETAIL, RECORDS, SHARED_UPDATE, FIELD_DETAIL = 6, 9, 17, 18, 19


class Launched:
    """The test launcher serving the small fixture graph on 127.0.0.1 and a free port."""

    def __init__(self, graph="small"):
        self.process = subprocess.Popen(
            [str(BUILD_DIR / "tests" / "server_launcher"), "--graph", graph],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.info = json.loads(self.process.stdout.readline())
        self.port = self.info["port"]
        self.url = f"ws://127.0.0.1:{self.port}/ws"

    def stop(self):
        self.process.terminate()
        code = self.process.wait(timeout=30)
        self.stderr = self.process.stderr.read().decode()
        return code


def frame(data):
    """(type, sequence, flags, payload bytes, whole length) of one binary message."""
    version, kind, sequence, flags, length, offset = HEADER.unpack_from(data)
    assert version == 10
    assert offset == 0 or kind in (POINTS, LINKS)
    return kind, sequence, flags, data[24 : 24 + length], len(data)


def payload_json(data):
    return json.loads(frame(data)[3])


async def connect(url):
    return await websockets.connect(url, compression=None, max_size=None)


async def recv_frame(ws, timeout=10):
    data = await asyncio.wait_for(ws.recv(), timeout)
    assert isinstance(data, bytes)
    return data


async def recv_message(ws, timeout=10):
    """The frames of one protocol message, up to its terminal frame."""
    frames = []
    while True:
        data = await recv_frame(ws, timeout)
        frames.append(data)
        if frame(data)[2] & 1:
            return frames


async def read_sync(ws):
    """The three sync messages."""
    return [await recv_message(ws) for _ in range(3)]


async def nothing_more(ws, wait=0.3):
    """True when nothing arrives within `wait` seconds (a check of absence, not of timing)."""
    try:
        await asyncio.wait_for(ws.recv(), wait)
    except asyncio.TimeoutError:
        return True
    return False


def stamp_of(update_frames):
    return payload_json(update_frames[0])["snapshot"]["stamp"]


HANDSHAKE_KEY = "dGhlIHNhbXBsZSBub25jZQ=="


def raw_http(port, request, rcvbuf=None):
    """Sends `request` on a new connection; returns the socket and the head and body so far."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    sock.settimeout(10)
    sock.connect(("127.0.0.1", port))
    sock.sendall(request.encode())
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return sock, head.decode(), rest


def handshake_text(port, method="GET", version="1.1", headers=None):
    lines = [f"{method} /ws HTTP/{version}", f"Host: 127.0.0.1:{port}"]
    lines += headers if headers is not None else [
        "Connection: Upgrade",
        "Upgrade: websocket",
        f"Sec-WebSocket-Key: {HANDSHAKE_KEY}",
        "Sec-WebSocket-Version: 13",
    ]
    return "\r\n".join(lines) + "\r\n\r\n"


class RawSocket:
    """A WebSocket client on a plain socket: reads the server's unmasked frames itself."""

    def __init__(self, sock, rest=b""):
        self.sock = sock
        self.buffer = rest

    def _need(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buffer += chunk

    def read(self):
        """(opcode, payload) of the next frame; EOFError at the end of the stream."""
        self._need(2)
        first, second = self.buffer[0], self.buffer[1]
        assert second & 0x80 == 0, "server frames are not masked"
        length, at = second & 0x7F, 2
        if length == 126:
            self._need(4)
            length, at = struct.unpack(">H", self.buffer[2:4])[0], 4
        elif length == 127:
            self._need(10)
            length, at = struct.unpack(">Q", self.buffer[2:10])[0], 10
        self._need(at + length)
        payload = self.buffer[at : at + length]
        self.buffer = self.buffer[at + length :]
        assert first & 0x80, "each protocol frame is one whole message"
        return first & 0x0F, payload

    def send(self, opcode, payload=b""):
        mask = os.urandom(4)
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        # The payload XOR the repeated key, as one integer operation (frames run to many MiB).
        key = (mask * (n // 4 + 1))[:n]
        masked = (int.from_bytes(payload, "big") ^ int.from_bytes(key, "big")).to_bytes(n, "big")
        self.sock.sendall(head + mask + masked)


def raw_websocket(port, rcvbuf=None):
    sock, head, rest = raw_http(port, handshake_text(port), rcvbuf)
    assert head.startswith("HTTP/1.1 101"), head
    return RawSocket(sock, rest)


def expected_accept(key):
    import hashlib

    digest = hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()
    return base64.b64encode(digest).decode()
