// The explorer's flagship flow in Debian chromium against the real server: start-up, a type's
// relationship counts, an expansion that every attached page takes as one shared update, a
// collapse that takes it back; request ids, revision gaps, conflicts, lanes, an agent steering
// every page over MCP, the summary tier, a device without WebGL2 and the deterministic page mode.
// Every flow fails on a page error or a console.error it does not expect.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { MessageType } from '../../web/build/node/generated/protocol-constants.js';
import { fnv1a } from '../../web/build/node/wire/protocol.js';
import { frame } from '../../web/test/frames.mjs';
import { acceptedTool, clickLabel, startExplorer, stopExplorer, until } from './explorer_suite.mjs';
import { startServer } from './launcher.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';
const run = promisify(execFile);

const suite = {};
let server;
let browser;
let wsUrl;
let agent;

before(async () => {
  await startExplorer(suite, 'flow', 'explore-flow-agent');
  ({ server, browser, agent } = suite);
  wsUrl = `ws://127.0.0.1:${server.info.port}/ws`;
});

// Every page of a test closes with it, passed or not, so that no renderer outlives its test.
const contexts = [];
afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close().catch(() => undefined);
  // Each test starts from the schema.
  await python({ type: 'reset' });
});

after(() => stopExplorer(suite));

// A second client of the socket outside the browser: Debian's python3 with python3-websockets.
async function python(request = null) {
  const args = [path.join(here, 'ws_client.py'), wsUrl];
  if (request !== null) args.push('--request', JSON.stringify(request));
  const { stdout } = await run('/usr/bin/python3', args, { timeout: 40000 });
  return JSON.parse(stdout);
}

const agentCall = (name, args) => acceptedTool(agent, name, args);

async function newContext() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  contexts.push(context);
  return context;
}

// What a page reports as failing: its uncaught errors and every console.error (the client reports
// its own failures there). A flow that expects none asserts this list empty.
function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  return errors;
}

async function openPage(url, { init = null, route = null } = {}) {
  const context = await newContext();
  const page = await context.newPage();
  const errors = watchErrors(page);
  if (init !== null) await page.addInitScript(init);
  if (route !== null) await page.routeWebSocket(wsUrl, route);
  await page.goto(url);
  return { page, context, errors };
}

const revisionOf = (page) => page.evaluate(() => document.querySelector('.trnv-root')?.dataset.sharedRevision ?? null);

async function settled(page) {
  await until(page, () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
}

async function reachRevision(page, revision) {
  await until(page, (r) => document.querySelector('.trnv-root')?.dataset.sharedRevision === r, revision);
}

// A type's slot as the workspace's type picker offers it.
async function typeSlot(page, name) {
  const value = await page.getByTestId('browse-type-picker').locator('option', { hasText: new RegExp(`^${name}$`) }).getAttribute('value');
  return Number(value);
}

function statusText(page) {
  return page.getByTestId('status').evaluate((element) => element.textContent);
}

// How far off the canvas centre a page draws `slot`, as fractions of its width and height.
function offCentre(page, slot) {
  return page.evaluate((s) => {
    const box = document.querySelector('.trnv-canvas').getBoundingClientRect();
    const graph = window.__trnvBench.graph;
    const positions = graph.getPointPositions();
    const [x, y] = graph.spaceToScreenPosition([positions[2 * s], positions[2 * s + 1]]);
    return [Math.abs(x - box.width / 2) / box.width, Math.abs(y - box.height / 2) / box.height];
  }, slot);
}

// The frames of one socket as the server sent them, parsed enough to route them.
function header(message) {
  const bytes = Buffer.isBuffer(message) ? message : Buffer.from(message);
  return { type: bytes.readUInt32LE(4), terminal: (bytes.readUInt32LE(12) & 1) === 1, bytes };
}

function jsonOf(message) {
  const { bytes } = header(message);
  const length = bytes.readUInt32LE(16);
  return JSON.parse(bytes.subarray(24, 24 + length).toString('utf8'));
}

test('start-up: the page connects, draws the meta-graph and reports it', async () => {
  const { page, context, errors } = await openPage(server.info.url);
  await settled(page);
  const seen = await page.evaluate(() => ({ ...window.__trnv }));
  const other = await python();
  const metaPoints = Buffer.from(other.meta_points, 'base64');
  const expectedHash = fnv1a(new Float32Array(metaPoints.buffer, metaPoints.byteOffset, metaPoints.length / 4));
  const status = await statusText(page);
  const name = await page.getByTestId('graph-name').textContent();
  const source = await page.getByTestId('source-count').textContent();
  await page.screenshot({ path: path.join(shots, 'trnv-explore-start.png') });
  await context.close();
  assert.deepEqual(errors, []);
  assert.equal(seen.ready, true);
  assert.equal(seen.protocolVersion, 10);
  assert.equal(seen.tier, 'full');
  assert.equal(seen.layoutMode, 'force');
  assert.equal(seen.positionsHash, expectedHash);
  assert.equal(seen.error, null);
  assert.deepEqual(status.split('\n').slice(0, 3), ['connected', 'tier full', '13 nodes / 8 edges']);
  assert.equal(name, 'flow.trn');
  assert.equal(source, 'Source 13 nodes · 8 relations');
});

test('the flow: a type shows its counts, an expansion reaches every page, a collapse takes it back', async () => {
  const a = await openPage(server.info.url);
  const b = await openPage(server.info.url);
  await settled(a.page);
  await settled(b.page);
  const start = Number(await revisionOf(a.page));
  const person = await typeSlot(a.page, 'Person');

  await clickLabel(a.page, 'Person');
  await a.page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
  assert.equal(await a.page.getByTestId('preview-summary').textContent(), '5 edges across 1 relationship — up to 5,000 nodes per expansion');
  assert.deepEqual(await a.page.locator('.trnv-preview-name').allTextContents(), ['WORKS_AT → Company']);
  assert.equal(await a.page.getByTestId('count-loaded').textContent(), '0');
  await a.page.screenshot({ path: path.join(shots, 'trnv-explore-selected.png') });

  await a.page.getByTestId('expand-WORKS_AT-out').click();
  await reachRevision(a.page, String(start + 1));
  await until(a.page, () => document.querySelector('.trnv-root').dataset.scope === 'instances');
  assert.equal(await a.page.getByTestId('count-loaded').textContent(), '8');
  await reachRevision(b.page, String(start + 1));
  await until(b.page, () => document.querySelector('.trnv-root').dataset.scope === 'instances');
  const slotsA = await a.page.evaluate(() => window.__trnv.slotCount);
  assert.equal(await b.page.evaluate(() => window.__trnv.slotCount), slotsA);
  assert.equal(await a.page.evaluate(() => window.__trnv.lastSliceKind), 'expand');
  await a.page.waitForTimeout(500);
  await a.page.screenshot({ path: path.join(shots, 'trnv-explore-expanded.png') });

  // The collapses come from an agent over MCP: the people, then the companies, which empties the
  // view; both pages go back to the schema.
  const company = await typeSlot(a.page, 'Company');
  assert.equal((await agentCall('collapse', { slot: person })).kind, 'collapse');
  assert.equal((await agentCall('collapse', { slot: company })).kind, 'collapse');
  for (const { page } of [a, b]) {
    await reachRevision(page, String(start + 3));
    await until(page, () => document.querySelector('.trnv-root').dataset.scope === 'schema');
    assert.equal(await page.evaluate(() => window.__trnv.lastSliceKind), 'collapse');
    assert.equal(await page.getByTestId('count-loaded').textContent(), '0');
  }
  // The fit after the collapse frames every type node: each visible label lies inside the canvas.
  await a.page.waitForTimeout(300);
  const inside = await a.page.evaluate(() => {
    const box = document.querySelector('.trnv-canvas').getBoundingClientRect();
    const graph = window.__trnvBench.graph;
    const positions = graph.getPointPositions();
    const out = [];
    for (let slot = 0; slot < 4; slot += 1) {
      const [x, y] = graph.spaceToScreenPosition([positions[2 * slot], positions[2 * slot + 1]]);
      out.push(x >= 0 && y >= 0 && x <= box.width && y <= box.height);
    }
    return out;
  });
  assert.deepEqual(inside, [true, true, true, true]);
  assert.deepEqual(a.errors, []);
  assert.deepEqual(b.errors, []);
  await a.context.close();
  await b.context.close();
});

test('request ids count up under one prefix; mutations carry the held stamp, private requests null', async () => {
  const context = await newContext();
  const page = await context.newPage();
  const errors = watchErrors(page);
  const sent = [];
  page.on('websocket', (socket) => socket.on('framesent', (f) => sent.push(JSON.parse(f.payload))));
  await page.goto(server.info.url);
  await settled(page);
  const revision = await revisionOf(page);
  const generation = await page.evaluate(() => document.querySelector('.trnv-root').dataset.sharedGeneration);
  await clickLabel(page, 'Company');
  await page.getByTestId('selection-title').filter({ hasText: 'Company (type)' }).waitFor();
  await page.getByTestId('search-input').fill('a');
  await page.getByTestId('search-run').click();
  await page.getByTestId('search-status').waitFor();
  await page.getByTestId('expand-WORKS_AT-in').click();
  await reachRevision(page, String(Number(revision) + 1));
  await context.close();
  assert.deepEqual(errors, []);

  const prefix = /^(browser-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})-([0-9]+)$/;
  const parsed = sent.map((request) => prefix.exec(request.request_id));
  assert.ok(parsed.every((match) => match !== null), JSON.stringify(sent));
  assert.equal(new Set(parsed.map((match) => match[1])).size, 1);
  assert.deepEqual(parsed.map((match) => Number(match[2])), sent.map((_, i) => i + 1));
  const kinds = sent.map((request) => request.type);
  for (const kind of ['preview', 'property-stats', 'search', 'expand']) assert.ok(kinds.includes(kind), kinds.join());
  for (const request of sent) {
    if (request.type === 'expand') assert.deepEqual(request.expected, { generation, revision });
    else assert.equal(request.expected, null, request.type);
  }
});

// Routes the page's socket through the test: `filter(message, forward)` sees each server frame.
function relay(onConnection) {
  return (ws) => {
    const upstream = ws.connectToServer();
    ws.onMessage((message) => upstream.send(message));
    onConnection(ws, upstream);
  };
}

test('a missed shared update reconnects once and ends at the server revision', async () => {
  let connections = 0;
  let dropping = false;
  let dropped = 0;
  const route = relay((ws, upstream) => {
    connections += 1;
    let skip = false;
    upstream.onMessage((message) => {
      const { type, terminal } = header(message);
      if (connections === 1 && dropping && type === MessageType.SHARED_UPDATE) {
        dropping = false;
        skip = true;
        dropped += 1;
      }
      if (skip) {
        if (terminal) skip = false;
        return;
      }
      ws.send(message);
    });
  });
  const { page, context, errors } = await openPage(server.info.url, { route });
  await settled(page);
  const start = Number(await revisionOf(page));
  dropping = true;
  const person = await typeSlot(page, 'Person');
  // Three changes in a row: the first is dropped, so the second and the third are both gaps.
  await python({ type: 'expand', slot: person, relationship: 'WORKS_AT', direction: 'out', limit: 2 });
  await python({ type: 'reset' });
  const last = await python({ type: 'expand', slot: person, relationship: 'WORKS_AT', direction: 'out', limit: null });
  const serverRevision = last.answer.revision;
  assert.equal(serverRevision, String(start + 3));
  await reachRevision(page, serverRevision);
  assert.equal(dropped, 1);
  assert.equal(connections, 2);
  assert.equal(await page.evaluate(() => window.__trnv.namedSlots), 12);
  assert.deepEqual(errors, []);
  await context.close();
  // Back to the schema for the next test.
  await python({ type: 'reset' });
});

test('an expansion against a moved view is refused with the conflict in the filters card', async () => {
  let holding = false;
  const held = [];
  let client;
  let conflictMessage = null;
  const route = relay((ws, upstream) => {
    client = ws;
    upstream.onMessage((message) => {
      const { type } = header(message);
      if (type === MessageType.ERROR) conflictMessage = jsonOf(message).message;
      if (holding) held.push(message);
      else ws.send(message);
    });
  });
  const { page, context, errors } = await openPage(server.info.url, { route });
  await settled(page);
  const start = Number(await revisionOf(page));
  await clickLabel(page, 'Person');
  await page.getByTestId('expand-WORKS_AT-out').waitFor();
  holding = true;
  const person = await typeSlot(page, 'Person');
  // An agent moves the view over MCP while this page's incoming frames are held.
  const moved = await agentCall('expand', { slot: person, relationship: 'WORKS_AT', direction: 'out', limit: 1 });
  assert.equal(moved.kind, 'expand');
  await page.getByTestId('expand-WORKS_AT-out').click();
  await page.waitForTimeout(500);
  holding = false;
  for (const message of held.splice(0)) client.send(message);
  await page.getByTestId('filters-message').filter({ hasText: 'Shared view changed' }).waitFor({ state: 'attached' });
  const text = await page.getByTestId('filters-message').textContent();
  assert.ok(conflictMessage);
  assert.equal(text, `Shared view changed: ${conflictMessage}. Review the current filters and apply again.`);
  assert.equal(await revisionOf(page), String(start + 1));
  assert.deepEqual(errors, []);
  await context.close();
  await python({ type: 'reset' });
});

test('of two searches only the second answer is shown, and foreign error frames change nothing', async () => {
  let client;
  let firstSearch = null;
  let heldReply = [];
  let holdingFirst = true;
  const route = relay((ws, upstream) => {
    client = ws;
    upstream.onMessage((message) => {
      const { type, terminal } = header(message);
      if (type === MessageType.SEARCH_RESULT && holdingFirst && firstSearch === null) {
        firstSearch = message;
        heldReply.push(message);
        if (terminal) holdingFirst = false;
        return;
      }
      ws.send(message);
      // The first answer goes out only after the second.
      if (type === MessageType.SEARCH_RESULT && firstSearch !== null && heldReply.length > 0) {
        for (const held of heldReply.splice(0)) ws.send(held);
      }
    });
  });
  const { page, context, errors } = await openPage(server.info.url, { route });
  await settled(page);
  await page.getByTestId('inspector-open').click();
  await page.getByTestId('search-input').fill('Ada');
  await page.getByTestId('search-run').click();
  await page.getByTestId('search-input').fill('Brian');
  await page.getByTestId('search-run').click();
  await page.getByTestId('search-hits').filter({ hasText: 'Brian' }).waitFor();
  await until(page, () => window.__trnv.searchHits === 1);
  await page.waitForTimeout(300);
  assert.equal(heldReply.length, 0, 'the first answer was delivered');
  assert.deepEqual(await page.locator('.trnv-hit').allTextContents(), ['Brian · Person (not loaded)']);

  const foreign = frame(MessageType.ERROR, { terminal: true, payload: JSON.stringify({ message: 'not yours', request_id: 'browser-someone-else-7' }) });
  client.send(Buffer.from(foreign));
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__trnv.error), null);
  assert.equal(await page.getByTestId('query-error').isHidden(), true);
  assert.deepEqual(await page.locator('.trnv-hit').allTextContents(), ['Brian · Person (not loaded)']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a shared selection of one slot drives the inspector only while nothing is selected here', async () => {
  const { page, context, errors } = await openPage(server.info.url);
  await settled(page);
  const company = await typeSlot(page, 'Company');
  const city = await typeSlot(page, 'City');
  await python({ type: 'highlight', concept: 'selected', slots: [company] });
  await page.getByTestId('selection-title').filter({ hasText: 'Company (type)' }).waitFor();
  assert.equal(await page.locator('.trnv-inspector-open').count(), 1);

  // A local selection wins over a later remote one.
  await clickLabel(page, 'Person');
  await page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
  await python({ type: 'highlight', concept: 'selected', slots: [city] });
  await page.waitForTimeout(500);
  assert.equal(await page.getByTestId('selection-title').textContent(), 'Person (type)');

  // The clear button clears the shared selection too.
  const revision = Number(await revisionOf(page));
  await page.getByTestId('clear-selection').click();
  await reachRevision(page, String(revision + 1));
  assert.equal(await page.getByTestId('count-selected').textContent(), '0');
  assert.equal(await page.getByTestId('clear-selection').isDisabled(), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the clear button sends a shared clear; an empty-canvas click clears only this page', async () => {
  const context = await newContext();
  const page = await context.newPage();
  const errors = watchErrors(page);
  const sent = [];
  page.on('websocket', (socket) => socket.on('framesent', (f) => sent.push(JSON.parse(f.payload))));
  await page.goto(server.info.url);
  await settled(page);
  const company = await typeSlot(page, 'Company');
  await python({ type: 'highlight', concept: 'selected', slots: [company] });
  await page.getByTestId('selection-title').filter({ hasText: 'Company (type)' }).waitFor();
  await clickLabel(page, 'Person');
  await until(page, () => window.__trnv.selectedCount === 2);
  // An empty corner of the canvas.
  const box = await page.locator('.trnv-canvas').boundingBox();
  await page.mouse.click(box.x + 5, box.y + box.height - 130);
  await until(page, () => window.__trnv.selectedCount === 1);
  assert.equal(sent.filter((request) => request.type === 'highlight').length, 0);
  assert.equal(await page.getByTestId('clear-selection').textContent(), 'Clear selection (shared)');
  await page.getByTestId('clear-selection').click();
  await until(page, () => window.__trnv.selectedCount === 0);
  const clears = sent.filter((request) => request.type === 'highlight');
  assert.equal(clears.length, 1);
  assert.equal(clears[0].concept, 'selected');
  assert.deepEqual(clears[0].slots, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a layout request seeds its rings only from one visible selected slot', async () => {
  const context = await newContext();
  const page = await context.newPage();
  const errors = watchErrors(page);
  const sent = [];
  page.on('websocket', (socket) => socket.on('framesent', (f) => sent.push(JSON.parse(f.payload))));
  await page.goto(server.info.url);
  await settled(page);
  await page.getByTestId('layout-kernel').selectOption('radial');
  await clickLabel(page, 'Company');
  await page.getByTestId('layout-kernel').selectOption('auto');
  await until(page, () => window.__trnv.error !== undefined);
  const layouts = sent.filter((request) => request.type === 'layout');
  const company = await typeSlot(page, 'Company');
  assert.deepEqual(layouts.map((request) => [request.kernel, request.seed_slot]), [['radial', null], ['auto', company]]);
  await page.waitForTimeout(500);
  // Whatever the server answered, the picker shows the kernel in force.
  assert.equal(await page.getByTestId('layout-kernel').inputValue(), await page.evaluate(() => window.__trnv.layoutKernel));
  // A refused layout shows in the picker, never as a page failure.
  assert.deepEqual(errors, []);
  await context.close();
});

test('the deterministic page mode offers no layout picker and keeps its mode', async () => {
  const { page, context, errors } = await openPage(`${server.info.url}?deterministic=1`);
  await settled(page);
  assert.equal(await page.getByTestId('layout-kernel').count(), 0);
  const seen = await page.evaluate(() => ({ ...window.__trnv }));
  assert.equal(seen.layoutMode, 'deterministic');
  assert.equal(seen.simRunning, false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a device without WebGL2 says so and reports the renderer that could not start', async () => {
  const init = () => {
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function getContext(kind, ...rest) {
      return kind === 'webgl2' ? null : original.call(this, kind, ...rest);
    };
  };
  const { page, context, errors } = await openPage(server.info.url, { init });
  await until(page, () => window.__trnv?.ready === true);
  const status = (await statusText(page)).split('\n');
  const error = await page.evaluate(() => window.__trnv.error);
  assert.ok(status.includes('no WebGL2 on this device'), status.join(' | '));
  assert.match(error, /^the renderer could not start: .+/);
  assert.equal(status.at(-1), error);
  assert.equal(await page.evaluate(() => window.__trnvBench.graph), null);
  // The one failure this flow expects, reported once on the console.
  assert.deepEqual(errors, [`tarnel-visual: ${error}`]);
  await context.close();
});

test('past 5,000 types the page shows the summary and mounts no renderer', async () => {
  const many = await startServer(['--graph', 'many-types']);
  try {
    const context = await newContext();
    const page = await context.newPage();
    const errors = watchErrors(page);
    await page.goto(many.info.url);
    await until(page, () => window.__trnv?.ready === true);
    const summary = page.getByTestId('schema-summary');
    assert.equal(await summary.locator('h2').textContent(), '5,001 node types — too many to draw');
    assert.deepEqual(await summary.locator('dt').allTextContents(), ['nodes', 'edges', 'node types', 'relationship types']);
    assert.deepEqual(await summary.locator('dd').allTextContents(), ['5,001', '0', '5,001', '0']);
    assert.equal(await page.locator('.trnv-canvas canvas').count(), 0);
    assert.equal(await page.evaluate(() => window.__trnvBench.graph), null);
    assert.equal(await page.evaluate(() => window.__trnv.tier), 'summary');
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await many.stop();
  }
});

test('a focus from another client records its slots and frames them', async () => {
  // Held positions: nothing moves the point after it was framed.
  const { page, errors } = await openPage(`${server.info.url}?deterministic=1`);
  await settled(page);
  const person = await typeSlot(page, 'Person');
  const start = Number(await revisionOf(page));
  await python({ type: 'expand', slot: person, relationship: 'WORKS_AT', direction: 'out', limit: null });
  await reachRevision(page, String(start + 1));
  const acme = Number(await page.locator('.trnv-label', { has: page.locator('.trnv-label-name', { hasText: /^Acme$/ }) }).first().getAttribute('data-slot'));
  const focused = await python({ type: 'focus', slots: [acme] });
  assert.deepEqual(focused.answer, { kind: 'shared-update', revision: String(start + 2) });
  await reachRevision(page, String(start + 2));
  assert.deepEqual(await page.evaluate(() => window.__trnv.focusedSlots), [acme]);
  const offset = await offCentre(page, acme);
  assert.ok(offset[0] < 0.05 && offset[1] < 0.05, `Acme is framed off centre: ${offset}`);
  // One point has no extent: it is centred, not magnified without bound.
  const zoom = await page.evaluate(() => window.__trnvBench.graph.getZoomLevel());
  assert.ok(zoom < 20, `zoom ${zoom}`);
  assert.deepEqual(errors, []);
});

test('an agent steers every page over MCP: a shared selection, the layout seed and a focus', async () => {
  const context = await newContext();
  const live = { page: await context.newPage() };
  live.errors = watchErrors(live.page);
  const sent = [];
  live.page.on('websocket', (socket) => socket.on('framesent', (f) => sent.push(JSON.parse(f.payload))));
  await live.page.goto(server.info.url);
  const held = await openPage(`${server.info.url}?deterministic=1`);
  for (const { page } of [live, held]) await settled(page);
  const person = await typeSlot(live.page, 'Person');
  const company = await typeSlot(live.page, 'Company');
  const expanded = await agentCall('expand', { slot: person, relationship: 'WORKS_AT', direction: 'out' });
  const acme = expanded.added.find((node) => node.title === 'Acme').slot;

  // One selected slot opens the inspector of a page that selected nothing itself.
  const one = await agentCall('highlight', { concept: 'selected', slots: [company] });
  for (const { page } of [live, held]) await reachRevision(page, one.stamp.revision);
  await live.page.getByTestId('selection-title').filter({ hasText: 'Company (type)' }).waitFor();
  assert.equal(await live.page.locator('.trnv-inspector-open').count(), 1);

  // Two selected slots seed no rings: the page's next layout request sends no seed.
  const two = await agentCall('highlight', { concept: 'selected', slots: [company, person] });
  await reachRevision(live.page, two.stamp.revision);
  await live.page.getByTestId('layout-kernel').selectOption('radial');
  await until(live.page, () => window.__trnv.error !== undefined);
  const layouts = sent.filter((request) => request.type === 'layout');
  assert.deepEqual(layouts.map((request) => [request.kernel, request.seed_slot]), [['radial', null]]);

  // A focus of a live slot reaches both pages; the page with held positions frames it.
  const focused = await agentCall('focus', { slots: [acme] });
  assert.deepEqual(focused.slots, [acme]);
  for (const { page } of [live, held]) {
    await reachRevision(page, focused.stamp.revision);
    assert.deepEqual(await page.evaluate(() => window.__trnv.focusedSlots), [acme]);
  }
  const offset = await offCentre(held.page, acme);
  assert.ok(offset[0] < 0.05 && offset[1] < 0.05, `Acme is framed off centre: ${offset}`);
  assert.deepEqual(live.errors, []);
  assert.deepEqual(held.errors, []);
});
