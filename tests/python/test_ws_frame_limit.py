"""The size limit of an incoming WebSocket frame on /ws: a frame of up to 16 MiB is read, a larger one
ends its session silently (the server closes the connection without a Close frame of its own), and
the other sockets go on."""
import json

import pytest

from ws_support import ERROR, Launched, frame, raw_websocket

FRAME_MAX = 16 * 1024 * 1024
BINARY, TEXT, PING, PONG, CLOSE = 0x2, 0x1, 0x9, 0xA, 0x8


@pytest.fixture(scope="module")
def server():
    launched = Launched()
    yield launched
    assert launched.stop() == 0


def synced(port):
    """A raw socket past its seven sync frames."""
    raw = raw_websocket(port)
    for _ in range(7):
        assert raw.read()[0] == BINARY
    return raw


def answered(raw):
    """Whether the socket still answers: a ping gets its pong and an unreadable request its error."""
    raw.send(PING, b"still there")
    if raw.read() != (PONG, b"still there"):
        return False
    raw.send(TEXT, b"not a request")
    opcode, payload = raw.read()
    return opcode == BINARY and frame(payload)[0] == ERROR


def frames_until_closed(raw):
    """The opcodes of every frame the server still sends, up to the end of the connection."""
    opcodes = []
    try:
        while True:
            opcodes.append(raw.read()[0])
    except (EOFError, ConnectionResetError):
        pass
    return opcodes


@pytest.mark.parametrize("opcode", [BINARY, TEXT], ids=["binary", "text"])
def test_a_frame_of_exactly_16_mib_is_read(server, opcode):
    raw = synced(server.port)
    raw.send(opcode, (b"x" if opcode == TEXT else b"\x00") * FRAME_MAX)
    if opcode == TEXT:
        # The text is read whole and answered: it is not a request the channel can read.
        opcode_back, payload = raw.read()
        assert opcode_back == BINARY
        assert frame(payload)[0] == ERROR
        assert json.loads(frame(payload)[3])["message"].startswith("could not read that request: ")
    assert answered(raw)
    raw.sock.close()


@pytest.mark.parametrize("opcode", [BINARY, TEXT], ids=["binary", "text"])
def test_a_frame_over_16_mib_ends_its_session_without_a_close_and_others_go_on(server, opcode):
    other = synced(server.port)
    raw = synced(server.port)
    try:
        raw.send(opcode, b"\x00" * (FRAME_MAX + 1))
        # Sent after it, in case the server reads on: it must not be answered.
        raw.send(PING, b"after")
    except (BrokenPipeError, ConnectionResetError):
        pass
    after = frames_until_closed(raw)
    raw.sock.close()
    assert CLOSE not in after, after
    assert PONG not in after, after
    assert answered(other)
    other.sock.close()
