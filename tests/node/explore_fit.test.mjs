// "Fit visible" on the served page in Debian chromium against the real server (the flow fixture
// graph, its four types on the canvas), judged by what is on screen: every circle and the label
// chip under it is drawn whole, clear of the bars laid over the canvas, at several window shapes. Screenshots are written to
// $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { screenshotPixel } from './browser.mjs';
import { clickLabel, openDeterministicPage, servedForFile, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();

const served = servedForFile(['--graph', 'flow']);

const openPage = (viewport) => openDeterministicPage(served, viewport);

// Every drawn circle on the page after "Fit visible": its centre and drawn radius in page pixels.
const circles = (page) =>
  page.evaluate(() => {
    const graph = window.__trnvBench.graph;
    const positions = graph.getPointPositions();
    const origin = document.querySelector('.trnv-canvas canvas').getBoundingClientRect();
    const out = [];
    for (let slot = 0; 2 * slot < positions.length; slot += 1) {
      if (!Number.isFinite(positions[2 * slot])) continue;
      const [x, y] = graph.spaceToScreenPosition([positions[2 * slot], positions[2 * slot + 1]]);
      // The renderer's point size is a diameter: its screen form is twice the drawn radius.
      const r = graph.spaceToScreenRadius(graph.getPointRadiusByIndex(slot)) / 2;
      out.push({ slot, x: origin.left + x, y: origin.top + y, r });
    }
    return out;
  });

// Every label chip on the page: its name and box.
const chips = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.trnv-label')].map((chip) => ({ name: chip.textContent, ...chip.getBoundingClientRect().toJSON() })));

const viewports = [
  { width: 1600, height: 1000 },
  { width: 2000, height: 800 },
  { width: 900, height: 1000 },
  { width: 1280, height: 800 },
  { width: 1024, height: 700 },
  { width: 1800, height: 560 },
];

for (const viewport of viewports) {
  test(`at ${viewport.width}×${viewport.height} "Fit visible" shows every type circle and its label whole, clear of the bars over the canvas`, async () => {
    const { page, context, errors } = await openPage(viewport);
    await page.getByTestId('fit-visible').click();
    await page.waitForTimeout(400);
    const drawn = await circles(page);
    const png = await page.screenshot({ path: path.join(shots, `trnv-explore-fit-${viewport.width}x${viewport.height}.png`) });
    const box = (selector) => page.locator(selector).evaluate((element) => element.getBoundingClientRect().toJSON());
    const canvas = await box('.trnv-canvas canvas');
    const navigation = await box('.trnv-graph-navigation');
    const controls = await box('.trnv-canvas-controls');
    // The legend's toggle and the export card sit in the canvas's top corners.
    const corners = [await box('.trnv-legend'), await box('[data-testid="export-card"]')];
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    assert.equal(drawn.length, 4, 'the four types of the flow graph');
    const labels = await chips(page);
    assert.equal(labels.length, 4, `a chip for each type: ${labels.map((chip) => chip.name)}`);
    for (const chip of labels) {
      const where = `the chip "${chip.name}" (${Math.round(chip.left)}–${Math.round(chip.right)} × ${Math.round(chip.top)}–${Math.round(chip.bottom)})`;
      assert.ok(chip.left >= canvas.left && chip.right <= canvas.right, `${where} lies across the canvas edge`);
      assert.ok(chip.top >= navigation.bottom, `${where} runs under the graph navigation (bottom ${navigation.bottom})`);
      assert.ok(chip.bottom <= controls.top, `${where} runs under the canvas controls (top ${controls.top})`);
      assert.ok(!corners.some((corner) => overlaps(chip, corner)), `${where} runs under a corner box`);
    }
    for (const { slot, x, y, r } of drawn) {
      const where = `slot ${slot} at (${Math.round(x)}, ${Math.round(y)}) radius ${Math.round(r)}`;
      assert.ok(x - r >= canvas.left && x + r <= canvas.right, `${where} lies across the canvas edge`);
      assert.ok(y - r >= navigation.bottom, `${where} runs under the graph navigation (bottom ${navigation.bottom})`);
      assert.ok(y + r <= controls.top, `${where} runs under the canvas controls (top ${controls.top})`);
      const circle = { left: x - r, right: x + r, top: y - r, bottom: y + r };
      assert.ok(!corners.some((corner) => overlaps(circle, corner)), `${where} runs under a corner box`);
      // What a person sees: the circle's colour just inside its top and its bottom.
      for (const edge of [y - 0.85 * r, y + 0.85 * r]) {
        const [red, , blue] = await screenshotPixel(page, png, x, edge);
        assert.ok(blue > 150 && blue - red > 40, `${where}: drawn at y ${Math.round(edge)}: ${red}, ${blue}`);
      }
    }
    // The fit still fills the canvas one way: the circles span most of its width or height.
    const spanX = Math.max(...drawn.map((c) => c.x + c.r)) - Math.min(...drawn.map((c) => c.x - c.r));
    const spanY = Math.max(...drawn.map((c) => c.y + c.r)) - Math.min(...drawn.map((c) => c.y - c.r));
    assert.ok(spanX > 0.7 * canvas.width || spanY > 0.7 * canvas.height, `the fit fills the canvas: ${spanX} × ${spanY}`);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// Last, since it loads instances into the shared view: the six people of the flow graph, one of
// them at the top left of the server's layout, where the legend's toggle sits.
test('"Fit visible" over loaded instances keeps every circle and label clear of the legend and export boxes', async () => {
  const { page, context, errors } = await openPage({ width: 1024, height: 800 });
  await clickLabel(page, 'Person');
  await page.getByTestId('browse-type').click();
  await until(page, () => document.querySelectorAll('.trnv-label').length === 6);
  for (const viewport of [{ width: 1024, height: 800 }, { width: 1280, height: 800 }, { width: 1000, height: 780 }]) {
    await page.setViewportSize(viewport);
    await page.getByTestId('fit-visible').click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(shots, `trnv-explore-fit-people-${viewport.width}x${viewport.height}.png`) });
    const box = (selector) => page.locator(selector).evaluate((element) => element.getBoundingClientRect().toJSON());
    const corners = [await box('.trnv-legend'), await box('[data-testid="export-card"]')];
    const labelled = new Set(await page.evaluate(() => [...document.querySelectorAll('.trnv-label')].map((chip) => Number(chip.dataset.slot))));
    const drawn = (await circles(page)).filter(({ slot }) => labelled.has(slot));
    assert.equal(drawn.length, 6, 'a circle for each person');
    const boxes = [
      ...drawn.map(({ slot, x, y, r }) => ({ what: `the circle of slot ${slot}`, left: x - r, right: x + r, top: y - r, bottom: y + r })),
      ...(await chips(page)).map((chip) => ({ what: `the chip "${chip.name}"`, ...chip })),
    ];
    for (const shown of boxes) {
      const under = corners.find((corner) => shown.left < corner.right && corner.left < shown.right && shown.top < corner.bottom && corner.top < shown.bottom);
      assert.equal(under, undefined, `at ${viewport.width}×${viewport.height} ${shown.what} (${Math.round(shown.left)}, ${Math.round(shown.top)}) runs under a box in the canvas's corner`);
    }
  }
  assert.deepEqual(errors, []);
  await context.close();
});
