// The Explore destination of the served page in Debian chromium against the real server (the flow
// fixture graph), judged by what is on screen: the legend describes the colour and size fields the
// canvas is drawn with, in step with each shared update, and the canvas takes the room a closed
// inspector leaves. Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { screenshotPixel } from './browser.mjs';
import { clickLabel, openDeterministicPage, servedForFile, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();

const served = servedForFile(['--graph', 'flow']);

const openPage = (viewport) => openDeterministicPage(served, viewport);

// Each labelled point: its chip's text and where the renderer draws it on the page; `free` when
// nothing but the canvas is on top of its centre.
const points = (page) =>
  page.evaluate(() => {
    const graph = window.__trnvBench.graph;
    const positions = graph.getPointPositions();
    const canvas = document.querySelector('.trnv-canvas canvas');
    const origin = canvas.getBoundingClientRect();
    return [...document.querySelectorAll('[data-testid="labels"] .trnv-label')].map((chip) => {
      const slot = Number(chip.dataset.slot);
      const [x, y] = graph.spaceToScreenPosition([positions[2 * slot], positions[2 * slot + 1]]);
      const at = { x: origin.left + x, y: origin.top + y };
      return { slot, text: chip.querySelector('.trnv-label-name')?.textContent ?? '', ...at, free: document.elementFromPoint(at.x, at.y) === canvas };
    });
  });

// The legend as it reads: group titles, rows with their swatch colours, notes.
const legend = (page) =>
  page.locator('.trnv-legend-body').evaluate((body) =>
    [...body.querySelectorAll('.trnv-legend-group')].map((group) => ({
      title: group.querySelector('.trnv-legend-title').textContent,
      rows: [...group.querySelectorAll('.trnv-legend-row')].map((row) => ({
        label: row.querySelector('.trnv-legend-label').textContent,
        color: row.firstElementChild.style.background,
      })),
      note: group.querySelector('.trnv-legend-note')?.textContent ?? null,
    })),
  );

// Chooses the option of an appearance picker whose text starts with `prefix` ('' for the first).
async function pick(page, id, prefix) {
  const value = await page.getByTestId(id).evaluate((select, start) => [...select.options].find((o) => (start === '' ? o.value === '' : o.text.startsWith(start)))?.value, prefix);
  assert.notEqual(value, undefined, `${id} offers ${prefix}`);
  const before = await page.evaluate(() => document.querySelector('.trnv-root').dataset.sharedRevision);
  await page.getByTestId(id).selectOption(value);
  await until(page, (seen) => document.querySelector('.trnv-root').dataset.sharedRevision !== seen, before);
}

const rgba = (text) => text.match(/[\d.]+/g).map(Number);

test('the legend describes the chosen colour and size fields, and the structure again once they are dropped', async () => {
  const { page, context, errors } = await openPage({ width: 1400, height: 900 });
  await clickLabel(page, 'Person');
  await page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
  await page.getByTestId('expand-WORKS_AT-out').click();
  await until(page, () => Number(document.querySelector('[data-testid="count-loaded"]')?.textContent) > 0);

  await page.getByTestId('drawer-appearance').click();
  await pick(page, 'color-by', 'name');
  await pick(page, 'size-by', 'rank');
  await page.getByTestId('drawer-close').click();
  await until(page, () => /^colour — /.test(document.querySelector('.trnv-legend-title')?.textContent ?? '') && document.querySelector('.trnv-legend-body')?.hidden === false);
  await page.waitForTimeout(300);
  const png = await page.screenshot({ path: path.join(shots, 'trnv-explore-legend-fields.png') });

  // What the expansion loaded, asked of the source: the people who work at a company, and those
  // companies. Each name is its own category, listed in byte order up to eight.
  const loaded = await page.evaluate(() =>
    fetch('api/cypher', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ query: 'MATCH (p:Person)-[:WORKS_AT]->(c:Company) RETURN p.name AS pn, p.rank AS pr, c.name AS cn, c.rank AS cr', params: {}, limit: null, as_graph: false }),
    }).then((r) => r.json()),
  );
  const [pn, pr, cn, cr] = loaded.data;
  const loadedNames = [...new Set([...pn, ...cn])].sort();
  const ranks = [...pr, ...cr].map(Number);
  const groups = await legend(page);
  assert.deepEqual(groups.map((g) => g.title), ['colour — name', 'size', 'links']);
  const [colour, size] = groups;
  const expected = loadedNames.slice(0, 8).map((name) => `${name} · 1`);
  if (loadedNames.length > 8) expected.push(`other · ${loadedNames.length - 8} categories`);
  assert.deepEqual(colour.rows.map((r) => r.label), expected);
  assert.ok(!colour.rows.some((r) => r.label.endsWith('(instance)')), 'no structural row is left');
  assert.equal(colour.note, 'Domain: loaded instances. Visual filters keep these colors stable.');
  const range = `${Math.min(...ranks)} to ${Math.max(...ranks)}`;
  assert.equal(size.note, `node size is rank · Domain: loaded instances · ${range} · 4–22 radius; missing/non-numeric values use the minimum`);
  assert.equal(await page.getByTestId('legend-toggle').textContent(), `legend (${expected.length + 1}) ▾`);

  // A point is drawn in the colour its legend row shows.
  const drawn = (await points(page)).filter((p) => p.free);
  let compared = 0;
  for (const row of colour.rows) {
    const point = drawn.find((p) => row.label === `${p.text} · 1`);
    if (!point) continue;
    const [r, g, b] = await screenshotPixel(page, png, point.x, point.y);
    const [er, eg, eb] = rgba(row.color);
    assert.ok(Math.abs(r - er) < 30 && Math.abs(g - eg) < 30 && Math.abs(b - eb) < 30, `${point.text} is drawn ${[r, g, b]}, its legend row shows ${row.color}`);
    compared += 1;
  }
  assert.ok(compared >= 2, `points compared with their rows: ${compared}`);

  // Both fields dropped: the legend explains the structural encoding again.
  await page.getByTestId('drawer-appearance').click();
  await pick(page, 'color-by', '');
  await pick(page, 'size-by', '');
  await page.getByTestId('drawer-close').click();
  await until(page, () => document.querySelector('.trnv-legend-title')?.textContent === 'colour — structural');
  await page.screenshot({ path: path.join(shots, 'trnv-explore-legend-structural.png') });
  const structural = await legend(page);
  assert.deepEqual(structural[0].rows.slice(3).map((r) => r.label), ['Company (instance)', 'Person (instance)']);
  assert.equal(structural[1].note, 'a type circle grows with its member count (log); an instance node is fixed');
  assert.deepEqual(errors, []);
  await context.close();
});

for (const viewport of [{ width: 1600, height: 1000 }, { width: 2000, height: 1250 }]) {
  test(`at ${viewport.width}×${viewport.height} the canvas takes the room of a closed inspector`, async () => {
    const { page, context, errors } = await openPage(viewport);
    const layout = () =>
      page.evaluate(() => {
        const rect = (selector) => {
          const element = document.querySelector(selector);
          const r = element.getBoundingClientRect();
          return { left: r.left, right: r.right, width: r.width, visible: element.getClientRects().length > 0 };
        };
        const canvas = document.querySelector('.trnv-canvas canvas');
        return {
          canvas: rect('.trnv-canvas canvas'),
          drawingWidth: canvas.width / devicePixelRatio,
          navigation: rect('.trnv-graph-navigation'),
          inspect: rect('[data-testid="inspector-open"]'),
          inspector: rect('[data-testid="inspector"]'),
        };
      });
    const fitted = async () => {
      await page.getByTestId('fit-visible').click();
      await page.waitForTimeout(400);
      const all = await points(page);
      const xs = all.map((p) => p.x);
      return { middle: (Math.min(...xs) + Math.max(...xs)) / 2, all };
    };

    const closed = await layout();
    assert.equal(closed.inspector.visible, false);
    const { middle, all } = await fitted();
    const png = await page.screenshot({ path: path.join(shots, `trnv-explore-inspector-closed-${viewport.width}.png`) });
    assert.equal(closed.canvas.left, 0);
    assert.equal(closed.canvas.right, viewport.width, 'the canvas reaches the right edge');
    await until(page, (width) => Math.abs(document.querySelector('.trnv-canvas canvas').width / devicePixelRatio - width) < 2, viewport.width);
    assert.equal(closed.navigation.right, viewport.width, 'the graph navigation spans the canvas');
    assert.ok(closed.inspect.right > viewport.width - 20, `"Inspect" sits at the right edge: ${closed.inspect.right}`);
    assert.ok(Math.abs(middle - viewport.width / 2) < viewport.width * 0.04, `the fitted graph is centred on the page: ${middle}`);
    // The renderer draws where it says: the rightmost type circle is on screen in its colour.
    const rightmost = all.filter((p) => p.free).reduce((a, b) => (b.x > a.x ? b : a));
    const [r, g, b] = await screenshotPixel(page, png, rightmost.x, rightmost.y);
    assert.ok(b > 150 && b - r > 40, `${rightmost.text} is drawn at ${Math.round(rightmost.x)}: ${[r, g, b]}`);

    // Opened, the inspector takes its column beside the canvas; closed, it gives it back.
    await page.getByTestId('inspector-open').click();
    const open = await layout();
    await page.screenshot({ path: path.join(shots, `trnv-explore-inspector-open-${viewport.width}.png`) });
    assert.equal(open.inspector.visible, true);
    assert.equal(open.inspector.right, viewport.width);
    assert.ok(Math.abs(open.canvas.right - open.inspector.left) <= 1, `the canvas ends where the inspector begins: ${open.canvas.right} / ${open.inspector.left}`);
    // Each chip stays under its point as the canvas narrows and widens again.
    const chipsOnPoints = async (when) => {
      await page.waitForTimeout(400);
      const placed = await page.evaluate(() => {
        const graph = window.__trnvBench.graph;
        const positions = graph.getPointPositions();
        const origin = document.querySelector('.trnv-canvas canvas').getBoundingClientRect();
        return [...document.querySelectorAll('[data-testid="labels"] .trnv-label')].map((chip) => {
          const slot = Number(chip.dataset.slot);
          const [x] = graph.spaceToScreenPosition([positions[2 * slot], positions[2 * slot + 1]]);
          const box = chip.getBoundingClientRect();
          return { text: chip.textContent, chip: box.left + box.width / 2, point: origin.left + x };
        });
      });
      assert.ok(placed.length > 0);
      for (const { text, chip, point } of placed) assert.ok(Math.abs(chip - point) < 3, `${when}: ${text} chip at ${chip}, point at ${point}`);
    };
    await chipsOnPoints('inspector open');
    await page.getByTestId('inspector-close').click();
    const again = await layout();
    assert.equal(again.canvas.right, viewport.width);
    await chipsOnPoints('inspector closed again');
    await page.screenshot({ path: path.join(shots, `trnv-explore-inspector-closed-again-${viewport.width}.png`) });
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a query answer cut by its row limit says so in rows on the page', async () => {
  const { page, context, errors } = await openPage({ width: 1400, height: 900 });
  const answer = await fetch(`${served.server.info.url}api/cypher`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query: 'MATCH (p:Person)-[r:WORKS_AT]->(c:Company) RETURN p, r, c', params: {}, limit: 2, as_graph: true }),
  });
  assert.equal(answer.status, 200);
  const banner = page.getByTestId('truncation-banner');
  await banner.waitFor();
  // Five people work somewhere; two rows of them were drawn.
  assert.equal(await banner.textContent(), 'showing 2 of 5 rows');
  assert.ok(await banner.isVisible());
  const box = await banner.boundingBox();
  assert.ok(box.width > 0 && box.height > 0 && box.y < 900);
  await page.screenshot({ path: path.join(shots, 'trnv-explore-cut-query.png') });
  assert.deepEqual(errors, []);
  await context.close();
});
