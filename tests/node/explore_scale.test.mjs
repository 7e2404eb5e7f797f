// The explorer at instance scale on the served page in Debian chromium (the crowd fixture graph:
// 6,000 people who each know the next and work at one of 50 companies), judged by what is on
// screen: 5,000 browsed people drawn inside the renderer's space, the selected one's chip in the
// selection colour, chips clear of the chrome, the type node that "Schema context" adds with its
// chip, the canvas controls reachable beside the open drawer, a refused readability value shown
// as refused, and the Person type card's edge count. The tests share one page, in order.
// Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { clickLabel, openDeterministicPage, servedForFile, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
const served = servedForFile(['--graph', 'crowd']);
const viewport = { width: 1400, height: 900 };
let opened = null;

const count = (page, word) => page.getByTestId(`count-${word}`).evaluate((element) => Number(element.textContent.replace(/,/g, '')));
const box = (page, selector) => page.locator(selector).first().evaluate((element) => element.getBoundingClientRect().toJSON());

// Opened by the first test: a file's own hooks may run before the server and browser are up.
const openPage = async () => {
  opened ??= await openDeterministicPage(served, viewport);
  return opened;
};
after(async () => {
  await opened?.context.close();
});

test('the Person type card counts KNOWS, a relationship of Person to Person, once', async () => {
  const { page } = await openPage();
  await clickLabel(page, 'Person');
  const summary = page.getByTestId('preview-summary');
  await summary.waitFor();
  // 6,000 WORKS_AT and 5,999 KNOWS: every relation of the graph.
  assert.match(await summary.textContent(), /^11,999 edges across 3 relationships/);
});

test('5,000 browsed instances are drawn inside the renderer space, none on its edges', async () => {
  const { page } = opened;
  await page.getByTestId('expand-limit').fill('5000');
  await page.getByTestId('browse-type').click();
  await until(page, () => Number(document.querySelector('[data-testid="count-loaded"]')?.textContent.replace(/,/g, '')) === 5000);
  await page.getByTestId('fit-visible').click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(shots, 'trnv-explore-scale-5000.png') });
  const placed = await page.evaluate(() => {
    const graph = window.__trnvBench.graph;
    const positions = graph.getPointPositions();
    let live = 0;
    let outside = 0;
    const screen = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
    for (let i = 0; i + 1 < positions.length; i += 2) {
      const [x, y] = [positions[i], positions[i + 1]];
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      live += 1;
      if (!(x > 0 && x < 4096 && y > 0 && y < 4096)) outside += 1;
      const [sx, sy] = graph.spaceToScreenPosition([x, y]);
      screen.left = Math.min(screen.left, sx);
      screen.right = Math.max(screen.right, sx);
      screen.top = Math.min(screen.top, sy);
      screen.bottom = Math.max(screen.bottom, sy);
    }
    return { live, outside, screen };
  });
  assert.ok(placed.live >= 5000, `points drawn: ${placed.live}`);
  assert.equal(placed.outside, 0, `points at or past the space's edge: ${placed.outside} of ${placed.live}`);
  // The fitted picture lies on the canvas.
  const canvas = await box(page, '.trnv-canvas canvas');
  assert.ok(placed.screen.left >= canvas.left && placed.screen.right <= canvas.right, JSON.stringify({ screen: placed.screen, canvas }));
});

test('"Schema context" adds the type nodes with their chips', async () => {
  const { page } = opened;
  await page.getByTestId('fit-visible').click();
  // Nothing selected: a click on the canvas beside the picture.
  const canvas = await box(page, '.trnv-canvas canvas');
  await page.mouse.click(canvas.left + 30, (canvas.top + canvas.bottom) / 2);
  await until(page, () => document.querySelector('[data-testid="count-selected"]')?.textContent === '0');
  await page.getByTestId('schema-context').check();
  const typeChip = page.locator('.trnv-label', { has: page.locator('.trnv-label-name', { hasText: /^(Person|Company)$/ }) });
  await typeChip.first().waitFor({ timeout: 30_000 });
  await page.screenshot({ path: path.join(shots, 'trnv-explore-scale-context.png') });
  assert.ok((await typeChip.count()) >= 1);
  await page.getByTestId('schema-context').uncheck();
});

test('the selected instance\'s chip is drawn in the selection colour', async () => {
  const { page } = opened;
  const name = await page.locator('.trnv-label .trnv-label-name').first().textContent();
  await clickLabel(page, name);
  const chip = page.locator('.trnv-label[data-selected]');
  await chip.waitFor();
  assert.equal(await chip.locator('.trnv-label-name').textContent(), name);
  const png = await page.screenshot({ path: path.join(shots, 'trnv-explore-scale-selected.png') });
  const rect = await chip.evaluate((element) => element.getBoundingClientRect().toJSON());
  // The chip's pixels in the selection colour #f0883e: its border and its name.
  const orange = await page.evaluate(async ({ bytes, rect }) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(Math.floor(rect.left), Math.floor(rect.top), Math.ceil(rect.width), Math.ceil(rect.height)).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4) if (Math.abs(data[i] - 0xf0) < 30 && Math.abs(data[i + 1] - 0x88) < 30 && Math.abs(data[i + 2] - 0x3e) < 30) count += 1;
    return count;
  }, { bytes: [...png], rect });
  assert.ok(orange > 20, `pixels of the selection colour in the chip: ${orange}`);
});

test('zoomed in, no chip is drawn under the navigation, the legend, the export card or the control row', async () => {
  const { page } = opened;
  for (let i = 0; i < 4; i += 1) await page.getByTestId('zoom-in').click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(shots, 'trnv-explore-scale-zoomed.png') });
  const chrome = {
    navigation: await box(page, '.trnv-graph-navigation'),
    controls: await box(page, '.trnv-canvas-controls'),
    legend: await box(page, '.trnv-legend'),
    export: await box(page, '[data-testid="export-card"]'),
  };
  const chips = await page.evaluate(() => [...document.querySelectorAll('.trnv-label')].map((chip) => ({ name: chip.textContent, ...chip.getBoundingClientRect().toJSON() })));
  assert.ok(chips.length > 5, `chips: ${chips.length}`);
  const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const under = chips.filter((chip) => chip.top < chrome.navigation.bottom || chip.bottom > chrome.controls.top || overlaps(chip, chrome.legend) || overlaps(chip, chrome.export));
  assert.deepEqual(under.map((chip) => `${chip.name} ${Math.round(chip.left)},${Math.round(chip.top)}`), []);
});

test('beside the open Appearance drawer every canvas control can be reached, and a refused readability value is shown as refused', async () => {
  const { page } = opened;
  await page.getByTestId('drawer-appearance').click();
  await page.getByTestId('readability-label_density').waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(shots, 'trnv-explore-scale-drawer.png') });
  const reachable = await page.evaluate(() => {
    const ids = ['fit-visible', 'zoom-out', 'zoom-in', 'focus-selection', 'show-selection-rows', 'scope-schema', 'scope-instances', 'browse-type-picker'];
    const targets = ids.map((id) => document.querySelector(`[data-testid="${id}"]`));
    targets.push(document.querySelector('.trnv-legend-toggle'));
    return targets.map((target) => {
      const rect = target.getBoundingClientRect();
      const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
      return { id: target.dataset.testid ?? target.className, reached: hit === target || target.contains(hit) };
    });
  });
  assert.deepEqual(reachable.filter((entry) => !entry.reached).map((entry) => entry.id), []);

  const status = page.getByTestId('readability-status');
  const density = page.getByTestId('readability-label_density');
  await density.fill('7');
  await density.press('Tab');
  await until(page, () => document.querySelector('[data-testid="readability-status"]').textContent !== '');
  assert.equal(await status.textContent(), 'Instance label density must be between 0 and 1');
  assert.equal(await density.inputValue(), '1');
  const opacity = page.getByTestId('readability-edge_opacity');
  const shown = await opacity.inputValue();
  await opacity.fill('-3');
  await opacity.press('Enter');
  await until(page, () => document.querySelector('[data-testid="readability-status"]').textContent.startsWith('Edge opacity'));
  assert.equal(await status.textContent(), 'Edge opacity must be between 0 and 1');
  assert.equal(await opacity.inputValue(), shown);
  const state = await page.evaluate(async () => (await fetch('/api/view-state')).json());
  assert.equal(JSON.stringify(state).includes('"label_density":7'), false);
  assert.deepEqual(opened.errors, []);
});
