"""A second client of the explorer's socket, outside any browser: reads the opening messages,
optionally sends one request stamped with the baseline's revision, and prints one JSON line.

    ws_client.py URL [--request JSON]

The line holds the session's generation, the baseline's revision, the meta-graph's POINTS bytes
(base64) and, after a request, the answer that carried its id: a shared update's revision or an
error's message.
"""

import argparse
import asyncio
import base64
import json
import struct

import websockets

HEADER = struct.Struct("<6I")
META_GRAPH_META, POINTS, SESSION_INFO, ERROR, SHARED_UPDATE = 1, 2, 4, 5, 18


async def messages(socket):
    """Yields (json records by type, points bytes by message type) per completed message."""
    records = {}
    points = bytearray()
    while True:
        data = await socket.recv()
        _, kind, _, flags, length, offset = HEADER.unpack_from(data)
        payload = data[HEADER.size:HEADER.size + length]
        if kind == POINTS:
            end = offset + len(payload)
            if len(points) < end:
                points.extend(b"\0" * (end - len(points)))
            points[offset:end] = payload
        elif kind in (META_GRAPH_META, SESSION_INFO, ERROR, SHARED_UPDATE):
            records[kind] = json.loads(payload)
        if flags & 1:
            yield records, bytes(points)
            records = {}
            points = bytearray()


async def run(url, request):
    out = {}
    async with websockets.connect(url, max_size=None) as socket:
        stream = messages(socket)
        async for records, points in stream:
            if SESSION_INFO in records:
                out["generation"] = records[SESSION_INFO]["generation"]
            if META_GRAPH_META in records:
                out["meta_points"] = base64.b64encode(points).decode()
            if SHARED_UPDATE in records:
                stamp = records[SHARED_UPDATE]["snapshot"]["stamp"]
                out["revision"] = stamp["revision"]
                break
        if request is not None:
            request = dict(request)
            request["request_id"] = "python-client-1"
            request["expected"] = {"generation": out["generation"], "revision": out["revision"]}
            await socket.send(json.dumps(request))
            async for records, _ in stream:
                if ERROR in records and records[ERROR].get("request_id") == "python-client-1":
                    out["answer"] = {"kind": "error", "message": records[ERROR].get("message")}
                    break
                update = records.get(SHARED_UPDATE)
                if update is not None and update.get("request_id") == "python-client-1":
                    out["answer"] = {"kind": "shared-update", "revision": update["snapshot"]["stamp"]["revision"]}
                    break
    print(json.dumps(out), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--request")
    args = parser.parse_args()
    asyncio.run(asyncio.wait_for(run(args.url, json.loads(args.request) if args.request else None), 30))


if __name__ == "__main__":
    main()
