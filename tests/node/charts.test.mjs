// The chart panel of the query results in Debian's chromium. The tables are real answers of the
// real server (the wide fixture graph, asked over the page's own WebSocket from the embedded
// client's origin); the panel is mounted alone on a test page built from the client's sources,
// as the results card will mount it. Screenshots are written to $TARNEL_SHOT_DIR (default: the
// temp folder).
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { serveHarnessPage } from './harness_page.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();

const queries = {
  truncated: 'MATCH (n:Part) RETURN n.rank AS rank, n.name AS name',
  bars: "UNWIND [['a','prod',1],['a','test',2],['b','prod',3],['b','test',4]] AS r RETURN r[0] AS category, r[2] AS value, r[1] AS env",
  line: 'MATCH (n:Item) WHERE n.rank < 23 RETURN n.rank AS rank, n.rank * 3 AS value',
};
const params = { note: '</metadata><script>', limit: 23 };

let server;
let harness;
let browser;
let page;
const tables = {};

// One QUERY_TABLE answer of the server, asked on a socket of the embedded client's origin.
function askTable(query) {
  return new Promise((resolve, reject) => {
    const url = new URL('ws', location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    const parts = [];
    socket.onopen = () => socket.send(JSON.stringify({ type: 'cypher', request_id: 'chart-table', query }));
    socket.onerror = () => reject(new Error('socket failed'));
    socket.onmessage = (event) => {
      const words = new Uint32Array(event.data, 0, 6);
      const payload = new Uint8Array(event.data, 24, words[4]);
      if (words[1] === 5) reject(new Error(new TextDecoder().decode(payload)));
      if (words[1] !== 6) return;
      parts.push(payload);
      if ((words[3] & 1) === 0) return;
      socket.close();
      resolve(JSON.parse(new TextDecoder().decode(new Uint8Array(parts.flatMap((part) => [...part])))));
    };
  });
}

before(async () => {
  server = await startServer(['--graph', 'wide']);
  harness = await serveHarnessPage('trnv-charts-', '../tests/node/charts_page/vite.config.mjs');
  browser = await launchBrowser();
  const client = await browser.newPage();
  await client.goto(server.info.url);
  for (const [name, query] of Object.entries(queries)) tables[name] = await client.evaluate(askTable, query);
  await client.close();
  page = await browser.newPage({ viewport: { width: 1100, height: 900 }, acceptDownloads: true });
  await page.goto(harness.url);
  await page.waitForFunction(() => window.__charts !== undefined);
});

after(async () => {
  await browser?.close();
  harness?.close();
  await server?.stop();
});

const byId = (id) => page.locator(`[data-testid="${id}"]`);
const setResult = (name, withProvenance = true) =>
  page.evaluate(([table, query, values]) => window.__charts.setResult(table, query, values), [tables[name], withProvenance ? queries[name] : null, params]);

async function shoot(name) {
  const file = path.join(shots, `trnv-charts-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

async function download(testId) {
  const [saved] = await Promise.all([page.waitForEvent('download'), byId(testId).click()]);
  return { name: saved.suggestedFilename(), bytes: readFileSync(await saved.path()) };
}

test('the server cut the wide table short and answered the others whole', () => {
  assert.deepEqual(tables.truncated.bound, { returned: 5000, total: 6000, truncated: true });
  assert.deepEqual(tables.bars.bound, { returned: 4, total: 4, truncated: false });
  assert.deepEqual(tables.line.bound, { returned: 23, total: 23, truncated: false });
});

test('a truncated result is refused in the warning style and offers no suggestion', async () => {
  await setResult('truncated');
  const status = byId('chart-status');
  assert.equal(await status.textContent(), 'Visualization refused: this result contains 5000 of 6000 rows. Narrow or aggregate the query.');
  assert.match(await status.getAttribute('class'), /\btrnv-warn\b/);
  assert.equal(await byId('chart-tab-chart').isDisabled(), true);
  await byId('chart-visualize').click();
  assert.equal(
    await byId('chart-suggestions').textContent(),
    'No automatic chart suggestion fits this result. Choose a mapping, or return complete date/category and numeric values.',
  );
  await byId('chart-build').click();
  assert.equal(await status.textContent(), 'Query returned 5000 of 6000 rows; narrow or aggregate it before charting.');
  assert.match(await status.getAttribute('class'), /\btrnv-error\b/);
  assert.equal(await page.evaluate(() => window.__charts.showingChart()), false);
  await shoot('truncated');
});

test('two bar series side by side; downloads named from the title, SVG and PNG checked in the page', async () => {
  await setResult('bars', false);
  assert.equal(await byId('chart-source-text').textContent(), 'Source query unavailable: this result was not requested by this browser tab.\nChart settings live only until another query result replaces them.');
  assert.equal(await byId('chart-status').textContent(), '4 complete source rows profiled. Chart settings live only until another result replaces this one.');
  await byId('chart-visualize').click();
  await byId('chart-kind').selectOption('bar');
  await byId('chart-x').selectOption('category');
  await byId('chart-y').selectOption('value');
  await byId('chart-series').selectOption('env');
  await byId('chart-build').click();
  assert.equal(await byId('chart-status').textContent(), '4 plotted points; 0 missing y values; 0 calendar gaps inserted.');
  assert.equal(await byId('chart-visualize').textContent(), 'Edit chart');
  assert.equal(await page.evaluate(() => window.__charts.showingChart()), true);
  const bars = await page.$$eval('[data-testid="chart-picture"] rect.bar', (rects) => rects.map((r) => Number(r.getAttribute('width'))));
  const band = (960 - 142) / 2;
  assert.deepEqual(bars.map((w) => w.toFixed(2)), Array(4).fill((band * 0.4).toFixed(2)));
  assert.equal(await byId('chart-picture').locator('title#chart-title').textContent(), 'Bar chart');
  await shoot('bars');

  const svg = await download('chart-download-svg');
  assert.equal(svg.name, 'query-chart.svg');
  const parsed = await page.evaluate((text) => {
    const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    return {
      error: doc.getElementsByTagName('parsererror').length,
      role: doc.documentElement.getAttribute('role'),
      metadata: doc.querySelector('metadata')?.textContent ?? '',
      background: doc.querySelector('rect.chart-background')?.getAttribute('fill'),
    };
  }, svg.bytes.toString('utf8'));
  assert.deepEqual([parsed.error, parsed.role, parsed.background], [0, 'img', '#ffffff']);
  const provenance = JSON.parse(parsed.metadata);
  assert.equal(provenance.source, 'Source query unavailable (external result)');
  assert.deepEqual(provenance.result, { tableStamp: tables.bars.stamp, resultRowsReturned: 4, resultRowsTotal: 4, resultTruncated: false });

  await byId('chart-visualize').click();
  await byId('chart-title').fill('Prod / Test: 2024');
  await byId('chart-build').click();
  const png = await download('chart-download-png');
  assert.equal(png.name, 'prod-test-2024.png');
  assert.deepEqual([...png.bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const decoded = await page.evaluate((bytes) => window.__charts.decodeBytes(bytes), [...png.bytes]);
  assert.deepEqual(decoded, { width: 960, height: 600, type: 'image/png' });
  writeFileSync(path.join(shots, 'trnv-charts-download.png'), png.bytes);
});

test('hiding a series moves the other into its place and keeps its colour', async () => {
  const fills = () => page.$$eval('[data-testid="chart-picture"] rect.bar', (rects) => rects.map((r) => [r.getAttribute('fill'), r.getAttribute('x')]));
  const before = await fills();
  await byId('chart-series-toggle-0').uncheck();
  const afterHiding = await fills();
  assert.equal(afterHiding.length, 2);
  assert.deepEqual(afterHiding.map(([fill]) => fill), [before[2][0], before[3][0]]);
  assert.deepEqual(afterHiding.map(([, x]) => x), [before[0][1], before[1][1]]);
  await shoot('bars-hidden');
});

test('23 points: plotted values, paging, hiding, provenance with "<" escaped, table view', async () => {
  await setResult('line');
  assert.equal(
    await byId('chart-source-text').textContent(),
    [queries.line, '', `parameters: ${JSON.stringify(params, null, 2)}`, 'request: chart-test-1', 'requested: 2026-01-02T03:04:05.000Z',
      'Chart settings live only until another query result replaces them.'].join('\n'),
  );
  await byId('chart-visualize').click();
  assert.equal(await byId('chart-suggestions').locator('p').textContent(), '2 compatible visualizations suggested:');
  assert.equal(await byId('chart-suggestion-0').textContent(), 'line: Distinct numeric x values and a numeric value support an ordered line.');
  await byId('chart-suggestion-1').click();
  assert.equal(await byId('chart-kind').inputValue(), 'scatter');
  await byId('chart-suggestion-0').click();
  assert.equal(await byId('chart-kind').inputValue(), 'line');
  await byId('chart-build').click();
  assert.equal(await byId('chart-values-summary').textContent(), 'Inspect plotted values · 23 visible');
  await byId('chart-values-summary').click();
  assert.equal(await byId('chart-values-range').textContent(), '1–23 of 23');
  assert.equal(await byId('chart-values-previous').isDisabled(), true);
  assert.equal(await byId('chart-values-next').isDisabled(), true);
  assert.deepEqual(await byId('chart-values-table').locator('tr').nth(5).locator('td').allTextContents(), ['Series', '4', '12', 'row 5']);
  assert.equal(await page.locator('[data-testid="chart-picture"] path.series-line').count(), 1);
  await shoot('line-values');

  const svg = await download('chart-download-svg');
  const text = svg.bytes.toString('utf8');
  const metadata = /<metadata>(.*)<\/metadata>/s.exec(text)[1];
  assert.ok(metadata.includes('\\u003c/metadata&gt;\\u003cscript&gt;'), 'the metadata writes "<" as \\u003c');
  assert.doesNotMatch(metadata, /<|&lt;/);
  const record = await page.evaluate((t) => JSON.parse(new DOMParser().parseFromString(t, 'image/svg+xml').querySelector('metadata').textContent), text);
  assert.equal(record.query, queries.line);
  assert.deepEqual(record.params, params);
  assert.equal(record.source, 'request chart-test-1');
  assert.match(text, /Source query: MATCH \(n:Item\) WHERE n\.rank &lt; 23/);

  await byId('chart-series-toggle-0').uncheck();
  assert.equal(await byId('chart-values-summary').textContent(), 'Inspect plotted values · 0 visible');
  assert.equal(await byId('chart-values-range').textContent(), '0–0 of 0');
  assert.equal(await page.locator('[data-testid="chart-picture"] path.series-line').count(), 0);
  await byId('chart-series-toggle-0').check();

  const changes = await page.evaluate(() => window.__charts.viewChanges());
  await byId('chart-tab-table').click();
  assert.equal(await page.evaluate(() => window.__charts.showingChart()), false);
  assert.equal(await byId('chart-picture').isVisible(), false);
  assert.equal(await byId('chart-tab-table').getAttribute('aria-selected'), 'true');
  await byId('chart-tab-chart').click();
  assert.equal(await byId('chart-picture').isVisible(), true);
  assert.equal(await page.evaluate(() => window.__charts.viewChanges()), changes + 2);
});

test('a refused mapping keeps the previous chart; clearing hides the panel', async () => {
  await byId('chart-visualize').click();
  await byId('chart-monthly').check();
  await byId('chart-build').click();
  assert.equal(await byId('chart-status').textContent(), 'Monthly conversion requires strict calendar dates on the x axis.');
  assert.equal(await page.locator('[data-testid="chart-picture"] path.series-line').count(), 1);
  await shoot('refused');
  await page.evaluate(() => window.__charts.clear());
  assert.equal(await page.evaluate(() => window.__charts.hidden()), true);
  assert.equal(await page.evaluate(() => window.__charts.showingChart()), false);
  await setResult('line');
  assert.equal(await byId('chart-monthly').isChecked(), false);
  assert.equal(await byId('chart-tab-chart').isDisabled(), true);
  assert.equal(await byId('chart-picture').isVisible(), false);
});
