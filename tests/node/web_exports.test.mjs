// The export card and the scoped export dialog of the embedded client in Debian chromium against
// the real server (the small fixture graph) with an MCP agent attached: the quick-export links
// with nothing loaded and after the agent loads the people, a GraphML file read back by networkx,
// a graph preview and its download under the server's file name, a PNG preview shown in the
// dialog, and the offer retired by a settings change and by the agent's change of the shared
// view. Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { acceptedTool, startExplorer, stopExplorer, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
const downloads = mkdtempSync(path.join(os.tmpdir(), 'trnv-exports-'));
const EDGE_NOTE =
  'the file carries every edge between the exported nodes — which can be more than the canvas drew, because a link the byte budget refused is still an edge in the graph';

const suite = {};
let page;

before(async () => {
  await startExplorer(suite, 'small', 'exports-agent');
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 860 }, acceptDownloads: true });
  page = await context.newPage();
  await page.goto(suite.server.info.url);
  await until(page, () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
});

after(() => stopExplorer(suite));

const byId = (id) => page.getByTestId(id);
const revision = () => page.evaluate(() => document.querySelector('.trnv-root').dataset.sharedRevision);
const links = () => page.locator('.trnv-export-link');

async function statusReads(pattern) {
  await until(page, (source) => new RegExp(source).test(document.querySelector('[data-testid="scoped-export-status"]').textContent), pattern.source);
  return byId('scoped-export-status').textContent();
}

// The nodes and edges networkx reads from a GraphML file.
function readGraphml(file) {
  const script = 'import networkx as nx, sys, json\ng = nx.read_graphml(sys.argv[1])\nprint(json.dumps([g.number_of_nodes(), g.number_of_edges()]))';
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
}

test('with nothing loaded the quick-export links carry no URL and say how to load something', async () => {
  const toggle = byId('export-toggle');
  assert.equal(await toggle.textContent(), 'export ▸');
  assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
  assert.equal(await byId('export-body').isVisible(), false);
  await toggle.click();
  assert.equal(await toggle.textContent(), 'export ▾');
  assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
  assert.deepEqual(await links().allTextContents(), [
    'GraphML Gephi, yEd, Cytoscape', "GEXF Gephi's own", 'CSV nodes id, type, title', 'CSV edges source, target, type', "JSON D3's nodes and links",
  ]);
  for (const link of await links().all()) {
    assert.equal(await link.getAttribute('href'), null);
    assert.equal(await link.getAttribute('aria-disabled'), 'true');
  }
  assert.equal(await byId('export-note').textContent(), 'nothing to export yet — expand a type, or run a query with "show in graph"');
});

test('after the agent loads the people the links export them, read back by networkx', async () => {
  await acceptedTool(suite.agent, 'browse_type', { node_type: 'Person' });
  await until(page, () => window.__trnv.exportNodes === 5);
  await until(page, () => document.querySelector('[data-testid="export-note"]').textContent.startsWith('5 nodes; '));
  assert.equal(await byId('export-note').textContent(), `5 nodes; ${EDGE_NOTE}`);
  assert.equal(await byId('export-graphml').getAttribute('href'), new URL('api/export?format=graphml&source=live-view', suite.server.info.url).href);
  assert.equal(await byId('export-graphml').getAttribute('aria-disabled'), 'false');
  const [download] = await Promise.all([page.waitForEvent('download'), byId('export-graphml').click()]);
  const file = path.join(downloads, download.suggestedFilename());
  await download.saveAs(file);
  assert.match(download.suggestedFilename(), /\.graphml$/);
  assert.deepEqual(readGraphml(file), [5, 1]);
  await page.screenshot({ path: path.join(shots, 'trnv-exports-card.png') });
});

test('a graph preview is offered and downloaded under the server file name', async () => {
  const opener = byId('workspace-export');
  await opener.click();
  const dialog = page.getByRole('dialog', { name: 'Export a captured view' });
  await dialog.waitFor();
  // The dialog opens on the scope picker; its focus ring stays clear of the label under it.
  const ring = await page.evaluate(() => {
    const control = document.activeElement;
    const style = getComputedStyle(control);
    const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
    const next = control.closest('.trnv-field').nextElementSibling.querySelector('.trnv-field-label');
    return { id: control.dataset.testid, visible: control.matches(':focus-visible'), bottom: control.getBoundingClientRect().bottom + reach, label: next.getBoundingClientRect().top };
  });
  assert.equal(ring.id, 'scoped-export-scope');
  assert.equal(ring.visible, true);
  assert.ok(ring.bottom <= ring.label, `the focus ring ends at ${ring.bottom} px, the Format label starts at ${ring.label} px`);
  await page.screenshot({ path: path.join(shots, 'trnv-exports-dialog.png') });
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
  assert.equal(await byId('scoped-export-image-settings').isVisible(), false);
  await byId('scoped-export-format').selectOption('graphml');
  await byId('scoped-export-preview').click();
  const status = await statusReads(/^Graph export/);
  assert.ok(status.startsWith(`Graph export · visible · 5 nodes · 0 relations · revision ${await revision()}. `), status);
  assert.equal(await byId('scoped-export-download').isDisabled(), false);
  const [download, answer] = await Promise.all([
    page.waitForEvent('download'),
    page.waitForResponse('**/api/export/download'),
    byId('scoped-export-download').click(),
  ]);
  const disposition = answer.headers()['content-disposition'];
  assert.ok(disposition, 'the server names the file');
  const named = /filename="([^"]*)"/.exec(disposition)[1];
  assert.equal(download.suggestedFilename(), named);
  const file = path.join(downloads, `scoped-${named}`);
  await download.saveAs(file);
  // The visible scope carries the relations the view retained: browsing a type retains none.
  assert.deepEqual(readGraphml(file), [5, 0]);
  await statusReads(/^Downloaded /);
  assert.equal(await byId('scoped-export-status').textContent(), `Downloaded 5 nodes and 0 relations from revision ${await revision()}.`);
  assert.equal(await byId('scoped-export-download').isDisabled(), false, 'the same offer may be downloaded again');
});

test('a PNG preview shows as a data URL; a new width retires it', async () => {
  await byId('scoped-export-format').selectOption('png');
  assert.equal(await byId('scoped-export-status').textContent(), 'Settings changed. Preview again before downloading.');
  assert.equal(await byId('scoped-export-image-settings').isVisible(), true);
  await byId('scoped-export-width').fill('800');
  await byId('scoped-export-height').fill('500');
  await byId('scoped-export-preview').click();
  const status = await statusReads(/^Deterministic server image/);
  assert.ok(status.startsWith(`Deterministic server image · visible · 5 nodes · 0 relations · revision ${await revision()} · 800 × 500 pixels. `), status);
  // The server reports no count of drawn names for this preview, so the sentence claims none.
  assert.match(status, / Layout: [a-z-]+\. \d+ nodes folded\. /);
  assert.doesNotMatch(status, /names shown/);
  const image = byId('scoped-export-image');
  await image.waitFor();
  assert.match(await image.getAttribute('src'), /^data:image\/png;base64,iVBOR/);
  assert.equal(await image.getAttribute('alt'), 'Deterministic preview of the captured instance scope');
  await until(page, () => document.querySelector('[data-testid="scoped-export-image"]').naturalWidth === 800);
  await page.screenshot({ path: path.join(shots, 'trnv-exports-scoped-png.png') });
  await byId('scoped-export-width').fill('900');
  await byId('scoped-export-width').dispatchEvent('change');
  assert.equal(await byId('scoped-export-status').textContent(), 'Settings changed. Preview again before downloading.');
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
  assert.equal(await image.count(), 0, 'the picture leaves the dialog');
});

test('a size outside its range is reported by the browser and nothing is sent', async () => {
  let sent = 0;
  const count = (request) => {
    if (request.url().includes('/api/render/preview')) sent += 1;
  };
  page.on('request', count);
  await byId('scoped-export-width').fill('100');
  await byId('scoped-export-preview').click();
  assert.equal(await byId('scoped-export-width').evaluate((input) => input.validity.rangeUnderflow), true);
  assert.equal(await byId('scoped-export-status').textContent(), 'Settings changed. Preview again before downloading.');
  page.off('request', count);
  assert.equal(sent, 0);
  await byId('scoped-export-width').fill('900');
});

test("the agent's change of the shared view retires the offer", async () => {
  await byId('scoped-export-format').selectOption('json');
  await byId('scoped-export-scope').selectOption('loaded-induced');
  await byId('scoped-export-preview').click();
  await statusReads(/^Graph export · loaded-induced · 5 nodes/);
  const before = await revision();
  await acceptedTool(suite.agent, 'browse_type', { node_type: 'City' });
  await until(page, (held) => document.querySelector('.trnv-root').dataset.sharedRevision !== held, before);
  await statusReads(/^The shared view changed/);
  assert.equal(await byId('scoped-export-status').textContent(), 'The shared view changed. Preview again before downloading.');
  assert.equal(await byId('scoped-export-download').isDisabled(), true);
  await page.screenshot({ path: path.join(shots, 'trnv-exports-retired.png') });
  await byId('scoped-export-close').click();
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'workspace-export');
});
