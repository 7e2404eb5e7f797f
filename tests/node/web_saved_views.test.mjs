// The saved views dialog and its header marker in Debian chromium against the real server (the
// flow fixture graph, saved views and queries in a fresh TARNEL_VISUAL_CONFIG_DIR): a view saved
// on one page and restored from another, whose selection that page adopts unless it moved after
// asking; a save whose selection moved in flight; a save against a view an agent changed first;
// deleting with its confirmation; a restore of a view another client deleted; restoring a
// recovery checkpoint; Escape and focus. Then the client's saved-query calls against the same
// server's store, and a long name and a long query kept inside the header and the dialog.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { QueryStore } from '../../web/build/node/query/store.js';
import { acceptedTool, openExplorerPage, startExplorer, stopExplorer, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';
const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'trnv-views-'));
const suite = {};

before(async () => {
  process.env.TARNEL_VISUAL_CONFIG_DIR = configDir;
  await startExplorer(suite, 'flow', 'web-views-agent');
});

const contexts = [];
afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close().catch(() => undefined);
});

after(async () => {
  await stopExplorer(suite);
  fs.rmSync(configDir, { recursive: true, force: true });
});

// The browser reports every refused request on the console; the refusals this suite asks for
// are checked where they happen.
async function openPage() {
  const opened = await openExplorerPage(suite, /status of (409 \(Conflict\)|400 \(Bad Request\))/);
  contexts.push(opened.context);
  return opened;
}

const api = async (route, body) => {
  const response = await fetch(new URL(route, suite.server.info.url), body === undefined ? {} : { method: 'POST', body: JSON.stringify(body), headers: { 'content-type': 'application/json' } });
  return { status: response.status, body: await response.json() };
};
const revisionOf = (page) => page.evaluate(() => Number(document.querySelector('.trnv-root').dataset.sharedRevision));
const reach = (page, revision) => until(page, (r) => Number(document.querySelector('.trnv-root')?.dataset.sharedRevision) >= r, revision);
const text = (page, id) => page.getByTestId(id).textContent();
const statusIs = (page, expected) => until(page, (e) => document.querySelector('[data-testid="views-status"]')?.textContent === e, expected);

async function selectType(page, name) {
  const picker = page.getByTestId('browse-type-picker');
  await picker.selectOption(await picker.locator('option', { hasText: new RegExp(`^${name}$`) }).getAttribute('value'));
  await page.getByTestId('selection-title').filter({ hasText: `${name} (type)` }).waitFor();
}

async function openDialog(page) {
  await page.getByTestId('saved-views-open').click();
  await until(page, () => document.querySelector('[data-testid="saved-views-dialog"]')?.open === true);
  await until(page, () => !document.querySelector('[data-testid="view-save"]').disabled);
}

// A page's next POST to `route` waits until the returned function is called.
async function holdPost(page, route) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let arrived;
  const held = new Promise((resolve) => { arrived = resolve; });
  await page.route(`**/${route}`, async (request) => {
    arrived();
    await released;
    await request.continue();
  }, { times: 1 });
  return { held, release };
}

test('a view saved on one page is restored from another, which adopts its selection', async () => {
  const a = await openPage();
  const b = await openPage();
  assert.equal(await text(a.page, 'saved-view-marker'), 'Unsaved exploration');
  assert.equal(await a.page.getByTestId('saved-view-marker').getAttribute('title'), null);

  await selectType(a.page, 'Person');
  await openDialog(a.page);
  assert.equal(await a.page.evaluate(() => document.activeElement?.dataset.testid), 'view-name');
  const catalog = (await api('api/views')).body;
  const limits = catalog.limits[catalog.save_storage];
  const mib = (bytes) => Math.round(bytes / 1048576);
  assert.match(await text(a.page, 'views-storage'), new RegExp(` Limit: ${limits.max_views} views / ${mib(limits.max_bytes)} MiB; ${mib(catalog.limits.max_view_bytes)} MiB per view\\.$`));
  assert.equal(await text(a.page, 'views-list'), 'No named views saved.');
  assert.equal(await text(a.page, 'views-geometry'), 'Live layout: restoration recomputes geometry. The current camera position is not saved.');

  // Nothing is sent without a name.
  await a.page.getByTestId('view-save').click();
  assert.equal(await text(a.page, 'views-status'), 'Enter a name for this view.');

  const start = await revisionOf(a.page);
  await a.page.getByTestId('view-name').fill('  tour ');
  await a.page.getByTestId('view-framing').selectOption('selection');
  await a.page.getByTestId('view-save').click();
  const storage = catalog.save_storage;
  const storageText = storage === 'session' ? 'session only; lost when this server closes' : 'durable';
  await statusIs(a.page, `Saved “tour” (${storageText}).`);
  await until(a.page, () => document.querySelectorAll('[data-testid="view-row"]').length === 1);
  assert.equal(await text(a.page, 'view-row-name'), `tour · ${storage === 'session' ? 'session only' : 'durable'}`);
  assert.match(await a.page.getByTestId('view-row-name').getAttribute('title'), /^Saved .*\d/);
  const saved = (await api('api/views')).body.views;
  assert.deepEqual(saved.map((entry) => [entry.name, entry.storage]), [['tour', storage]]);
  await reach(a.page, start + 1);
  const markerText = `tour · ${storage === 'session' ? 'session only' : 'saved'}`;
  await until(a.page, (m) => document.querySelector('[data-testid="saved-view-marker"]').textContent === m, markerText);
  assert.equal(await a.page.getByTestId('saved-view-marker').getAttribute('title'), `${storage} / tour`);
  assert.equal(await a.page.getByTestId('saved-view-marker').getAttribute('data-dirty'), 'false');
  await a.page.getByTestId('saved-views-dialog').screenshot({ path: path.join(shots, 'trnv-saved-views-dialog.png') });

  // The save shares the selection it saved; the other page selecting another type has the same
  // view with another selection.
  await reach(b.page, start + 1);
  await until(b.page, (m) => document.querySelector('[data-testid="saved-view-marker"]').textContent === m, markerText);
  await selectType(b.page, 'City');
  await until(b.page, (m) => document.querySelector('[data-testid="saved-view-marker"]').textContent === `${m} · unsaved changes`, markerText);

  // An agent moves the shared view on: the saved view is dirty on both pages.
  await acceptedTool(suite.agent, 'browse_type', { node_type: 'City', limit: null });
  await reach(a.page, start + 2);
  await until(a.page, (m) => document.querySelector('[data-testid="saved-view-marker"]').textContent === `${m} · unsaved changes`, markerText);
  assert.equal(await a.page.getByTestId('saved-view-marker').getAttribute('data-dirty'), 'true');

  // The other page restores it and takes its saved selection as its own.
  await reach(b.page, start + 2);
  await openDialog(b.page);
  await b.page.getByTestId('view-restore').click();
  await statusIs(b.page, `Restored “tour” (${storage}) as a shared change.`);
  await reach(b.page, start + 3);
  await until(b.page, () => document.querySelector('[data-testid="selection-title"]')?.textContent === 'Person (type)');
  await until(b.page, (m) => document.querySelector('[data-testid="saved-view-marker"]').textContent === m, markerText);
  await reach(a.page, start + 3);
  assert.deepEqual(a.errors, []);
  assert.deepEqual(b.errors, []);
});

test('a page whose selection moved after asking for a restore keeps its own selection', async () => {
  const { page, errors } = await openPage();
  await openDialog(page);
  await until(page, () => document.querySelectorAll('[data-testid="view-row"]').length === 1);
  const start = await revisionOf(page);
  const restore = await holdPost(page, 'api/views/restore');
  await page.getByTestId('view-restore').click();
  await restore.held;
  await page.keyboard.press('Escape');
  await selectType(page, 'City');
  restore.release();
  await reach(page, start + 1);
  await until(page, () => document.querySelector('[data-testid="views-status"]').textContent.startsWith('Restored “tour”'));
  assert.equal(await text(page, 'selection-title'), 'City (type)');
  assert.deepEqual(errors, []);
});

test('a save whose selection moved in flight says the view changed; a stale save is refused', async () => {
  const { page, errors } = await openPage();
  await selectType(page, 'Company');
  await openDialog(page);
  const save = await holdPost(page, 'api/views/save');
  await page.getByTestId('view-name').fill('moving');
  await page.getByTestId('view-save').click();
  await save.held;
  assert.equal(await text(page, 'views-status'), 'Waiting for acknowledgement…');
  assert.equal(await page.getByTestId('view-save').isDisabled(), true);
  await page.keyboard.press('Escape');
  await selectType(page, 'Project');
  save.release();
  const storage = (await api('api/views')).body.save_storage;
  const storageText = storage === 'session' ? 'session only; lost when this server closes' : 'durable';
  await statusIs(page, `Saved “moving” (${storageText}), but the current view changed. Its saved copy is intact; current changes remain unsaved.`);

  // The page sends its held revision; an agent's change lands first.
  await openDialog(page);
  const stale = await holdPost(page, 'api/views/save');
  const refusal = page.waitForResponse((response) => response.url().endsWith('api/views/save'));
  await page.getByTestId('view-name').fill('stale');
  await page.getByTestId('view-save').click();
  await stale.held;
  await acceptedTool(suite.agent, 'browse_type', { node_type: 'Project', limit: null });
  stale.release();
  const answer = await refusal;
  assert.equal(answer.status(), 409);
  const refused = await answer.json();
  const said = refused.error ?? refused.message;
  assert.equal(typeof said, 'string');
  await statusIs(page, `Error: Shared view changed. Review the current state before retrying. ${said}`);
  assert.equal(await page.getByTestId('view-save').isDisabled(), false);
  assert.deepEqual((await api('api/views')).body.views.map((entry) => entry.name).sort(), ['moving', 'tour']);
  assert.deepEqual(errors, []);
});

test('deleting asks first; a checkpoint restores as a new shared change; Escape closes only the dialog', async () => {
  const { page, errors } = await openPage();
  await openDialog(page);
  await until(page, () => document.querySelectorAll('[data-testid="view-row"]').length === 2);
  const row = page.getByTestId('view-row').filter({ has: page.getByTestId('view-row-name').filter({ hasText: /^moving / }) });
  const storage = await row.getAttribute('data-storage');
  await row.getByTestId('view-delete').click();
  assert.equal(await row.getByTestId('view-delete-confirm').textContent(), `Delete “moving” from ${storage}?`);
  await row.getByTestId('view-delete-cancel').click();
  assert.deepEqual(await row.locator('button').allTextContents(), ['Restore', 'Delete']);
  await row.getByTestId('view-delete').click();
  const deleted = page.waitForResponse((response) => response.url().endsWith('api/views/delete'));
  await row.getByTestId('view-delete-confirm').click();
  const kept = (await (await deleted).json()).marker_applied === false ? ' The current view association was not changed.' : '';
  await statusIs(page, `Deleted “moving” (${storage}).${kept}`);
  await until(page, () => document.querySelectorAll('[data-testid="view-row"]').length === 1);

  // The history lists the latest change first; restoring before it is a change of its own.
  const snapshotHistory = (await api('api/history')).body;
  const entries = snapshotHistory.history?.entries ?? snapshotHistory.entries;
  assert.equal(await text(page, 'history-headline'), `${entries.length} retained checkpoints · ${snapshotHistory.history?.evicted_count ?? snapshotHistory.evicted_count} evicted. Up to 20 checkpoints / 16 MiB are retained in this session.`);
  const latest = entries[entries.length - 1];
  const first = page.getByTestId('history-entry').first();
  assert.equal(await first.getAttribute('data-id'), latest.id);
  assert.match(await first.textContent(), new RegExp(`^${latest.action.kind}.* · revision ${latest.before.revision} → ${latest.after.revision}`));
  const start = await revisionOf(page);
  await first.getByTestId('history-restore').click();
  await statusIs(page, 'Restored the checkpoint as a new shared change.');
  await reach(page, start + 1);
  await page.getByTestId('saved-views-dialog').screenshot({ path: path.join(shots, 'trnv-saved-views-history.png') });

  // Another client deletes the last view; restoring it from the list drawn before is refused in
  // the server's words, and the list read again has no view left.
  const tour = (await api('api/views')).body.views.find((entry) => entry.name === 'tour');
  assert.equal((await api('api/views/delete', { storage: tour.storage, name: 'tour' })).status, 200);
  const missing = page.waitForResponse((response) => response.url().endsWith('api/views/restore'));
  await page.getByTestId('view-restore').click();
  const refused = await missing;
  await statusIs(page, `Error: Request refused (${refused.status()}): ${(await refused.json()).error}`);
  assert.equal(refused.status(), 400);
  await page.getByTestId('views-refresh').click();
  await until(page, () => document.querySelector('[data-testid="views-list"]').textContent === 'No named views saved.');

  // Escape closes the dialog, not the inspector behind it, and focus goes back to the button.
  await page.getByTestId('saved-views-close').click();
  await selectType(page, 'City');
  await openDialog(page);
  await page.keyboard.press('Escape');
  await until(page, () => document.querySelector('[data-testid="saved-views-dialog"]').open === false);
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'saved-views-open');
  assert.equal(await page.getByTestId('inspector').evaluate((node) => node.classList.contains('trnv-inspector-open')), true);
  assert.deepEqual(errors, []);
});

// The header's parts as a person reads them at a narrow window: the graph's name whole, each
// part on its own line height, none running into another.
async function headerParts(page) {
  return page.evaluate(() => {
    const header = document.querySelector('.trnv-workspace-header');
    const name = document.querySelector('[data-testid="graph-name"]');
    const summary = header.querySelector('.trnv-session-details summary');
    const parts = [...header.children].map((part) => {
      const r = part.getBoundingClientRect();
      return { what: part.className || part.firstElementChild?.textContent, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    const buttons = [...header.querySelectorAll('button')].map((button) => ({ text: button.textContent, height: button.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(button).lineHeight) || 16 }));
    return { name: { text: name.textContent, scroll: name.scrollWidth, client: name.clientWidth }, buttons, summaryHeight: summary.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(summary).lineHeight) || 16, parts, headerRight: header.getBoundingClientRect().right };
  });
}

test('a long saved-view name wraps its marker: the graph name and the header buttons stay whole, and at 760 px the marker takes a row of its own', async () => {
  const { page, errors } = await openPage();
  const name = 'Packages maintained by the Debian Python team, second pass over the docs';
  await openDialog(page);
  await page.getByTestId('view-name').fill(name);
  await page.getByTestId('view-save').click();
  await until(page, (n) => document.querySelector('[data-testid="saved-view-marker"]').textContent.startsWith(`${n} · `), name);
  await page.keyboard.press('Escape');
  for (const width of [1024, 900, 780, 760, 640]) {
    await page.setViewportSize({ width, height: 700 });
    await until(page, (w) => document.querySelector('.trnv-workspace-header').getBoundingClientRect().width === w, width);
    await page.screenshot({ path: path.join(shots, `trnv-views-header-${width}.png`), clip: { x: 0, y: 0, width, height: 120 } });
    const { name: graphName, summaryHeight, lineHeight, buttons, parts, headerRight } = await headerParts(page);
    assert.ok(graphName.scroll <= graphName.client, `at ${width} px the graph name "${graphName.text}" is cut: ${graphName.scroll} px of text in ${graphName.client} px`);
    assert.ok(summaryHeight < 2 * lineHeight, `at ${width} px "Details" is one line (${summaryHeight} px high)`);
    for (const button of buttons) assert.ok(button.height < 2 * button.lineHeight, `at ${width} px "${button.text}" is one line (${button.height} px high)`);
    const runInto = [];
    for (let i = 0; i < parts.length; i += 1) {
      const a = parts[i];
      assert.ok(a.right <= headerRight + 0.5, `at ${width} px ${a.what} runs past the header`);
      for (const b of parts.slice(i + 1)) if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) runInto.push(`${a.what} and ${b.what}`);
    }
    assert.deepEqual(runInto, [], `at ${width} px`);
    const identity = parts.find((part) => part.what === 'trnv-graph-identity');
    const marker = parts.find((part) => part.what === 'trnv-saved-view-header');
    if (width <= 760) assert.ok(marker.top >= identity.bottom, `at ${width} px the saved-view marker is on a row of its own`);
  }
  assert.deepEqual(errors, []);
});

test('the saved-query calls save, list, record and delete, and a refusal reads in the store own words', async () => {
  const base = new URL(suite.server.info.url);
  globalThis.location = { protocol: base.protocol, origin: base.origin, pathname: base.pathname };
  const store = new QueryStore();
  const query = 'MATCH (c:City) RETURN c.name AS city';
  const saved = await store.saveQuery('cities', query);
  assert.equal(saved.name, 'cities');
  assert.equal(saved.query, query);
  assert.deepEqual(await store.recordQuery(query), { recorded: true });
  const listing = await store.listQueries();
  assert.equal(listing.max_saved, 64);
  assert.equal(listing.max_history, 20);
  assert.deepEqual(listing.saved.map((entry) => [entry.name, entry.query]), [['cities', query]]);
  assert.deepEqual(listing.history.map((entry) => entry.query), [query]);

  await assert.rejects(store.saveQuery('', query), { message: 'a saved query needs a name' });
  assert.deepEqual(await store.deleteQuery('absent'), { removed: false });
  assert.deepEqual(await store.deleteQuery('cities'), { removed: true });
  assert.deepEqual((await store.listQueries()).saved, []);
});

// Where a box's right edge lies, and the page's own width, as a person sees them.
const rightOf = (locator) => locator.evaluate((node) => node.getBoundingClientRect().right);

test('a 128-byte name without a space stays inside the header and the dialog, its state in view', async () => {
  const name = 'w'.repeat(128);
  const saved = await api('api/views/save', { name });
  assert.equal(saved.status, 200);
  const storage = saved.body.saved.storage;
  const { page, errors } = await openPage();
  assert.equal((await api('api/views/restore', { storage, name })).status, 200);
  const state = storage === 'session' ? 'session only' : 'saved';
  await until(page, (expected) => document.querySelector('[data-testid="saved-view-marker"]')?.textContent === expected, `${name} · ${state}`);

  // The name gives way to an ellipsis; the state after it, the dialog's button and the header's
  // last control stay inside the window, and the page does not grow sideways.
  const width = await page.evaluate(() => window.innerWidth);
  const stateRight = await page.getByTestId('saved-view-marker').evaluate((marker) => {
    const range = document.createRange();
    range.selectNodeContents(marker.lastChild);
    return range.getBoundingClientRect().right;
  });
  assert.ok(stateRight <= width, `the marker's state ends at ${stateRight} of ${width}`);
  assert.ok(await rightOf(page.locator('.trnv-session-details')) <= width);
  const button = page.getByTestId('saved-views-open');
  const lines = (locator) => locator.evaluate((node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
  });
  assert.equal(await lines(button), 1, 'the dialog button reads on one line');
  assert.equal(await lines(page.locator('.trnv-session-details > summary')), 1, 'Details reads on one line');
  assert.ok(await rightOf(button) <= width);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), width);
  const graphName = page.locator('.trnv-graph-identity strong');
  const nameFits = await graphName.evaluate((node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return range.getBoundingClientRect().width <= node.getBoundingClientRect().width;
  });
  assert.equal(nameFits, true, 'the graph name reads whole, without an ellipsis');
  await page.locator('.trnv-workspace-header').screenshot({ path: path.join(shots, 'trnv-saved-views-long-marker.png') });

  // In the dialog the name, and the question before deleting it, break inside the dialog.
  await openDialog(page);
  const row = page.locator(`[data-testid="view-row"][data-name="${name}"]`);
  await row.waitFor();
  const dialogRight = await rightOf(page.getByTestId('saved-views-dialog'));
  assert.ok(await rightOf(row.getByTestId('view-row-name')) <= dialogRight);
  await row.getByTestId('view-delete').click();
  assert.ok(await rightOf(row.getByTestId('view-delete-confirm')) <= dialogRight);
  await page.getByTestId('saved-views-dialog').screenshot({ path: path.join(shots, 'trnv-saved-views-long-name.png') });
  await row.getByTestId('view-delete-confirm').click();
  // Views saved by the other tests stay in the list.
  await until(page, (gone) => document.querySelector(`[data-testid="view-row"][data-name="${gone}"]`) === null, name);
  assert.deepEqual(errors, []);
});

test('a checkpoint of a query with a 300-letter word shows its provenance inside the dialog', async () => {
  const { page, errors } = await openPage();
  await acceptedTool(suite.agent, 'reset_view', {});
  const query = `MATCH (c:City) WHERE c.name <> '${'z'.repeat(300)}'\nRETURN c`;
  const shown = await acceptedTool(suite.agent, 'show_cypher', { query });
  assert.ok(shown.added.length > 0);
  await openDialog(page);
  const entry = page.getByTestId('history-entry').first();
  await until(page, () => document.querySelector('[data-testid="history-entry"] pre') !== null);
  await entry.locator('summary').click();
  const pre = entry.locator('pre');
  assert.equal(await pre.textContent(), query);
  // Nothing of it is hidden past the dialog's edge, and the dialog does not scroll sideways.
  assert.equal(await pre.evaluate((node) => node.scrollWidth <= node.clientWidth), true);
  const dialog = page.getByTestId('saved-views-dialog');
  assert.ok(await rightOf(pre) <= await rightOf(dialog));
  assert.equal(await dialog.evaluate((node) => node.scrollWidth <= node.clientWidth), true);
  await dialog.screenshot({ path: path.join(shots, 'trnv-saved-views-long-query.png') });
  assert.deepEqual(errors, []);
});
