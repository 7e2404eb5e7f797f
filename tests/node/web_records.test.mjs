// The Data destination's records lane in Debian chromium against the real server (the wide
// fixture graph): no read while Data is hidden, one read on arrival, pages of 500 handles, fields
// added, sorted and removed, a subset change that only relabels the row buttons, the row
// checkboxes feeding the selection, and the two answers the real server never gives (a repeated
// next_offset, pages past 16 MiB) played with page.route. Every flow fails on a page error.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { until } from './explorer_suite.mjs';
import { cardsSuite } from './web_records_suite.mjs';

const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';

const suite = cardsSuite('wide', 'web-records-agent');
const { openPage, agentChange } = suite;

const status = (page) => page.getByTestId('records-status').textContent();
const columnTexts = (page, index) =>
  page.$$eval('[data-testid="records-table"] tbody tr', (rows, i) => rows.map((row) => row.children[i]?.textContent ?? ''), index);

test('Data reads once on arrival, in pages of 500, and fields are added, sorted and removed', async () => {
  const { page, errors, reads } = await openPage();
  await agentChange(page, 'browse_type', { node_type: 'Item', limit: 1200 });
  await page.waitForTimeout(300);
  assert.equal(reads.length, 0, 'no read while Data is hidden');

  await page.getByTestId('destination-data').click();
  await page.getByTestId('records-status').filter({ hasText: '1200 / 1200 visible records' }).waitFor();
  assert.deepEqual(reads.map((body) => [body.offset, body.limit, body.handles.length]), [[0, 500, 1200], [500, 500, 1200], [1000, 500, 1200]]);
  assert.deepEqual(reads[0].fields, ['id', 'title']);
  assert.equal(await status(page), '1200 / 1200 visible records · 2 source fields · 0 frozen calculated fields');
  assert.equal(await page.getByTestId('records-page').textContent(), '1–100 of 1200');
  assert.equal(await page.getByTestId('records-csv').textContent(), 'Download 1200 fetched visible records CSV');
  assert.equal(await page.getByTestId('scope-label').textContent(), 'Data · visible records');
  await page.getByTestId('records-next').click();
  assert.equal(await page.getByTestId('records-page').textContent(), '101–200 of 1200');

  // The fetched rows leave as typed CSV under the scope's file name.
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('records-csv').click()]);
  assert.equal(download.suggestedFilename(), 'records-visible-fetched.csv');
  const csv = await readFile(await download.path(), 'utf8');
  const lines = csv.split('\r\n');
  assert.equal(lines[0], '"id","id [cell state]","id [value type]","id [detail]","title","title [cell state]","title [value type]","title [detail]"');
  assert.equal(lines.length, 1202);
  assert.match(await status(page), /^Downloaded 1200 fetched visible records in current sort order\. Each field includes cell state, value type and detail columns; partial previews stay partial\.$/);

  // Enter in the field box adds the property and reads again from page 0.
  await page.getByTestId('records-field').fill('rank');
  await page.getByTestId('records-field').press('Enter');
  await page.getByTestId('records-status').filter({ hasText: '3 source fields' }).waitFor();
  assert.equal(reads.length, 6);
  assert.equal(await page.getByTestId('records-page').textContent(), '1–100 of 1200');
  await page.getByTestId('records-sort-rank').click();
  await page.getByTestId('records-sort-rank').click();
  assert.equal(await page.getByTestId('records-sort-rank').textContent(), 'rank ▾');
  const ranks = await columnTexts(page, 4);
  assert.deepEqual(ranks.slice(0, 3), ['1199', '1198', '1197']);

  // Removing down to one field, then the last one is refused.
  await page.getByTestId('records-remove-rank').click();
  await page.getByTestId('records-remove-title').click();
  await page.getByTestId('records-status').filter({ hasText: '1 source fields' }).waitFor();
  await page.getByTestId('records-remove-id').click();
  assert.equal(await status(page), 'Keep at least one field.');
  assert.equal(await page.getByRole('button', { name: 'Remove field id' }).count(), 1);
  assert.deepEqual(errors, []);
});

test('a subset change relabels the row buttons of the loaded scope without a read; ticks feed the selection', async () => {
  const { page, errors, reads } = await openPage();
  await agentChange(page, 'browse_type', { node_type: 'Item', limit: 4 });
  await page.getByTestId('destination-data').click();
  await page.getByTestId('records-scope').selectOption('loaded');
  await page.getByTestId('records-status').filter({ hasText: '4 / 4 loaded records' }).waitFor();
  const before = reads.length;
  const shows = () => page.getByTestId('record-show-graph').allTextContents();
  assert.deepEqual(await shows(), Array(4).fill('Show in Explore'));

  const rankRange = { id: 'low', enabled: true, predicate: { kind: 'numeric-range', field: { kind: 'property', name: 'rank' }, include_null: false, include_missing: false, min: { type: 'int64', value: '0' }, max: { type: 'int64', value: '1' } } };
  await agentChange(page, 'set_subset', { predicates: [rankRange] });
  await until(page, () => [...document.querySelectorAll('[data-testid="record-show-graph"]')].some((b) => b.textContent.startsWith('Hidden')));
  assert.deepEqual(await shows(), ['Show in Explore', 'Show in Explore', 'Hidden · show in Explore', 'Hidden · show in Explore']);
  assert.equal(reads.length, before, 'a subset-only change reads nothing in the loaded scope');

  // Ticking two rows: the selection status counts them and the one the filter hides.
  const boxes = page.locator('[data-testid="records-table"] tbody input[type="checkbox"]');
  await boxes.nth(0).check();
  await boxes.nth(3).check();
  await page.getByTestId('records-selection').filter({ hasText: '2 selected · 1 hidden or unloaded' }).waitFor();
  assert.equal(await page.getByTestId('count-selected').textContent(), '2');
  assert.equal(await page.getByTestId('records-show-selected').isDisabled(), false);
  await page.screenshot({ path: path.join(shots, 'web_records_lane.png') });

  // "Show rows" opens the selected scope on those two nodes.
  await page.getByTestId('destination-explore').click();
  await page.getByTestId('show-selection-rows').click();
  await page.getByTestId('records-status').filter({ hasText: '2 / 2 selected records' }).waitFor();
  assert.equal(await page.getByTestId('records-scope').inputValue(), 'selected');
  assert.deepEqual(errors, []);
});

test('a next_offset that repeats the current one ends the read', async () => {
  const { page, errors } = await openPage({
    route: async (route) => {
      const response = await route.fetch();
      const table = await response.json();
      await route.fulfill({ response, json: { ...table, next_offset: 0 } });
    },
  });
  await agentChange(page, 'browse_type', { node_type: 'Item', limit: 3 });
  await page.getByTestId('destination-data').click();
  await page.getByTestId('records-status').filter({ hasText: 'Records pagination did not advance.' }).waitFor();
  assert.equal(await page.locator('[data-testid="records-table"] tbody tr').count(), 0);
  assert.deepEqual(errors, []);
});

test('answers past 16 MiB on the third page keep two pages and say why', async () => {
  const { page, errors, reads } = await openPage({
    route: async (route) => {
      const response = await route.fetch();
      const table = await response.json();
      const body = JSON.parse(route.request().postData());
      // Only the third page is padded past the ceiling; the first two are the server's own.
      const padded = body.offset === 1000 ? { ...table, padding: 'x'.repeat(17 * 1024 * 1024) } : table;
      await route.fulfill({ response, json: padded });
    },
  });
  await agentChange(page, 'browse_type', { node_type: 'Item', limit: 1200 });
  await page.getByTestId('destination-data').click();
  await page.getByTestId('records-status').filter({ hasText: 'Partial records' }).waitFor();
  assert.equal(
    await status(page),
    '1000 / 1200 visible records · 2 source fields · 0 frozen calculated fields · Sort covers these 1000 fetched records. '
      + 'Partial records: the 16 MiB Data limit was reached. Choose fewer fields to read more rows.',
  );
  assert.equal(reads.length, 3);
  assert.deepEqual(errors, []);
});

test('the type table opens the loaded type with its statistics fields; the lane tabs answer their keys', async () => {
  const { page, errors, reads } = await openPage();
  await agentChange(page, 'browse_type', { node_type: 'Item', limit: 5 });
  await page.getByTestId('browse-type-picker').selectOption({ label: 'Item' });
  await page.getByTestId('type-table').filter({ hasText: 'table of 5 loaded' }).waitFor();
  await page.getByTestId('type-table').click();
  await page.getByTestId('records-status').filter({ hasText: '5 / 5 loaded records · Item' }).waitFor();
  assert.equal(await page.getByTestId('scope-label').textContent(), 'Data · loaded Item records');
  const chips = await page.locator('.trnv-field-chips button').allTextContents();
  assert.deepEqual(chips.slice(0, 2), ['id ×', 'title ×']);
  assert.deepEqual(chips.slice(2).sort(), ['name ×', 'rank ×']);
  assert.deepEqual(reads.at(-1).fields.slice(0, 2), ['id', 'title']);
  assert.equal(await page.getByTestId('records-all-types').count(), 1);

  // End and Home move between the lanes; Left and Right go to the other one.
  await page.getByTestId('data-records').focus();
  await page.keyboard.press('End');
  assert.equal(await page.getByTestId('data-query').getAttribute('aria-selected'), 'true');
  assert.equal(await page.getByTestId('records-lane').isHidden(), true);
  assert.equal(await page.getByTestId('scope-label').textContent(), 'Data · query results from source');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getByTestId('data-records').getAttribute('aria-selected'), 'true');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Home');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'data-records');
  assert.equal(await page.getByTestId('query-lane').isHidden(), true);

  // "All types" lifts the restriction and reads again.
  await page.getByTestId('records-all-types').click();
  await page.getByTestId('records-status').filter({ hasText: /^5 \/ 5 loaded records · 4 source fields/ }).waitFor();
  assert.equal(await page.getByTestId('scope-label').textContent(), 'Data · loaded records');
  assert.deepEqual(errors, []);
});
