// "Fit visible" and "Focus selection" over loaded instances on the served page in Debian chromium
// (the packages fixture graph, served in the deterministic page mode so that no simulation moves a
// point after the fit), judged by the label chips a person reads: every chip on the canvas after a
// fit is drawn whole, clear of the bars laid over the canvas. Screenshots are written to
// $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { clickLabel, openDeterministicPage, servedForFile, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();

const served = servedForFile(['--graph', 'packages']);

// The shared view every page of this file opens on: the four maintainers and the packages one of
// them maintains, loaded once by a person's clicks on a page of its own.
let loaded = null;
const loadInstances = async () => {
  const { page, context } = await openDeterministicPage(served, { width: 1280, height: 800 });
  await clickLabel(page, 'Maintainer');
  await page.getByTestId('browse-type').click();
  await until(page, () => Number(document.querySelector('[data-testid="count-loaded"]')?.textContent) === 4);
  await clickLabel(page, 'Maintainer 0');
  await page.getByTestId('expand-MAINTAINED_BY-in').click();
  await until(page, () => Number(document.querySelector('[data-testid="count-loaded"]')?.textContent) > 4);
  await context.close();
};

const box = (page, selector) => page.locator(selector).evaluate((element) => element.getBoundingClientRect().toJSON());

// Every chip that lies across an edge of the canvas or under a bar over it, by name.
async function cutChips(page) {
  const canvas = await box(page, '.trnv-canvas canvas');
  const navigation = await box(page, '.trnv-graph-navigation');
  const controls = await box(page, '.trnv-canvas-controls');
  const chips = await page.evaluate(() =>
    [...document.querySelectorAll('.trnv-label')].map((chip) => ({ name: chip.querySelector('.trnv-label-name').textContent, ...chip.getBoundingClientRect().toJSON() })),
  );
  // The legend's toggle and the export card sit in the canvas's top corners.
  const corners = [await box(page, '.trnv-legend'), await box(page, '[data-testid="export-card"]')];
  const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const cut = chips
    .filter((chip) => chip.left < canvas.left || chip.right > canvas.right || chip.top < navigation.bottom || chip.bottom > controls.top || corners.some((corner) => overlaps(chip, corner)))
    .map((chip) => `${chip.name} (${Math.round(chip.left)}–${Math.round(chip.right)} × ${Math.round(chip.top)}–${Math.round(chip.bottom)})`);
  const where = (b) => `${Math.round(b.left)}–${Math.round(b.right)} × ${Math.round(b.top)}–${Math.round(b.bottom)}`;
  return {
    count: chips.length,
    cut,
    bounds: `canvas ${canvas.left}–${canvas.right}, navigation bottom ${navigation.bottom}, controls top ${controls.top}, corners ${corners.map(where).join(', ')}`,
  };
}

for (const viewport of [{ width: 1280, height: 800 }, { width: 1024, height: 700 }, { width: 1920, height: 600 }]) {
  test(`at ${viewport.width}×${viewport.height} the loaded instances' chips are whole after "Fit visible" and "Focus selection"`, async () => {
    loaded ??= loadInstances();
    await loaded;
    const { page, context, errors } = await openDeterministicPage(served, viewport);
    await until(page, () => Number(document.querySelector('[data-testid="count-loaded"]')?.textContent) > 4);
    await page.getByTestId('fit-visible').click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(shots, `trnv-explore-fit-instances-${viewport.width}x${viewport.height}.png`) });
    const fitted = await cutChips(page);
    assert.ok(fitted.count > 4, `chips on the canvas: ${fitted.count}`);
    assert.deepEqual(fitted.cut, [], `chips cut by "Fit visible" (${fitted.bounds})`);

    // One selected node is centred at the zoom in force: its own chip is the one framed.
    await clickLabel(page, 'Maintainer 0');
    await page.getByTestId('focus-selection').click();
    await page.waitForTimeout(400);
    const focused = await cutChips(page);
    assert.deepEqual(focused.cut.filter((chip) => chip.startsWith('Maintainer 0 ')), [], `chips cut by "Focus selection" (${focused.bounds})`);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
