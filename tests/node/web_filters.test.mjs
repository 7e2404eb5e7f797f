// The Filters card and the Calculated fields card in Debian chromium against the real server (the
// flow fixture graph): filters built from the form and sent whole over the socket, the card drawn
// from the acknowledged snapshot only, the status block's filter line, local form errors that
// send nothing, frozen calculations handed to the records lane, the eight-calculation ceiling,
// and a second page whose accepted change re-enables a card that was still waiting.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { acceptedTool, until } from './explorer_suite.mjs';
import { cardsSuite, revision, waitRevision } from './web_records_suite.mjs';

const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';

const suite = cardsSuite('flow', 'web-filters-agent');
const { openPage, agentChange } = suite;

const subsets = (sent) => sent.filter((request) => request.type === 'subset');
const message = (page) => page.getByTestId('filters-message').textContent();

test('a category filter goes out whole, is drawn from the acknowledged snapshot and shows in the status block', async () => {
  const { page, errors, sent } = await openPage();
  await agentChange(page, 'browse_type', { node_type: 'Person', limit: 10 });
  await page.getByTestId('drawer-filters').click();
  await page.getByTestId('filters-message').filter({ hasText: '6 / 6 loaded instances' }).waitFor();

  // A local error sends nothing.
  await page.getByTestId('filter-kind').selectOption('category');
  await page.getByTestId('filter-property').fill('rank');
  await page.getByTestId('filter-value-type').selectOption('int64');
  await page.getByTestId('filter-values').fill('1.5');
  await page.getByTestId('filter-apply').click();
  assert.equal(await message(page), 'Error: Integer values need decimal digits.');
  assert.equal(subsets(sent).length, 0);

  await page.getByTestId('filter-property').fill('name');
  await page.getByTestId('filter-value-type').selectOption('string');
  await page.getByTestId('filter-values').fill('Ada,,Brian');
  const before = await revision(page);
  await page.getByTestId('filter-apply').click();
  await waitRevision(page, before);
  const [request] = subsets(sent);
  assert.equal(request.predicates.length, 1);
  assert.match(request.predicates[0].id, /^ui-\d+-1$/);
  assert.deepEqual(request.predicates[0].predicate, {
    kind: 'category', field: { kind: 'property', name: 'name' }, include_null: false, include_missing: false,
    values: [{ type: 'string', value: 'Ada' }, { type: 'string', value: '' }, { type: 'string', value: 'Brian' }],
  });
  await page.getByTestId('filters-message').filter({ hasText: '2 / 6 loaded instances' }).waitFor();
  assert.deepEqual(await page.locator('[data-testid="filter-row"] span').allTextContents(), ['category: name']);
  assert.match(await page.getByTestId('filters-distributions').textContent(), /2 \/ 6 match/);
  assert.equal(await page.getByTestId('filter-apply').isDisabled(), false);
  assert.match(await page.getByTestId('status').textContent(), /filter: showing 2 of 6 drawn/);
  assert.equal(await page.getByTestId('filter-banner').textContent(), 'filter: showing 2 of 6 drawn');
  await page.screenshot({ path: path.join(shots, 'web_filters_card.png') });

  // Disabling the filter sends the list with it switched off; the line goes away.
  await page.getByRole('checkbox', { name: 'Enable category filter' }).uncheck();
  await page.getByTestId('filters-message').filter({ hasText: '6 / 6 loaded instances' }).waitFor();
  assert.equal(subsets(sent)[1].predicates[0].enabled, false);
  assert.doesNotMatch(await page.getByTestId('status').textContent(), /filter:/);
  await page.getByRole('button', { name: 'Remove category filter' }).click();
  await until(page, () => document.querySelectorAll('[data-testid="filter-row"]').length === 0);
  assert.deepEqual(subsets(sent)[2].predicates, []);
  assert.deepEqual(errors, []);
});

test('a calculation reaches the records lane; eight retained disable a new one but not recompute', async () => {
  const { page, errors, sent } = await openPage();
  await agentChange(page, 'browse_type', { node_type: 'Person', limit: 10 });
  await page.getByTestId('destination-data').click();
  await page.getByTestId('calculate').click();
  await page.getByTestId('calculations-status').filter({ hasText: 'ready' }).waitFor();
  const calculate = sent.find((request) => request.type === 'calculate');
  assert.deepEqual({ type: calculate.type, kind: calculate.kind, id: 'calculation_id' in calculate }, { type: 'calculate', kind: 'degree', id: false });
  assert.match(await page.getByTestId('calculations-status').textContent(), /^Degree \S+ ready · 6 instances · 0 relation records\.$/);
  // The calculation's fields became columns of the records lane.
  await page.getByTestId('records-status').filter({ hasText: 'frozen calculated fields' }).waitFor();
  await until(page, () => !/ 0 frozen calculated fields/.test(document.querySelector('[data-testid="records-status"]').textContent));
  const headers = await page.locator('[data-testid="records-table"] thead th').allTextContents();
  assert.ok(headers.some((text) => text.startsWith('Degree ')), headers.join(' | '));
  // The calculation's two buttons stand apart, not run together into one.
  const inspect = await page.getByTestId('calculation-inspect').first().boundingBox();
  const recompute = await page.getByTestId('calculation-recompute').first().boundingBox();
  assert.ok(recompute.x - (inspect.x + inspect.width) >= 4, `Inspect fields ends at ${inspect.x + inspect.width} px, Recompute starts at ${recompute.x} px`);

  for (let n = 1; n < 8; n += 1) await agentChange(page, 'calculate', { kind: 'degree' });
  await until(page, () => document.querySelectorAll('[data-testid="calculation-recompute"]').length === 8);
  const button = page.getByTestId('calculate');
  assert.equal(await button.isDisabled(), true);
  assert.equal(await button.getAttribute('title'), 'Eight calculations are retained. Recompute an existing result to reuse its fields.');
  assert.equal(await page.getByTestId('calculation-recompute').first().isDisabled(), false);
  await page.getByTestId('calculation-recompute').first().click();
  await page.getByTestId('calculations-status').filter({ hasText: 'ready' }).waitFor();
  assert.deepEqual(errors, []);
});

test('eight calculations on a short window leave the records in view', async () => {
  const { page, errors } = await openPage();
  await page.setViewportSize({ width: 1024, height: 700 });
  await agentChange(page, 'browse_type', { node_type: 'Person', limit: 10 });
  await page.getByTestId('destination-data').click();
  // The view keeps the calculations earlier tests made: the agent fills them up to the eight retained.
  const { calculations } = await acceptedTool(suite.agent, 'view_state', {});
  for (let n = calculations.length; n < 8; n += 1) await agentChange(page, 'calculate', { kind: 'degree' });
  await until(page, () => document.querySelectorAll('[data-testid="calculation-recompute"]').length === 8);
  await page.getByTestId('records-table').locator('tbody tr').first().waitFor();
  const seen = await page.evaluate(() => {
    const box = (selector) => document.querySelector(selector).getBoundingClientRect();
    return { card: box('[data-testid="calculations-card"]').height, table: box('[data-testid="records-table"]').top, window: innerHeight };
  });
  await page.screenshot({ path: path.join(shots, 'web_filters_eight_calculations.png') });
  // Before, the card grew with every calculation (944 px here) and pushed the table below the fold.
  assert.ok(seen.card <= seen.window * 0.5, `the Calculated fields card is ${seen.card} px of a ${seen.window} px window`);
  assert.ok(seen.table < seen.window, `the records table starts at ${seen.table} px, below the ${seen.window} px window`);
  // The list keeps every calculation, reached by scrolling inside it.
  const last = page.getByTestId('calculation-recompute').last();
  await last.scrollIntoViewIfNeeded();
  assert.equal(await last.isVisible(), true);
  assert.deepEqual(errors, []);
});

test('another page\'s accepted change re-enables a waiting card; the held edit is then refused as a conflict', async () => {
  const a = await openPage({ hold: (request) => request.type === 'subset' });
  const b = await openPage();
  await agentChange(a.page, 'browse_type', { node_type: 'Person', limit: 10 });
  await waitRevision(b.page, (await revision(a.page)) - 1);

  await a.page.getByTestId('drawer-filters').click();
  await a.page.getByTestId('filter-kind').selectOption('hide-isolated');
  await a.page.getByTestId('filter-apply').click();
  assert.equal(await message(a.page), 'Applying to the shared view…');
  assert.equal(await a.page.getByTestId('filter-apply').isDisabled(), true);
  assert.equal(await a.page.getByTestId('filter-clear').isDisabled(), true);

  // Page B narrows the view to two types; page A takes the update while its own edit waits.
  const before = await revision(a.page);
  await b.page.getByTestId('drawer-filters').click();
  await b.page.getByTestId('filter-kind').selectOption('type');
  await b.page.getByTestId('filter-choices').selectOption(['Person', 'Company']);
  await b.page.getByTestId('filter-apply').click();
  await waitRevision(a.page, before);
  await a.page.getByTestId('filters-message').filter({ hasText: 'loaded instances' }).waitFor();
  assert.equal(await a.page.getByTestId('filter-apply').isDisabled(), false);
  assert.equal(await a.page.getByTestId('filter-clear').isDisabled(), false);
  assert.deepEqual(await a.page.locator('[data-testid="filter-row"] span').allTextContents(), ['Types: Person, Company']);

  // A's held edit was built on the older list: the server refuses it as a conflict.
  a.release();
  await a.page.getByTestId('filters-message').filter({ hasText: 'Shared view changed' }).waitFor();
  assert.match(await message(a.page), /^Shared view changed: .+\. Review and apply again\.$/);
  assert.deepEqual(await a.page.locator('[data-testid="filter-row"] span').allTextContents(), ['Types: Person, Company']);
  assert.deepEqual(a.errors, []);
  assert.deepEqual(b.errors, []);
});
