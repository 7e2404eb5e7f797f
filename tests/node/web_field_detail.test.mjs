// The field detail reader in Debian chromium, reading the documents fixture graph's long values
// from the real server: text pages counted in UTF-8 bytes, the pager, the path bar, a list page,
// the copy, a late answer after reopening, and an answer of another session generation. The
// reader is mounted alone on a test page built from the client's sources whose /api/ requests
// reach the real server; a last flow opens it from the records lane of the embedded client.
// Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { serveHarnessPage } from './harness_page.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();

let server;
let harness;
let browser;
let context;
let page;
let generation;

before(async () => {
  server = await startServer(['--graph', 'documents']);
  generation = (await (await fetch(new URL('api/session', server.info.url))).json()).generation;
  harness = await serveHarnessPage('trnv-client-parts-', '../tests/node/client_parts_page/vite.config.mjs', server.info.url);
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.url });
  page = await context.newPage();
  await page.goto(harness.url);
  await page.waitForFunction(() => window.__fieldDetail !== undefined);
  await page.evaluate((value) => window.__fieldDetail.setGeneration(value), generation);
});

after(async () => {
  await browser?.close();
  harness?.close();
  if (server) assert.equal((await server.stop()).code, 0);
});

const byId = (id) => page.getByTestId(id);
const node = (id) => ({ generation, node_id: id });

// Opens the reader on a value with a click on the opener, or moves an open reader to it.
async function openOn(id, field, handle = node(id)) {
  const open = await byId('field-detail').evaluate((dialog) => dialog.open);
  await page.evaluate(([target, name]) => window.__fieldDetail.target(target, name), [handle, field]);
  if (!open) await page.locator('#opener').click();
}

async function noteReads(text) {
  const note = () => document.querySelector('[data-testid="field-detail-status"]')?.textContent;
  try {
    await page.waitForFunction((expected) => document.querySelector('[data-testid="field-detail-status"]')?.textContent === expected, text, {
      polling: 50,
      timeout: 20_000,
    });
  } catch (error) {
    assert.fail(`note "${await page.evaluate(note)}", not "${text}" (${error.message})`);
  }
}

async function closeReader() {
  await byId('field-detail-close').click();
  assert.equal(await byId('field-detail').isVisible(), false);
}

test('a long text reads page by page in UTF-8 bytes, and the root starts again', async () => {
  await openOn(0, 'body');
  await noteReads('Text bytes 0–32768 / 100000 · partial page');
  assert.equal(await page.locator('#field-detail-title').textContent(), 'body · source value');
  assert.equal(await page.getByRole('dialog', { name: 'body · source value' }).count(), 1);
  assert.ok((await byId('field-detail-content').textContent()).startsWith('line 00000 of the body\nline 00001'));
  assert.equal(await byId('field-detail-previous').isDisabled(), true);
  await byId('field-detail-next').click();
  await noteReads('Text bytes 32768–65536 / 100000 · partial page');
  assert.equal(await byId('field-detail-previous').isDisabled(), false);
  await byId('field-detail-next').click();
  await noteReads('Text bytes 65536–98304 / 100000 · partial page');
  await byId('field-detail-next').click();
  await noteReads('Text bytes 98304–100000 / 100000 · partial page');
  assert.equal(await byId('field-detail-next').isDisabled(), true);
  await byId('field-detail-previous').click();
  await noteReads('Text bytes 65536–98304 / 100000 · partial page');
  await byId('field-detail-path').getByRole('button', { name: 'body' }).click();
  await noteReads('Text bytes 0–32768 / 100000 · partial page');
  assert.equal(await byId('field-detail-previous').isDisabled(), true);
  await page.screenshot({ path: path.join(shots, 'trnv-field-detail-text.png') });
  await closeReader();
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'opener', 'focus returns to the opener');
});

test('a value of one page is complete; a multi-byte page ends at its byte count', async () => {
  await openOn(1, 'body');
  await noteReads('Text bytes 0–10000 / 10000 · complete value');
  assert.equal(await byId('field-detail-next').isDisabled(), true);
  await openOn(2, 'body');
  await noteReads('Text bytes 0–32766 / 36000 · partial page');
  assert.equal(Array.from(await byId('field-detail-content').textContent()).length, 10922);
  await byId('field-detail-next').click();
  await noteReads('Text bytes 32766–36000 / 36000 · partial page');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('[data-testid="field-detail"]').open);
});

test('a 10,000-byte text in pages of 4,096 bytes notes each range as partial', async () => {
  // The server pages text by 32 KiB, so smaller pages of its real answer are played here.
  await page.route('**/api/field-detail', async (route) => {
    const answer = await (await route.fetch()).json();
    const { offset, text, total_bytes: total } = answer.page;
    const end = Math.min(Number(total), offset + 4096);
    const played = { ...answer.page, text: text.slice(0, end - offset), next_offset: end < Number(total) ? end : null };
    await route.fulfill({ json: { ...answer, page: played } });
  });
  await openOn(1, 'body');
  await noteReads('Text bytes 0–4096 / 10000 · partial page');
  await byId('field-detail-next').click();
  await noteReads('Text bytes 4096–8192 / 10000 · partial page');
  await byId('field-detail-next').click();
  await noteReads('Text bytes 8192–10000 / 10000 · partial page');
  assert.equal(await byId('field-detail-next').isDisabled(), true);
  await page.unroute('**/api/field-detail');
  await closeReader();
});

test('a list pages its items, labelled by position, and copies the page shown', async () => {
  await openOn(0, 'tags');
  await noteReads('list items 0–100 / 250 · partial page');
  const entries = page.locator('.trnv-field-entry');
  assert.equal(await entries.count(), 100);
  assert.equal(await entries.first().textContent(), '0: tag0');
  await byId('field-detail-next').click();
  await noteReads('list items 100–200 / 250 · partial page');
  assert.equal(await entries.first().textContent(), '100: tag100');
  await page.screenshot({ path: path.join(shots, 'trnv-field-detail-list.png') });
  await byId('field-detail-copy').click();
  await noteReads('list items 100–200 / 250 · partial page · copied displayed text');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, Array.from({ length: 100 }, (_, i) => `${100 + i}: tag${100 + i}`).join('\n'));
  assert.equal(await byId('field-detail-copy').textContent(), 'Copy current page');
  await closeReader();
});

test('a value without a page shows its cell and says whether it is cut', async () => {
  await openOn(2, 'tags');
  await noteReads('Bounded source value');
  assert.equal(await byId('field-detail-content').textContent(), 'missing');
  assert.equal(await byId('field-detail-copy').textContent(), 'Copy displayed value');
  assert.equal(await byId('field-detail-previous').count(), 0);
  await closeReader();
});

test('an answer that arrives after reopening on another field is dropped', async () => {
  // The first read's real answer is held back until the reader shows the second field.
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  let heldOnce = false;
  // The handler returns at once, so that the second read's route is served meanwhile.
  await page.route('**/api/field-detail', (route) => {
    if (heldOnce) return route.continue();
    heldOnce = true;
    route.fetch().then((answer) => held.then(() => route.fulfill({ response: answer })));
    return undefined;
  });
  await openOn(0, 'body');
  await noteReads('Reading value…');
  await closeReader();
  await openOn(1, 'name');
  await noteReads('Text bytes 0–5 / 5 · complete value');
  assert.equal(await byId('field-detail-content').textContent(), 'Brief');
  const late = page.waitForResponse('**/api/field-detail');
  release();
  await late;
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  assert.equal(await byId('field-detail-status').textContent(), 'Text bytes 0–5 / 5 · complete value');
  assert.equal(await byId('field-detail-content').textContent(), 'Brief');
  await page.unroute('**/api/field-detail');
  await closeReader();
});

test('an answer of another session generation reads as an expired handle', async () => {
  await page.evaluate(() => window.__fieldDetail.setGeneration('replaced-session'));
  await openOn(0, 'name');
  await noteReads('This source handle has expired. Select the record again.');
  assert.equal(await byId('field-detail-content').textContent(), '');
  await page.evaluate((value) => window.__fieldDetail.setGeneration(value), generation);
  await closeReader();
  await openOn(0, 'name');
  await noteReads('Text bytes 0–5 / 5 · complete value');
  assert.equal(await byId('field-detail-content').textContent(), 'Atlas');
  await openOn(0, 'name', { generation: 'older-session', node_id: 0 });
  await page.waitForFunction(
    () => document.querySelector('[data-testid="field-detail-status"]')?.textContent.startsWith('Value read refused (400): '),
    null,
    { polling: 50 },
  );
  await closeReader();
});

test("the records lane of the embedded client opens the reader on a cell's value", async () => {
  const response = await fetch(new URL('api/browse-type', server.info.url), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ node_type: 'Document' }),
  });
  assert.equal(response.status, 200);
  const client = await context.newPage();
  const errors = [];
  client.on('pageerror', (error) => errors.push(error.message));
  await client.goto(server.info.url);
  await client.waitForFunction(() => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined, null, {
    polling: 50,
  });
  await client.getByTestId('destination-data').click();
  await client.getByTestId('records-field').fill('body');
  await client.getByTestId('records-field').press('Enter');
  const inspect = client.getByRole('button', { name: 'Inspect value' });
  await inspect.first().waitFor();
  await inspect.first().click();
  const note = client.getByTestId('field-detail-status');
  await note.filter({ hasText: /^Text bytes 0–32768 \/ 100000 · partial page$/ }).waitFor();
  assert.equal(await client.locator('#field-detail-title').textContent(), 'body · source value');
  assert.ok((await client.getByTestId('field-detail-content').textContent()).startsWith('line 00000 of the body'));
  await client.getByTestId('field-detail-next').click();
  await note.filter({ hasText: /^Text bytes 32768–65536 \/ 100000 · partial page$/ }).waitFor();
  await client.screenshot({ path: path.join(shots, 'trnv-field-detail-records.png') });
  await client.keyboard.press('Escape');
  await client.waitForFunction(() => !document.querySelector('[data-testid="field-detail"]').open, null, { polling: 50 });
  assert.equal(await client.evaluate(() => document.activeElement?.textContent), 'Inspect value', 'focus returns to the cell');
  assert.deepEqual(errors, []);
  await client.close();
});
