// The local server refuses what another site, or a DNS name rebound to 127.0.0.1, makes a browser
// send it: a page served from another local port can neither call the JSON API nor open the
// WebSocket, and the server's own page under a foreign name is refused outright. What the browser
// sends of its own accord (the cookies other local apps set for 127.0.0.1, which every port
// shares) does not keep the server's own page from connecting.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { launchBrowser } from './browser.mjs';
import { startServer } from './launcher.mjs';

let server;
let browser;
let other;
let port;
let otherPort;

before(async () => {
  server = await startServer();
  port = server.info.port;
  other = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>another site</title>');
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  otherPort = other.address().port;
  browser = await launchBrowser([`--host-resolver-rules=MAP rebind.test 127.0.0.1`]);
});

after(async () => {
  await browser?.close();
  other?.close();
  if (server) {
    const { code, stderr } = await server.stop();
    assert.equal(code, 0);
    assert.equal(stderr, 'tarnel-visual: shutting down\n');
  }
});

// Opens a page at `url`, then in it POSTs /api/reset and opens a WebSocket to /ws on the server.
// Returns the statuses the browser saw: the fetch's response status and the socket handshake's.
async function probeFrom(url, fetchMode) {
  const page = await browser.newPage();
  try {
    const fetchStatus = new Promise((resolve) => {
      page.on('response', (response) => {
        if (response.url() === `http://127.0.0.1:${port}/api/reset`) resolve(response.status());
      });
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    const socketStatus = new Promise((resolve) => {
      cdp.on('Network.webSocketHandshakeResponseReceived', (e) => resolve(e.response.status));
      cdp.on('Network.webSocketFrameError', (e) => {
        const code = /Unexpected response code: (\d+)/.exec(e.errorMessage);
        resolve(code ? Number(code[1]) : e.errorMessage);
      });
    });
    await page.goto(url);
    const opened = await page.evaluate(async ({ port, fetchMode }) => {
      await fetch(`http://127.0.0.1:${port}/api/reset`, {
        method: 'POST', mode: fetchMode, body: '{}',
      }).catch(() => null);
      return new Promise((resolve) => {
        const socket = new WebSocket(`ws://127.0.0.1:${port}/ws`);
        socket.onopen = () => resolve(true);
        socket.onerror = () => resolve(false);
      });
    }, { port, fetchMode });
    return { fetch: await fetchStatus, socket: await socketStatus, opened };
  } finally {
    await page.close();
  }
}

// The shared view's current stamp, from a read of the JSON API (sent without an Origin).
async function currentStamp() {
  const response = await fetch(`http://127.0.0.1:${port}/api/cypher`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query: 'RETURN 1' }),
  });
  assert.equal(response.status, 200);
  return (await response.json()).stamp;
}

test('a page from another local port gets 403 from the API and the socket', async () => {
  const before = await currentStamp();
  const seen = await probeFrom(`http://127.0.0.1:${otherPort}/`, 'no-cors');
  assert.deepEqual(seen, { fetch: 403, socket: 403, opened: false });
  // The refused reset changed nothing: a reset that ran would have made a revision.
  assert.deepEqual(await currentStamp(), before);
});

test("the server's own page is not refused", async () => {
  // Without the client bundle the page and the unbuilt routes answer 500, but never 403.
  const seen = await probeFrom(`http://127.0.0.1:${port}/`, 'same-origin');
  assert.notEqual(seen.fetch, 403);
  assert.notEqual(seen.socket, 403);
});

test('a name rebound to 127.0.0.1 gets 403', async () => {
  const page = await browser.newPage();
  try {
    const response = await page.goto(`http://rebind.test:${port}/`);
    assert.equal(response.status(), 403);
    assert.equal(
      await response.text(),
      `this server answers only requests addressed to 127.0.0.1:${port} or localhost:${port}\n`,
    );
  } finally {
    await page.close();
  }
});

test('cookies that other local apps set for 127.0.0.1 do not keep the page from connecting', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  try {
    // What a notebook server and a few development servers leave behind: about 3 KB in all, so
    // the socket's upgrade request is well past 1.5 KB.
    await context.addCookies(['_xsrf', 'username-127-0-0-1-8888', 'grafana_session', 'csrftoken', 'sessionid']
      .map((name, i) => ({ name, value: `${i}`.repeat(600), domain: '127.0.0.1', path: '/' })));
    const page = await context.newPage();
    const upgrades = [];
    page.on('websocket', (socket) => upgrades.push(socket.url()));
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(
      () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined,
      null, { polling: 50 },
    );
    assert.deepEqual(upgrades, [`ws://127.0.0.1:${port}/ws`]);
    assert.equal(await page.getByText('Connected', { exact: true }).isVisible(), true);
  } finally {
    await context.close();
  }
});
