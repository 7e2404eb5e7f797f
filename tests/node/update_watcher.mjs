// A browser stand-in for the MCP end-to-end suites: an independent WebSocket client (Debian's
// /usr/bin/python3 with python3-websockets) attached to /ws, which reports every message the
// server pushes to it, so that a test can check what each attached browser received.
import { spawn } from 'node:child_process';

// A browser stand-in: takes the three sync messages, says "ready", then prints one JSON line per
// message it receives (its type, its frame count, and for a shared update its request id and
// stamp, and its focus slots when it carries a focus).
export const watcherSource = String.raw`
import asyncio, json, struct, sys
import websockets

HEADER = struct.Struct("<6I")

async def main(url):
    async with websockets.connect(url, compression=None, max_size=None) as ws:
        async def message():
            frames = []
            while True:
                data = await ws.recv()
                frames.append(data)
                if HEADER.unpack_from(data)[3] & 1:
                    return frames
        for _ in range(3):
            await message()
        print(json.dumps({"ready": True}), flush=True)
        while True:
            frames = await message()
            _, kind, _, _, length, _ = HEADER.unpack_from(frames[0])
            line = {"kind": kind, "frames": len(frames)}
            if kind == 18:
                payload = json.loads(frames[0][24:24 + length])
                line["request_id"] = payload.get("request_id")
                line["stamp"] = payload["snapshot"]["stamp"]
                if payload.get("focus") is not None:
                    line["focus"] = payload["focus"]["slots"]
            print(json.dumps(line), flush=True)

asyncio.run(main(sys.argv[1]))
`;

export const SHARED_UPDATE = 18;

// One watcher process; `next()` resolves to its next printed line.
export function startWatcher(url) {
  const child = spawn('/usr/bin/python3', ['-c', watcherSource, url], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  const waiting = [];
  let buffer = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
      const line = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (waiting.length > 0) waiting.shift()(line); else lines.push(line);
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    next() {
      if (lines.length > 0) return Promise.resolve(lines.shift());
      return new Promise((resolve, reject) => {
        waiting.push(resolve);
        exited.then((code) => reject(new Error(`watcher exited (${code}): ${stderr}`)));
      });
    },
    pending: () => lines.length,
    stop() { child.kill('SIGTERM'); return exited; },
  };
}
