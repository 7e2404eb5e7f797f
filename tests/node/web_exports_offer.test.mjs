// The scoped export dialog's offer against the real server (the documents fixture graph), with the
// dialog mounted on a test page whose /api/ requests reach the server and whose shared snapshots
// are the server's own view state, handed over as the controller hands every accepted one: an
// update that keeps the stamp keeps the offer, a new revision retires it, a download of an offer
// the server no longer matches is refused in the server's words, and a body past 16 MiB (which
// the server never sends for this graph, so it is played) is refused at the ceiling.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { serveHarnessPage } from './harness_page.mjs';
import { startServer } from './launcher.mjs';

let server;
let harness;
let browser;
let page;

async function serverCall(route, body) {
  const init = body === undefined ? {} : { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) };
  const response = await fetch(new URL(route, server.info.url), init);
  assert.equal(response.status, 200, await response.clone().text());
  return response.json();
}

// The server's shared view now, as the page's snapshot; `extra` replaces some fields.
async function handSnapshot(extra = {}) {
  const state = await serverCall('api/view-state');
  const snapshot = { ...state, ...extra };
  await page.evaluate((value) => window.__exportCard.update(value), snapshot);
  return snapshot;
}

before(async () => {
  server = await startServer(['--graph', 'documents']);
  harness = await serveHarnessPage('trnv-client-parts-', '../tests/node/client_parts_page/vite.config.mjs', server.info.url);
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 }, acceptDownloads: true });
  page = await context.newPage();
  await page.goto(harness.url);
  await page.waitForFunction(() => window.__exportCard !== undefined);
  await serverCall('api/browse-type', { node_type: 'Document' });
});

after(async () => {
  await browser?.close();
  harness?.close();
  if (server) assert.equal((await server.stop()).code, 0);
});

const byId = (id) => page.getByTestId(id);
const status = () => byId('scoped-export-status').textContent();

async function statusReads(pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.querySelector('[data-testid="scoped-export-status"]').textContent), pattern.source, {
    polling: 50,
  });
  return status();
}

async function previewGraph(format) {
  await byId('scoped-export-format').selectOption(format);
  await byId('scoped-export-preview').click();
  return statusReads(/^Graph export/);
}

test('without a snapshot nothing can be previewed', async () => {
  await page.locator('#export-opener').click();
  assert.equal(await byId('scoped-export-preview').isDisabled(), true);
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
});

test('an update with the same stamp keeps the offer; a new revision retires it', async () => {
  const snapshot = await handSnapshot();
  assert.equal(await byId('scoped-export-preview').isDisabled(), false);
  const offered = await previewGraph('gexf');
  assert.ok(offered.startsWith(`Graph export · visible · 3 nodes · 0 relations · revision ${snapshot.stamp.revision}. `), offered);
  await handSnapshot({ caption_by: 'name' });
  assert.equal(await status(), offered);
  assert.equal(await byId('scoped-export-download').isDisabled(), false);
  const [download] = await Promise.all([page.waitForEvent('download'), byId('scoped-export-download').click()]);
  assert.match(download.suggestedFilename(), /\.gexf$/);
  assert.match(readFileSync(await download.path(), 'utf8'), /<gexf /);
  await statusReads(/^Downloaded 3 nodes and 0 relations from revision /);

  await serverCall('api/browse-type', { node_type: 'Document', limit: 2 });
  const moved = await handSnapshot();
  assert.notEqual(moved.stamp.revision, snapshot.stamp.revision);
  assert.equal(await status(), 'The shared view changed. Preview again before downloading.');
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
});

test('a download the server no longer matches is refused and the offer dropped', async () => {
  await previewGraph('csv');
  // The view moves on the server before this page hears of it.
  await serverCall('api/browse-type', { node_type: 'Document', limit: 1 });
  await byId('scoped-export-download').click();
  assert.equal(
    await statusReads(/ Preview again before downloading\.$/),
    'shared view changed; refresh and apply the action against the current revision Preview again before downloading.',
  );
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
  await handSnapshot();
});

test('a body past 16 MiB is refused at the ceiling', async () => {
  await previewGraph('json');
  await page.route('**/api/export/download', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: Buffer.alloc(16 * 1024 * 1024 + 1, 32) }),
  );
  await byId('scoped-export-download').click();
  await statusReads(/^Download exceeds/);
  assert.equal(await status(), 'Download exceeds the 16 MiB browser limit. Narrow the scope or fields. Preview again before downloading.');
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
  await page.unroute('**/api/export/download');
  await page.screenshot({ path: path.join(process.env.TARNEL_SHOT_DIR ?? '/tmp', 'trnv-exports-offer.png') });
});
