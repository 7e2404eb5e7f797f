// This browser's exploration trail in Debian chromium against the real server (the flow fixture
// graph, its saved-query store in a fresh TARNEL_VISUAL_CONFIG_DIR): the view-changing actions
// this page asked for enter once the server accepts them, newest first, with what entered, left
// and was left out; plain queries, other clients' changes and refusals never enter; a new page
// starts empty.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { acceptedTool, clickLabel, openExplorerPage, startExplorer, stopExplorer, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';
const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'trnv-trail-'));
const suite = {};

before(async () => {
  process.env.TARNEL_VISUAL_CONFIG_DIR = configDir;
  await startExplorer(suite, 'flow', 'web-trail-agent');
});

after(async () => {
  await stopExplorer(suite);
  fs.rmSync(configDir, { recursive: true, force: true });
});

const openPage = () => openExplorerPage(suite);
const revisionOf = (page) => page.evaluate(() => Number(document.querySelector('.trnv-root').dataset.sharedRevision));
const reach = (page, revision) => until(page, (r) => Number(document.querySelector('.trnv-root')?.dataset.sharedRevision) >= r, revision);
const trailTexts = (page) => page.getByTestId('trail-entry').allTextContents();

async function runQuery(page, query, asGraph) {
  await page.getByTestId('destination-query').click();
  const editor = page.locator('[data-testid="query-editor"] .cm-content');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(query);
  await page.getByTestId('query-as-graph').setChecked(asGraph);
  await page.getByTestId('query-run').click();
}

test('accepted actions of this page enter the trail newest first; plain queries and other clients do not', async () => {
  const { page, context, errors } = await openPage();
  const trail = page.getByTestId('trail');
  assert.equal(await trail.locator('summary').textContent(), 'This browser’s exploration trail');
  assert.equal(await page.getByTestId('trail-list').getAttribute('data-empty'), '');
  const start = await revisionOf(page);

  // An expansion cut to 2 nodes.
  await clickLabel(page, 'Person');
  await page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
  await page.getByTestId('expand-limit').fill('2');
  await page.getByTestId('expand-WORKS_AT-out').click();
  await reach(page, start + 1);
  await until(page, () => document.querySelectorAll('[data-testid="trail-entry"]').length === 1);
  const expanded = await trailTexts(page);
  // Of the 8 nodes the expansion reaches (5 people and 3 companies) 2 were admitted; of its 5
  // relationships 1 was drawn.
  assert.deepEqual(expanded, ['Expand Person · out · WORKS_AT · 2 admitted · 0 removed · at least 6 nodes omitted · up to 4 relationships omitted']);
  assert.equal(await page.getByTestId('count-loaded').textContent(), '2');
  assert.equal(await page.getByTestId('trail-list').getAttribute('data-empty'), null);

  // Another client's change reaches this page but is not this page's action.
  await acceptedTool(suite.agent, 'browse_type', { node_type: 'City', limit: null });
  await reach(page, start + 2);

  // A plain query never enters; one shown in the graph does.
  await runQuery(page, 'MATCH (c:City) RETURN c.name AS city', false);
  await page.getByTestId('query-table').waitFor();
  await runQuery(page, 'MATCH (p:Project) RETURN p', true);
  await reach(page, start + 3);
  await until(page, () => document.querySelectorAll('[data-testid="trail-entry"]').length === 2);
  assert.deepEqual((await trailTexts(page)).slice(1), expanded);
  assert.match((await trailTexts(page))[0], /^Query graph · 2 admitted · 0 removed · 0 nodes omitted$/);

  // A collapse of a type takes its loaded nodes out again.
  await page.getByTestId('destination-explore').click();
  const company = await page.getByTestId('browse-type-picker').locator('option', { hasText: /^Company$/ }).getAttribute('value');
  await page.getByTestId('browse-type-picker').selectOption(company);
  await page.getByTestId('selection-title').filter({ hasText: 'Company (type)' }).waitFor();
  await page.getByTestId('collapse').click();
  await reach(page, start + 4);
  await until(page, () => document.querySelectorAll('[data-testid="trail-entry"]').length === 3);
  assert.match((await trailTexts(page))[0], /^Collapse Company · 0 admitted · [1-9]\d* removed · 0 nodes omitted$/);

  await trail.locator('summary').click();
  await page.waitForTimeout(300);
  await trail.screenshot({ path: path.join(shots, 'trnv-trail.png') });
  await page.screenshot({ path: path.join(shots, 'trnv-trail-page.png') });

  // A new page starts with its own, empty trail.
  const other = await openPage();
  assert.deepEqual(await trailTexts(other.page), []);
  assert.deepEqual(errors, []);
  assert.deepEqual(other.errors, []);
  await other.context.close();
  await context.close();
});
