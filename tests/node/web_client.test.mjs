// The embedded browser client on the real server: its files over raw HTTP, then the page and the
// client's modules in Debian chromium (WebGL2 in software).
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { MessageType } from '../../web/build/node/generated/protocol-constants.js';
import { fnv1a } from '../../web/build/node/wire/protocol.js';
import { f32Bytes, frame } from '../../web/test/frames.mjs';
import { launchBrowser } from './browser.mjs';
import { startServer } from './launcher.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// The client's modules compiled one by one (the client's own test step builds them), imported
// into a served page for the checks that need a document.
const modules = path.resolve(here, '../../web/build/node');

let server;
let port;
let browser;
let page;

before(async () => {
  assert.ok(existsSync(path.join(modules, 'view/cells.js')), `the client's compiled modules are missing at ${modules}`);
  server = await startServer();
  port = server.info.port;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) {
    const { code } = await server.stop();
    assert.equal(code, 0);
  }
});

test('WebGL2 runs in this browser', async () => {
  const context = await browser.newContext();
  const opened = await context.newPage();
  const webgl2 = await opened.evaluate(() => document.createElement('canvas').getContext('webgl2') !== null);
  await context.close();
  assert.equal(webgl2, true, 'chromium gives no WebGL2 context: the software renderer flags are not in effect');
});

// One request written byte for byte, so that the path reaches the server unnormalised.
function rawGet(target) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const data = Buffer.concat(chunks);
      const split = data.indexOf('\r\n\r\n');
      const [statusLine, ...lines] = data.subarray(0, split).toString('latin1').split('\r\n');
      const headers = {};
      for (const line of lines) {
        const colon = line.indexOf(':');
        headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
      }
      const body = data.subarray(split + 4);
      assert.equal(headers['transfer-encoding'], undefined);
      assert.equal(Number(headers['content-length']), body.length);
      resolve({ status: Number(statusLine.split(' ')[1]), headers, body });
    });
    socket.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`);
  });
}

// The page's script and style sheet names, read from the page itself.
async function bundleNames() {
  const html = (await rawGet('/')).body.toString('utf8');
  const script = /<script type="module" crossorigin src="\.\/(assets\/index-[A-Za-z0-9_-]{8}\.js)"><\/script>/.exec(html);
  const style = /<link rel="stylesheet" crossorigin href="\.\/(assets\/index-[A-Za-z0-9_-]{8}\.css)">/.exec(html);
  assert.ok(script && style, html);
  return { html, script: script[1], style: style[1] };
}

const immutable = 'public, max-age=31536000, immutable';

test('the server hands out the built client by path', async () => {
  const { html, script, style } = await bundleNames();
  const scriptBody = (await rawGet(`/${script}`)).body;
  const page = { status: 200, type: 'text/html', cache: 'no-cache', body: html };
  const cases = [
    { name: 'root', target: '/', ...page },
    { name: 'page with a query', target: '/index.html?deterministic=1', ...page },
    { name: 'client route', target: '/some/route', ...page },
    { name: 'dot in an earlier segment', target: '/a.b/route', ...page },
    { name: 'proxy prefix', target: '/proxy/3/', ...page },
    { name: 'two leading slashes', target: `//${script}`, status: 200, type: 'text/javascript', cache: immutable, body: scriptBody },
    { name: 'backslash after assets', target: `/${script.replace('/', '\\')}`, status: 200, type: 'text/javascript', cache: immutable, body: scriptBody },
    { name: 'style sheet', target: `/${style}`, status: 200, type: 'text/css', cache: immutable },
    { name: 'source map', target: `/${script}.map`, status: 200, type: 'text/plain', cache: immutable },
    { name: 'missing script', target: '/assets/missing.js', status: 404, type: 'text/plain; charset=utf-8', body: 'no embedded asset at /assets/missing.js\n' },
    { name: 'entry in capitals', target: `/${script.toUpperCase()}`, status: 404, type: 'text/plain; charset=utf-8', body: `no embedded asset at /${script.toUpperCase()}\n` },
  ];
  for (const c of cases) {
    const response = await rawGet(c.target);
    assert.equal(response.status, c.status, c.name);
    assert.equal(response.headers['content-type'], c.type, c.name);
    assert.equal(response.headers['cache-control'], c.cache, c.name);
    assert.equal(response.headers['etag'], undefined, c.name);
    assert.equal(response.headers['last-modified'], undefined, c.name);
    if (c.body !== undefined) assert.equal(Buffer.compare(response.body, Buffer.from(c.body)), 0, c.name);
  }
});

test('the page mounts on #app and loads its files by relative URL', async () => {
  const { html, script } = await bundleNames();
  assert.match(html, /<html lang="en">/);
  assert.match(html, /<meta charset="UTF-8" \/>/);
  assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1.0" \/>/);
  assert.match(html, /<title>tarnel-visual<\/title>/);
  assert.match(html, /<div id="app"><\/div>/);
  assert.doesNotMatch(html, /(src|href)="\/(?!\/)/, 'no absolute path');
  const body = (await rawGet(`/${script}`)).body.toString('utf8');
  assert.ok(body.trimEnd().endsWith(`//# sourceMappingURL=${path.basename(script)}.map`));
  const map = JSON.parse((await rawGet(`/${script}.map`)).body.toString('utf8'));
  assert.equal(map.version, 3);
  assert.ok(map.sources.some((source) => source.endsWith('src/wire/protocol.ts')), map.sources.join());
});

async function openPage(url) {
  const context = await browser.newContext();
  const opened = await context.newPage();
  const failures = [];
  opened.on('pageerror', (error) => failures.push(error.message));
  opened.on('console', (message) => {
    if (message.type() === 'error') failures.push(message.text());
  });
  await opened.goto(url);
  return { page: opened, context, failures };
}

// Whether the server upgrades /ws to a WebSocket (the channel's handlers come with the controller).
async function serverUpgradesSocket() {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let head = '';
    socket.on('data', (chunk) => {
      head += chunk.toString('latin1');
      if (head.includes('\r\n')) {
        resolve(/^HTTP\/1\.1 101 /.test(head));
        socket.destroy();
      }
    });
    socket.on('error', () => resolve(false));
    socket.write(`GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  });
}

// The server's opening messages, framed as the server frames them.
const pointsOf = { meta: [0, 0, 10, 10], baseline: [0, 0, 10, 10, 20, 20, NaN, NaN] };
function message(type, json, points, links) {
  const frames = [frame(type, { payload: JSON.stringify(json) })];
  if (points) frames.push(frame(MessageType.POINTS, { payload: f32Bytes(points) }));
  if (links) frames.push(frame(MessageType.LINKS, { payload: f32Bytes(links) }));
  return frames.map((buffer, seq) => {
    const view = new DataView(buffer);
    view.setUint32(8, seq, true);
    if (seq === frames.length - 1) view.setUint32(12, 1, true);
    return Buffer.from(buffer);
  });
}
function sharedUpdate(revision) {
  const slice = {
    first_slot: 0,
    nodes: [{ slot: 2, node_id: 42, node_type: 'Person', title: '', handle: { generation: 'g1', node_id: 42 } }],
    tombstones: [3],
    edges: [{ meta: true, edge_id: null }],
    bound: { returned: 1, total: 1, truncated: false },
    link_bound: { returned: 1, total: 1, truncated: false },
  };
  const snapshot = {
    stamp: { generation: 'g1', revision }, topology_revision: revision, subset_revision: '0', slice, layout_kernel: 'radial', calculations: [],
    selected: [], highlighted: [],
  };
  return message(MessageType.SHARED_UPDATE, { restored: false, compacted: false, request_id: null, focus: null, mutation_kind: null, snapshot },
    pointsOf.baseline, [0, 1]);
}
const opening = [
  ...message(MessageType.SESSION_INFO, {
    generation: 'g1', protocol_version: 10, tier: 'compact', request_id: null, graph: '/data/g.trn',
    stats: { node_count: 7, edge_count: 4, node_type_count: 2 },
  }),
  ...message(MessageType.META_GRAPH_META, {
    protocol_version: 10, tier: 'compact', request_id: null,
    stats: { node_count: 7, edge_count: 4, node_type_count: 2, relationship_type_count: 1, core_type_count: 2 },
    node_bound: { returned: 2, total: 2, truncated: false }, edge_bound: { returned: 1, total: 1, truncated: false },
    nodes: [{ slot: 0, name: 'Person', count: 5, capabilities: [], supporting: false }, { slot: 1, name: 'City', count: 2, capabilities: ['geo'], supporting: false }],
    edges: [{ source_slot: 0, target_slot: 1, name: 'LIVES_IN', count: 4 }],
  }, pointsOf.meta, [0, 1]),
  ...sharedUpdate('5'),
];

test('the page decodes the opening messages into the gate and the slot view, and starts again after a gap', async () => {
  const context = await browser.newContext();
  const opened = await context.newPage();
  const connections = [];
  await opened.routeWebSocket(`ws://127.0.0.1:${port}/ws`, (socket) => {
    connections.push(socket);
    for (const buffer of opening) socket.send(buffer);
  });
  await opened.goto(`http://127.0.0.1:${port}/`);
  await opened.waitForFunction(() => document.querySelector('.trnv-root')?.dataset.sharedRevision === '5');
  const read = () => opened.evaluate(() => ({
    trnv: { ...window.__trnv },
    connection: document.querySelector('[data-testid="connection"]').textContent,
    revision: document.querySelector('.trnv-root').dataset.sharedRevision,
  }));
  const first = await read();
  assert.equal(first.trnv.protocolVersion, 10);
  assert.equal(first.trnv.tier, 'compact');
  assert.equal(first.trnv.positionsHash, fnv1a(new Float32Array(pointsOf.meta)));
  assert.equal(first.trnv.slotCount, 4);
  assert.equal(first.trnv.tombstoneCount, 1);
  assert.equal(first.trnv.namedSlots, 3);
  // The baseline holds an instance, so the page shows the instances, where the link between the
  // two type nodes is not drawn.
  assert.equal(first.trnv.linkCount, 0);
  assert.equal(first.trnv.layoutKernel, 'radial');
  assert.equal(first.trnv.lastMessageSeq, 2);
  assert.equal(first.trnv.error, null);
  assert.equal(first.connection, 'Connected');

  // The next revision is taken; one past it is a gap, after which the page connects again and
  // takes the new connection's baseline.
  for (const buffer of sharedUpdate('6')) connections[0].send(buffer);
  await opened.waitForFunction(() => document.querySelector('.trnv-root').dataset.sharedRevision === '6');
  for (const buffer of sharedUpdate('8')) connections[0].send(buffer);
  await opened.waitForFunction(() => document.querySelector('.trnv-root').dataset.sharedRevision === '5');
  assert.equal(connections.length, 2);

  // A text message is refused with its reason.
  connections[1].send('{"not":"binary"}');
  await opened.waitForFunction(() => window.__trnv.error !== null);
  const last = await read();
  assert.equal(last.trnv.error, 'server sent a non-binary websocket message');
  await context.close();
});

test('the page connects to the real socket and decodes the opening messages', async (t) => {
  if (!(await serverUpgradesSocket())) {
    t.skip('this server does not upgrade /ws yet');
    return;
  }
  const { page: opened, context, failures } = await openPage(`http://127.0.0.1:${port}/`);
  await opened.waitForFunction(() => document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
  const seen = await opened.evaluate(() => ({
    trnv: { ...window.__trnv },
    connection: document.querySelector('[data-testid="connection"]').textContent,
  }));
  await context.close();
  assert.deepEqual(failures, []);
  assert.equal(seen.trnv.protocolVersion, 10);
  assert.match(seen.trnv.positionsHash, /^[0-9a-f]{8}$/);
  assert.ok(seen.trnv.namedSlots > 0);
  assert.equal(seen.trnv.error, null);
  assert.equal(seen.connection, 'Connected');
});

test('the page publishes its hooks at start-up', async () => {
  // The socket is answered by nothing, so the page cannot become ready while it is read.
  const context = await browser.newContext();
  const opened = await context.newPage();
  await opened.routeWebSocket(/\/ws$/, () => {});
  await opened.goto(`http://127.0.0.1:${port}/`);
  const seen = await opened.evaluate(() => ({ trnv: { ...window.__trnv }, bench: { ...window.__trnvBench } }));
  await context.close();
  assert.equal(seen.trnv.layoutMode, 'force');
  assert.equal(seen.trnv.deviceFeatures.webgl2, true);
  assert.equal(seen.trnv.ready, false);
  assert.deepEqual(seen.bench, { graph: null, firstDataFrameMs: null });
});

test('the deterministic page parameter sets the layout mode', async () => {
  const { page: opened, context } = await openPage(`http://127.0.0.1:${port}/index.html?deterministic=1`);
  const mode = await opened.evaluate(() => window.__trnv.layoutMode);
  await context.close();
  assert.equal(mode, 'deterministic');
});

test('behind a path prefix the page loads its files and opens its socket under the prefix', async () => {
  const context = await browser.newContext();
  const opened = await context.newPage();
  // A reverse proxy that serves this server under /proxy/3/ (files only; it carries no socket).
  await opened.route(`http://127.0.0.1:${port}/proxy/3/**`, async (route) => {
    const url = new URL(route.request().url());
    url.pathname = url.pathname.replace('/proxy/3/', '/');
    await route.fulfill({ response: await route.fetch({ url: url.href }) });
  });
  const sockets = [];
  opened.on('websocket', (socket) => sockets.push(socket.url()));
  await opened.goto(`http://127.0.0.1:${port}/proxy/3/index.html`);
  await opened.waitForFunction(() => window.__trnv?.error !== null && window.__trnv?.error !== undefined);
  const seen = await opened.evaluate(() => ({
    error: window.__trnv.error,
    status: document.querySelector('[data-testid="status"]').textContent,
  }));
  await context.close();
  assert.deepEqual(sockets, [`ws://127.0.0.1:${port}/proxy/3/ws`]);
  assert.equal(seen.error, `websocket failed to connect to ws://127.0.0.1:${port}/proxy/3/ws`);
  assert.equal(seen.status.split('\n').at(-1), seen.error);
});

test('a page without #app stops with its reason', async () => {
  const context = await browser.newContext();
  const opened = await context.newPage();
  await opened.route(`http://127.0.0.1:${port}/`, async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, body: (await response.text()).replace('<div id="app"></div>', '') });
  });
  const errors = [];
  opened.on('pageerror', (error) => errors.push(error.message));
  await opened.goto(`http://127.0.0.1:${port}/`);
  const hooks = await opened.evaluate(() => [typeof window.__trnv, typeof window.__trnvBench]);
  await context.close();
  assert.deepEqual(hooks, ['undefined', 'undefined']);
  assert.deepEqual(errors, ['#app is missing from index.html']);
});

// A served page into which the client's compiled modules are importable from "./__modules/".
async function modulePage() {
  const context = await browser.newContext();
  const opened = await context.newPage();
  await opened.route(`http://127.0.0.1:${port}/__modules/**`, (route) => {
    const name = new URL(route.request().url()).pathname.split('/__modules/')[1];
    return route.fulfill({ status: 200, contentType: 'text/javascript', body: readFileSync(path.join(modules, name)) });
  });
  await opened.goto(`http://127.0.0.1:${port}/`);
  return { page: opened, context };
}

test('record cells enter the page as text, cut at 120 characters', async () => {
  const { page: opened, context } = await modulePage();
  const seen = await opened.evaluate(async () => {
    const { recordCell } = await import('./__modules/view/cells.js');
    const text = (value) => ({ state: 'value', value: { type: 'string', value } });
    const long = 'x'.repeat(121);
    const describe = (element) => ({
      html: element.outerHTML,
      state: element.dataset.cellState,
      className: element.className,
      title: element.title,
      summary: element.querySelector('summary')?.textContent ?? null,
      full: element.querySelector('pre')?.textContent ?? null,
      buttons: [...element.querySelectorAll('button')].map((b) => b.textContent),
      text: element.textContent,
    });
    let inspected = 0;
    const withInspect = recordCell(text(long), () => { inspected += 1; });
    withInspect.querySelector('button').click();
    return {
      plain: describe(recordCell(text('<img src=x onerror="window.injected=1">'))),
      disclosure: describe(recordCell(text(long))),
      inspect: describe(withInspect),
      inspected,
      shortWithInspect: describe(recordCell(text('short'), () => {})),
      listWithInspect: describe(recordCell({ state: 'value', value: { type: 'list', value: [] } }, () => {})),
      truncated: describe(recordCell({ state: 'truncated', preview: 'abc', reason: 'budget' }, () => {})),
      missing: describe(recordCell({ state: 'missing' })),
      images: document.images.length,
      injected: window.injected ?? null,
    };
  });
  await context.close();
  const cut = `${'x'.repeat(120)}…`;
  assert.equal(seen.plain.text, '<img src=x onerror="window.injected=1">');
  assert.equal(seen.plain.title, 'string');
  assert.equal(seen.plain.state, 'value');
  assert.equal(seen.plain.className, 'trnv-record-cell trnv-cell-value');
  assert.equal(seen.images, 0);
  assert.equal(seen.injected, null);
  assert.equal(seen.disclosure.summary, cut);
  assert.equal(seen.disclosure.full, 'x'.repeat(121));
  assert.deepEqual(seen.disclosure.buttons, []);
  assert.equal(seen.inspect.text, `${cut} Inspect value`);
  assert.deepEqual(seen.inspect.buttons, ['Inspect value']);
  assert.equal(seen.inspected, 1);
  assert.deepEqual(seen.shortWithInspect.buttons, []);
  assert.deepEqual(seen.listWithInspect.buttons, ['Inspect value']);
  assert.deepEqual(seen.truncated.buttons, ['Inspect value']);
  assert.equal(seen.truncated.className, 'trnv-record-cell trnv-cell-truncated');
  assert.equal(seen.missing.text, 'missing');
  assert.equal(seen.missing.title, '');
  assert.equal(seen.missing.state, 'missing');
});

test('the device probe reports the features and leaves no WebGL context alive', async () => {
  const { page: opened, context } = await modulePage();
  const seen = await opened.evaluate(async () => {
    const { probeDeviceFeatures } = await import('./__modules/debug.js');
    const made = [];
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      const gl = original.call(this, kind, ...rest);
      if (gl) made.push(gl);
      return gl;
    };
    const features = probeDeviceFeatures();
    const lost = made.map((gl) => gl.isContextLost());
    // A browser without WebGL2.
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : original.call(this, kind, ...rest);
    };
    const without = probeDeviceFeatures();
    HTMLCanvasElement.prototype.getContext = original;
    return { features, lost, without };
  });
  await context.close();
  assert.equal(seen.features.webgl2, true);
  assert.equal(typeof seen.features.float32Renderable, 'boolean');
  assert.equal(typeof seen.features.textureBlendFloat, 'boolean');
  assert.deepEqual(seen.lost, [true]);
  assert.deepEqual(seen.without, { float32Renderable: false, textureBlendFloat: false, webgl2: false });
});

test('the first data frame is stamped once, two animation frames after the mount', async () => {
  const { page: opened, context } = await modulePage();
  const seen = await opened.evaluate(async () => {
    const bench = await import('./__modules/bench.js');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    bench.publishBenchHook();
    const hook = window.__trnvBench;
    const renderer = { name: 'first' };
    bench.markRendererMounted(renderer);
    const atMount = hook.firstDataFrameMs;
    await frame();
    const afterOne = hook.firstDataFrameMs;
    await frame();
    const afterTwo = hook.firstDataFrameMs;
    bench.markRendererMounted({ name: 'second' });
    await frame();
    await frame();
    await frame();
    return { atMount, afterOne, afterTwo, later: hook.firstDataFrameMs, graph: hook.graph.name, now: performance.now() };
  });
  await context.close();
  assert.equal(seen.atMount, null);
  assert.equal(seen.afterOne, null);
  assert.equal(typeof seen.afterTwo, 'number');
  assert.ok(seen.afterTwo > 0 && seen.afterTwo <= seen.now);
  assert.equal(seen.later, seen.afterTwo);
  assert.equal(seen.graph, 'second');
});
