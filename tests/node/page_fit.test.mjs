// Boxes of the served page against what they hold, in Debian chromium over the wide fixture
// graph: a bar chart of 52 sections in the query results (its x labels spread, each under its own
// bar and within its share, on the page and in its SVG download; the picture inside its results
// box at 1400×900), and at 900 px the layout picker and the search box wide enough for their
// words. Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { servedForFile, until, watchErrors } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
const served = servedForFile(['--graph', 'wide']);

const sections = "MATCH (p:Part) WHERE p.rank < 52 RETURN 'section-' + toString(p.rank) + '-libdevel' AS section, p.rank + 1 AS packages ORDER BY section";

async function openPage(viewport) {
  const context = await served.browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(served.server.info.url);
  await until(page, () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
  return { page, context, errors };
}

// Each x label with the bar under which it stands, in the SVG's own coordinates.
function labelsOverBars(svg) {
  const frameBottom = Math.max(...[...svg.querySelectorAll('rect.bar')].map((bar) => bar.y.baseVal.value + bar.height.baseVal.value));
  const bars = [...svg.querySelectorAll('rect.bar')].map((bar) => ({ left: bar.x.baseVal.value, right: bar.x.baseVal.value + bar.width.baseVal.value }));
  const labels = [...svg.querySelectorAll('text')].filter((text) => Math.abs(Number(text.getAttribute('y')) - (frameBottom + 24)) < 1);
  return {
    bars: bars.length,
    labels: labels.map((text) => {
      const box = text.getBBox();
      const under = bars.findIndex((bar) => box.x + box.width / 2 > bar.left && box.x + box.width / 2 < bar.right);
      return { text: text.textContent, left: box.x, right: box.x + box.width, under };
    }),
  };
}

test('a bar chart of 52 sections spreads 8 labels, each under its own bar, inside its results box, on the page and in its SVG file', async () => {
  const { page, context, errors } = await openPage({ width: 1400, height: 900 });
  await page.getByTestId('destination-query').click();
  const editor = page.locator('[data-testid="query-editor"] .cm-content');
  await editor.waitFor();
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(sections);
  await page.keyboard.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  await page.getByTestId('chart-visualize').click();
  await page.getByTestId('chart-kind').selectOption('bar');
  await page.getByTestId('chart-x').selectOption('section');
  await page.getByTestId('chart-y').selectOption('packages');
  await page.getByTestId('chart-build').click();
  const picture = page.getByTestId('chart-picture').locator('svg');
  await picture.waitFor();
  await page.waitForTimeout(800);
  await page.screenshot({ path: path.join(shots, 'trnv-page-fit-chart.png') });

  const onPage = await picture.evaluate(labelsOverBars);
  assert.equal(onPage.bars, 52);
  assert.equal(onPage.labels.length, 8, onPage.labels.map((label) => label.text).join(' | '));
  for (const [n, label] of onPage.labels.entries()) {
    assert.equal(label.under, 7 * n, `${label.text} stands under bar ${label.under}`);
    const next = onPage.labels[n + 1];
    if (next) assert.ok(label.right < next.left, `${label.text} ends before ${next.text} starts`);
  }
  const boxes = await page.evaluate(() => ({
    results: document.querySelector('.trnv-results').getBoundingClientRect().toJSON(),
    svg: document.querySelector('[data-testid="chart-picture"] svg').getBoundingClientRect().toJSON(),
  }));
  assert.ok(boxes.svg.height <= boxes.results.height, `a picture ${Math.round(boxes.svg.height)} px tall in a box of ${Math.round(boxes.results.height)} px`);

  const [saved] = await Promise.all([page.waitForEvent('download'), page.getByTestId('chart-download-svg').click()]);
  const file = readFileSync(await saved.path(), 'utf8');
  // The file drawn in the page, as a person opening it would see it.
  const inFile = await page.evaluateHandle((text) => {
    const holder = document.createElement('div');
    holder.innerHTML = text;
    document.body.append(holder);
    return holder.querySelector('svg');
  }, file);
  const fileLabels = await inFile.evaluate(labelsOverBars);
  assert.deepEqual(fileLabels.labels.map((label) => label.under), [0, 7, 14, 21, 28, 35, 42, 49]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('at 900 px the layout picker and the search box are wide enough for their words', async () => {
  const { page, context, errors } = await openPage({ width: 900, height: 800 });
  await page.getByTestId('inspector-open').click();
  await page.getByTestId('search-input').waitFor();
  await page.screenshot({ path: path.join(shots, 'trnv-page-fit-900.png') });
  const fits = await page.evaluate(() => {
    const measure = (element, text) => {
      const style = getComputedStyle(element);
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const inner = element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return { text, needed: Math.ceil(context.measureText(text).width), inner };
    };
    const picker = document.querySelector('[data-testid="layout-kernel"]');
    const search = document.querySelector('[data-testid="search-input"]');
    // The picker's arrow takes about 20 px of its inner width.
    const choice = measure(picker, picker.selectedOptions[0].textContent);
    return [{ ...choice, inner: choice.inner - 20 }, measure(search, search.placeholder)];
  });
  for (const fit of fits) assert.ok(fit.needed <= fit.inner, `"${fit.text}" needs ${fit.needed} px of ${fit.inner}`);
  assert.deepEqual(errors, []);
  await context.close();
});
