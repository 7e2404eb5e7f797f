// The Cypher card and the query results in Debian's chromium against the real server (the small
// fixture graph): the syntax editor replaces the text box, a query typed there runs on Ctrl+Enter,
// its table pages, an engine error is shown verbatim, the path card writes its Cypher from the
// meta-graph, and a page whose editor chunk is refused keeps a working text box. Screenshots are
// written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { until } from './explorer_suite.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
const numbers = Array.from({ length: 230 }, (_, index) => index + 1);
const pagedQuery = `UNWIND [${numbers.join(', ')}] AS i RETURN i AS n`;

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return errors;
}

async function openQuery({ refuseEditor = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors = watchErrors(page);
  if (refuseEditor) await page.route('**/assets/cypher-editor-*.js', (route) => route.abort());
  await page.goto(server.info.url);
  await until(page, () => window.__trnv?.ready === true);
  await page.getByTestId('destination-query').click();
  return { page, context, errors };
}

const text = (page, id) => page.getByTestId(id).first().evaluate((element) => element.textContent);

// Replaces the syntax editor's whole text, as a person selecting all and typing would.
async function replaceQuery(page, query) {
  const editor = page.locator('[data-testid="query-editor"] .cm-content');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(query);
}

async function closeClean(context, errors) {
  assert.deepEqual(errors, []);
  await context.close();
}

async function shoot(page, name) {
  const file = path.join(shots, `trnv-query-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

test('a query typed in the syntax editor runs on Ctrl+Enter and its 230 rows page by 100', async () => {
  const { page, context, errors } = await openQuery();
  const editor = page.locator('[data-testid="query-editor"] .cm-content');
  await editor.waitFor();
  assert.equal(await page.getByTestId('editor-note').count(), 0);
  assert.equal(
    await editor.evaluate((element) => element.cmView?.view?.state.doc.toString() ?? [...element.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n')),
    'MATCH (p:Person)-[:WORKS_AT]->(c:Company)\nRETURN c.title AS company, count(p) AS staff\nORDER BY staff DESC',
  );
  // The label takes the label colour of the theme.
  const personColour = await page.locator('.cm-line span', { hasText: /^:?Person$/ }).first().evaluate((element) => getComputedStyle(element).color);
  assert.equal(personColour, 'rgb(126, 231, 135)');
  await shoot(page, 'editor');

  await replaceQuery(page, pagedQuery);
  await page.keyboard.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  assert.match(await text(page, 'query-status'), /^230 rows in \d+(\.\d+)? ms$/);
  assert.equal(await text(page, 'query-page'), '1–100 of 230');
  assert.equal(await page.locator('[data-testid="query-table"] tbody tr').count(), 100);
  assert.equal(await text(page, 'query-csv'), 'Download 230 returned query rows CSV');
  assert.equal(await page.getByTestId('query-previous').isDisabled(), true);
  await shoot(page, 'table');

  await page.getByTestId('query-next').click();
  assert.equal(await text(page, 'query-page'), '101–200 of 230');
  await page.getByTestId('query-next').click();
  assert.equal(await text(page, 'query-page'), '201–230 of 230');
  assert.equal(await page.getByTestId('query-next').isDisabled(), true);
  assert.equal(await page.locator('[data-testid="query-table"] tbody tr').count(), 30);
  assert.equal(await page.locator('[data-testid="query-table"] tbody tr').first().locator('td').first().textContent(), '201');
  assert.equal(await page.locator('[data-testid="query-table"] tbody tr').first().locator('td').last().textContent(), '201');

  await page.getByTestId('sort-n').click();
  assert.equal(await text(page, 'query-page'), '1–100 of 230');
  assert.equal(await text(page, 'sort-n'), 'n ▴');
  await page.getByTestId('sort-n').click();
  assert.equal(await text(page, 'sort-n'), 'n ▾');
  assert.equal(await page.locator('[data-testid="query-table"] tbody tr').first().locator('td').first().textContent(), '230');
  await shoot(page, 'sorted');
  await closeClean(context, errors);
});

test('an engine error is shown verbatim and a node row can be shown in Explore', async () => {
  const { page, context, errors } = await openQuery();
  await page.locator('[data-testid="query-editor"] .cm-content').waitFor();
  await replaceQuery(page, 'MATCH (n:Person) RETURN m');
  await page.getByTestId('query-run').click();
  await page.getByTestId('query-error').waitFor();
  assert.match(await text(page, 'query-error'), /'m'/);
  assert.equal(await page.getByTestId('query-table').count(), 0);
  await shoot(page, 'error');

  await page.getByTestId('destination-query').click();
  await replaceQuery(page, 'MATCH (n:Person) RETURN n.name AS name, n ORDER BY name');
  await page.keyboard.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  assert.equal(await page.getByTestId('query-error').isHidden(), true);
  const persons = Number(/^(\d+) rows? in /.exec(await text(page, 'query-status'))?.[1]);
  assert.ok(persons > 1);
  assert.equal(await text(page, 'query-page'), `1–${persons} of ${persons}`);
  assert.equal(await page.getByTestId('query-show-graph').count(), persons);
  assert.equal(await page.getByRole('checkbox', { name: 'Select row nodes' }).count(), persons);
  await shoot(page, 'entities');
  await closeClean(context, errors);
});

test('the path card writes its Cypher from the meta-graph and stops at three hops', async () => {
  const { page, context, errors } = await openQuery();
  const start = page.getByTestId('path-start');
  await until(page, () => document.querySelector('[data-testid="path-start"]')?.options.length > 0);
  await start.selectOption('Person');
  assert.equal(await text(page, 'path-query'), 'MATCH (n0:Person)\nRETURN n0');
  await page.getByTestId('path-add').click();
  const hop = await page.getByTestId('path-hop-1').evaluate((select) => select.value);
  assert.match(hop, /^LIVES_IN\|out\|City$/);
  assert.equal(await text(page, 'path-query'), 'MATCH (n0:Person)-[r1:LIVES_IN]->(n1:City)\nRETURN n0, r1, n1');
  await page.getByTestId('path-add').click();
  await page.getByTestId('path-add').click();
  assert.equal(await page.getByTestId('path-add').isDisabled(), true);
  assert.equal(await text(page, 'path-note'), '3 hops is as far as this card goes — past that, the Cypher box');
  await shoot(page, 'path');
  await page.getByTestId('path-remove-2').click();
  assert.equal(await page.getByTestId('path-hop-2').count(), 0);
  assert.equal(await page.getByTestId('path-add').isDisabled(), false);

  await page.getByTestId('path-copy').click();
  const loaded = await page.locator('[data-testid="query-editor"] .cm-content').evaluate((element) => [...element.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));
  assert.equal(loaded, 'MATCH (n0:Person)-[r1:LIVES_IN]->(n1:City)\nRETURN n0, r1, n1');
  await closeClean(context, errors);
});

test('without the editor chunk the text box stays, says why and still runs on Ctrl+Enter', async () => {
  const { page, context } = await openQuery({ refuseEditor: true });
  await until(page, () => document.querySelector('[data-testid="editor-note"]')?.textContent.startsWith('plain text box'));
  assert.match(await text(page, 'editor-note'), /^plain text box — the syntax editor did not load \(.+\)$/);
  const input = page.getByTestId('query-input');
  assert.equal(await input.evaluate((element) => element.tagName), 'TEXTAREA');
  await input.fill('UNWIND [1, 2, 3] AS i RETURN i');
  await input.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  assert.equal(await text(page, 'query-page'), '1–3 of 3');
  assert.equal(await page.getByTestId('query-next').isDisabled(), true);
  await shoot(page, 'plain');
  await context.close();
});
