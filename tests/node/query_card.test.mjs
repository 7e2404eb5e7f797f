// The Cypher card and the query results in Debian's chromium against the real server (the small
// fixture graph, its saved-query store in a fresh TARNEL_VISUAL_CONFIG_DIR): the syntax editor
// replaces the text box and underlines what the server's parser refuses, a query typed there runs
// on Ctrl+Enter, its table pages, an engine error is shown verbatim, a query shown in the graph
// reports its nodes, saved and recent queries come back without running, the path card writes its
// Cypher from the meta-graph and counts its hops, and a page whose editor chunk is refused keeps a
// working text box. Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, screenshotPixel } from './browser.mjs';
import { until } from './explorer_suite.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
const numbers = Array.from({ length: 230 }, (_, index) => index + 1);
const pagedQuery = `UNWIND [${numbers.join(', ')}] AS i RETURN i AS n`;

const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'query-card-'));

let server;
let browser;

before(async () => {
  process.env.TARNEL_VISUAL_CONFIG_DIR = configDir;
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(configDir, { recursive: true, force: true });
});

// What the server answers to a plain query posted to its JSON interface.
async function serverTable(query) {
  const response = await fetch(new URL('api/cypher', server.info.url), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query, params: {}, limit: null, as_graph: false }),
  });
  assert.equal(response.status, 200);
  return response.json();
}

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

// The Query destination once the syntax editor has replaced the text box.
async function openEditor() {
  const opened = await openQuery();
  await opened.page.locator('[data-testid="query-editor"] .cm-content').waitFor();
  return opened;
}

const editorText = (page) =>
  page.locator('[data-testid="query-editor"] .cm-content').evaluate((element) => [...element.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));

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
  // The range reads on the line of the pager's buttons' words, not above it.
  const textMiddle = (id) =>
    page.getByTestId(id).evaluate((element) => {
      const words = document.createRange();
      words.selectNodeContents(element);
      const box = words.getBoundingClientRect();
      return box.top + box.height / 2;
    });
  const [range, previous] = [await textMiddle('query-page'), await textMiddle('query-previous')];
  assert.ok(Math.abs(range - previous) < 1, `the range's words are centred at ${range} px, the button's at ${previous} px`);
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
  const { page, context, errors } = await openEditor();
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

test('a syntax error typed in the editor is underlined with the server parser\'s message', async () => {
  const { page, context, errors } = await openEditor();
  const validations = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/validate')) validations.push(request.postDataJSON());
  });
  const broken = 'MATCH (n:Person)\nRETURN n.name AS name,';
  await replaceQuery(page, broken);
  const underline = page.locator('[data-testid="query-editor"] .cm-lintRange-error');
  await underline.first().waitFor();
  assert.ok(validations.some((body) => body.query === broken));
  const answer = await fetch(new URL('api/validate', server.info.url), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query: broken }),
  });
  assert.equal(answer.status, 200);
  const { diagnostics } = await answer.json();
  const found = diagnostics.find((finding) => finding.severity === 'error');
  assert.ok(found, JSON.stringify(diagnostics));
  assert.equal(await text(page, 'editor-error'), found.message.split('\n')[0]);
  await underline.first().hover();
  const tooltip = page.locator('.cm-tooltip-lint');
  await tooltip.waitFor();
  assert.ok((await tooltip.textContent()).includes(found.message.split('\n').at(-1)));
  assert.ok((await tooltip.textContent()).includes(found.message.split('\n')[0]));
  await shoot(page, 'underline');

  await page.mouse.move(0, 0);
  await tooltip.waitFor({ state: 'detached' });
  await replaceQuery(page, 'MATCH (n:Person) RETURN n.name');
  // The card's list takes the next answer, which finds nothing.
  await until(page, () => document.querySelector('[data-testid="editor-error"]') === null);
  assert.equal(await page.locator('[data-testid="query-editor"] .cm-lintRange-error').count(), 0);
  await closeClean(context, errors);
});

test('a query shown in the graph reports its nodes and how many are new on screen', async () => {
  const { page, context, errors } = await openEditor();
  const persons = (await serverTable('MATCH (n:Person) RETURN count(n) AS c')).data[0][0];
  assert.ok(persons > 1);
  await replaceQuery(page, 'MATCH (n:Person) RETURN n');
  await page.getByTestId('query-as-graph').check();
  await page.getByTestId('query-run').click();
  // Other tests of this server may have loaded some of them already.
  const first = `^${persons} nodes in the result — (\\d+) new on screen$`;
  await until(page, (pattern) => new RegExp(pattern).test(document.querySelector('[data-testid="query-status"]')?.textContent ?? ''), first);
  const added = Number(new RegExp(first).exec(await text(page, 'query-status'))[1]);
  assert.ok(added <= persons);
  assert.equal(await page.getByTestId('query-table').count(), 0);

  // Asked again, every node is already on screen.
  await page.getByTestId('destination-query').click();
  await page.getByTestId('query-run').click();
  const again = `${persons} nodes in the result — 0 new on screen`;
  await until(page, (wanted) => document.querySelector('[data-testid="query-status"]')?.textContent === wanted, again);
  await page.getByTestId('destination-data').click();
  await shoot(page, 'graph-result');
  await closeClean(context, errors);
});

test('the row checkboxes follow a selection made in Explore', async () => {
  const { page, context, errors } = await openEditor();
  await replaceQuery(page, 'MATCH (n:Person) RETURN n.name AS name, n ORDER BY name');
  await page.keyboard.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  const boxes = page.getByRole('checkbox', { name: 'Select row nodes' });
  assert.equal(await boxes.nth(0).isChecked(), false);
  // The first row's node is shown in Explore; selecting it there ticks its row, and only its row.
  await page.getByTestId('query-show-graph').first().click();
  await until(page, () => window.__trnv?.selectedCount === 1);
  await page.getByTestId('destination-data').click();
  await until(page, () => document.querySelectorAll('[data-testid="query-table"] input[type="checkbox"]:checked').length === 1);
  assert.equal(await boxes.nth(0).isChecked(), true);
  assert.equal(await boxes.nth(1).isChecked(), false);
  await closeClean(context, errors);
});

test('a saved query and a recent one come back into the editor without running', async () => {
  const { page, context, errors } = await openEditor();
  await until(page, () => /^0 of \d+ saved for /.test(document.querySelector('[data-testid="saved-note"]')?.textContent ?? ''));
  const saved = 'MATCH (c:City) RETURN c.name AS city ORDER BY city';
  await replaceQuery(page, saved);
  page.once('dialog', (dialog) => {
    assert.equal(dialog.message(), 'Save this query as:');
    void dialog.accept('cities');
  });
  await page.getByTestId('query-save').click();
  await until(page, () => /^1 of 64 saved for /.test(document.querySelector('[data-testid="saved-note"]')?.textContent ?? ''));
  const listing = await (await fetch(new URL('api/queries', server.info.url))).json();
  assert.deepEqual(listing.saved.map((entry) => [entry.name, entry.query]), [['cities', saved]]);
  assert.deepEqual(await page.getByTestId('saved-list').locator('option').allTextContents(), ['saved (1)', 'cities']);

  const recent = 'UNWIND [1,   2] AS i\n  RETURN i';
  await replaceQuery(page, recent);
  await page.keyboard.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  await page.getByTestId('destination-query').click();
  const entry = page.getByTestId('query-history').locator('button', { hasText: 'UNWIND [1, 2] AS i RETURN i' });
  await entry.waitFor();
  assert.equal(await entry.getAttribute('title'), recent);
  await shoot(page, 'saved');
  // The recent entries and the pickers are drawn as the page's other controls are, not in the
  // browser's light default: inside its border, left of its text, each has the colour of the
  // inside of the Run button.
  const png = await page.screenshot();
  const inside = async (locator) => {
    const box = await locator.boundingBox();
    return screenshotPixel(page, png, box.x + 3, box.y + box.height / 2);
  };
  const themed = await inside(page.getByTestId('query-run'));
  for (const [name, control] of [
    ['a recent entry', entry],
    ['the saved-query picker', page.getByTestId('saved-list')],
    ['the path card\'s start picker', page.getByTestId('path-start')],
  ]) {
    assert.deepEqual(await inside(control), themed, `${name} is a control of the page`);
  }

  // Recalling puts the text in the editor and runs nothing: the results still show the last run.
  const status = await text(page, 'query-status');
  await page.getByTestId('saved-list').selectOption('cities');
  assert.equal(await editorText(page), saved);
  await entry.click();
  assert.equal(await editorText(page), 'UNWIND [1,   2] AS i\n  RETURN i');
  assert.equal(await text(page, 'query-status'), status);
  assert.equal(await text(page, 'query-page'), '1–2 of 2');

  await page.getByTestId('saved-list').selectOption('cities');
  await page.getByTestId('query-delete').click();
  await until(page, () => /^0 of 64 saved for /.test(document.querySelector('[data-testid="saved-note"]')?.textContent ?? ''));
  await closeClean(context, errors);
});

test('a saved query named by 300 letters without a space keeps its picker inside the Cypher card', async () => {
  const name = 'q'.repeat(300);
  const post = (route, body) => fetch(new URL(route, server.info.url), { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  assert.equal((await post('api/queries/save', { name, query: 'RETURN 1 AS one' })).status, 200);
  const { page, context, errors } = await openQuery();
  await until(page, () => /^1 of 64 saved for /.test(document.querySelector('[data-testid="saved-note"]')?.textContent ?? ''));
  const right = (id) => page.getByTestId(id).evaluate((node) => node.getBoundingClientRect().right);
  const card = await right('cypher-section');
  for (const id of ['saved-list', 'query-save', 'query-delete']) {
    assert.ok(await right(id) <= card, `${id} ends at ${await right(id)}, the card at ${card}`);
  }
  await shoot(page, 'saved-long-name');
  assert.equal((await post('api/queries/delete', { name })).status, 200);
  await closeClean(context, errors);
});

test('the path card counts each hop with the server', async () => {
  const { page, context, errors } = await openQuery();
  await until(page, () => document.querySelector('[data-testid="path-start"]')?.options.length > 0);
  const probes = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/cypher')) probes.push(request.postDataJSON());
  });
  await page.getByTestId('path-start').selectOption('Person');
  await page.getByTestId('path-add').click();
  assert.equal(await text(page, 'path-query'), 'MATCH (n0:Person)-[r1:LIVES_IN]->(n1:City)\nRETURN n0, r1, n1');
  const hops = (await serverTable('MATCH (:Person)-[:LIVES_IN]->(:City) RETURN count(*) AS c')).data[0][0];
  assert.ok(hops > 0);
  const wanted = `${hops.toLocaleString('en-US')} row${hops === 1 ? '' : 's'}`;
  await until(page, (expected) => document.querySelector('[data-testid="path-count-1"]')?.textContent === expected, wanted);
  assert.ok(probes.length > 0 && probes.every((body) => body.as_graph === false));
  await shoot(page, 'path-count');
  await closeClean(context, errors);
});

test('the path card\'s query handed to the editor runs with its values until it is edited', async () => {
  const { page, context, errors } = await openEditor();
  await until(page, () => document.querySelector('[data-testid="path-start"]')?.options.length > 0);
  await page.getByTestId('path-start').selectOption('Person');
  const filter = page.locator('[data-testid="path-card"] .trnv-path-filter').first();
  await filter.getByLabel('filter property').selectOption('name');
  await filter.getByLabel('filter operator').selectOption('contains');
  await filter.getByLabel('filter value').fill('A');
  await page.getByTestId('path-add').click();
  const generated = 'MATCH (n0:Person)-[r1:LIVES_IN]->(n1:City)\nWHERE toLower(toString(n0.name)) CONTAINS $p0\nRETURN n0, r1, n1';
  assert.equal(await text(page, 'path-query'), generated);
  // What the server answers to that text with its value: the rows Run must show.
  const response = await fetch(new URL('api/cypher', server.info.url), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query: generated, params: { p0: 'a' }, limit: null, as_graph: false }),
  });
  const rows = (await response.json()).data[0].length;
  assert.ok(rows > 0);
  const shownRows = async () => {
    await page.getByTestId('query-table').waitFor();
    assert.equal(await page.getByTestId('query-error').isHidden(), true);
    assert.match(await text(page, 'query-status'), new RegExp(`^${rows} rows? in `));
    assert.equal(await page.locator('[data-testid="query-table"] tbody tr').count(), rows);
  };

  // "to editor", then the Cypher card's Run: the value goes with the text, never into it.
  await page.getByTestId('path-copy').click();
  assert.equal(await editorText(page), generated);
  await page.getByTestId('query-run').click();
  await shownRows();
  await shoot(page, 'generated-run');

  // An edit forgets the value: the edited text runs as typed, and the engine names what is missing.
  await page.getByTestId('destination-query').click();
  await replaceQuery(page, generated.replace('RETURN n0, r1, n1', 'RETURN n0.name AS name'));
  await page.getByTestId('query-run').click();
  await page.getByTestId('query-error').waitFor();
  assert.match(await text(page, 'query-error'), /Missing parameter: \$p0/);

  // "Run path" loads the text with its value as well; the card's Run then runs it as a table.
  await page.getByTestId('destination-query').click();
  await page.getByTestId('path-run').click();
  await until(page, () => /node(s)? in the result/.test(document.querySelector('[data-testid="query-status"]')?.textContent ?? ''));
  await page.getByTestId('destination-query').click();
  assert.equal(await editorText(page), generated);
  await page.getByTestId('query-run').click();
  await shownRows();
  await closeClean(context, errors);
});

// A box on the page, in CSS pixels.
const box = (locator) => locator.evaluate((element) => {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
});

// Runs a query from the Query destination and waits for the status (or error) it must end with.
async function runAndWait(page, query, done) {
  await page.getByTestId('destination-query').click();
  await replaceQuery(page, query);
  await page.keyboard.press('Control+Enter');
  await until(
    page,
    (source) => {
      const status = document.querySelector('[data-testid="query-status"]')?.textContent ?? '';
      const error = document.querySelector('[data-testid="query-error"]');
      const seen = error && !error.hidden ? `error: ${error.textContent}` : status;
      return new RegExp(source).test(seen);
    },
    done.source,
  );
}

// What the results card shows: the parts a person sees, each by whether it is on screen.
const shown = (page) =>
  page.evaluate(() => {
    const visible = (id) => [...document.querySelectorAll(`[data-testid="${id}"]`)].some((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
    return Object.fromEntries(['query-table', 'query-csv', 'query-page', 'query-plan', 'query-profile', 'query-error'].map((id) => [id, visible(id)]));
  });

test('every result kind replaces the one before it whole: table, plan, error and profile', async () => {
  const { page, context, errors } = await openEditor();
  await runAndWait(page, pagedQuery, /^230 rows in /);
  assert.deepEqual(await shown(page), { 'query-table': true, 'query-csv': true, 'query-page': true, 'query-plan': false, 'query-profile': false, 'query-error': false });

  // EXPLAIN after the table: the plan alone, straight under its status line.
  await runAndWait(page, 'EXPLAIN MATCH (p:Person) RETURN p.name LIMIT 3', /^query plan — \d+ steps?, not executed$/);
  await shoot(page, 'explain-after-table');
  assert.deepEqual(await shown(page), { 'query-table': false, 'query-csv': false, 'query-page': false, 'query-plan': true, 'query-profile': false, 'query-error': false });
  const status = await box(page.getByTestId('query-status'));
  const plan = await box(page.getByTestId('query-plan'));
  assert.ok(plan.top - status.bottom < 40, `the plan follows its status line: status ends at ${status.bottom}, plan starts at ${plan.top}`);
  assert.equal(await page.getByText(/returned query rows CSV/).count(), 0, 'no CSV button offers the previous rows');

  // A table after the plan, then an engine error after the table: each leaves nothing behind.
  await runAndWait(page, pagedQuery, /^230 rows in /);
  assert.deepEqual(await shown(page), { 'query-table': true, 'query-csv': true, 'query-page': true, 'query-plan': false, 'query-profile': false, 'query-error': false });
  await runAndWait(page, 'MATCH (n:Person) RETURN m', /^error: .*'m'/);
  await shoot(page, 'error-after-table');
  assert.deepEqual(await shown(page), { 'query-table': false, 'query-csv': false, 'query-page': false, 'query-plan': false, 'query-profile': false, 'query-error': true });

  // A profiled table after the error, then a plan after the profile.
  await runAndWait(page, 'PROFILE MATCH (p:Person) RETURN p.name AS name', /^\d+ rows? in /);
  assert.deepEqual(await shown(page), { 'query-table': true, 'query-csv': true, 'query-page': true, 'query-plan': false, 'query-profile': true, 'query-error': false });
  await runAndWait(page, 'EXPLAIN MATCH (p:Person) RETURN p.name LIMIT 3', /^query plan — \d+ steps?, not executed$/);
  assert.deepEqual(await shown(page), { 'query-table': false, 'query-csv': false, 'query-page': false, 'query-plan': true, 'query-profile': false, 'query-error': false });
  await closeClean(context, errors);
});

test('a profile reads one clause a line: name, rows in and out, a visible bar and its time', async () => {
  const { page, context, errors } = await openEditor();
  await runAndWait(
    page,
    'PROFILE MATCH (p:Person)-[:LIVES_IN]->(c:City) WHERE p.rank >= 0 RETURN c.name AS city, count(p) AS people ORDER BY people DESC',
    /^\d+ rows? in /,
  );
  const profile = page.getByTestId('query-profile');
  await profile.scrollIntoViewIfNeeded();
  const file = path.join(shots, 'trnv-query-profile.png');
  const png = await page.screenshot({ path: file });
  assert.match(await profile.locator('.trnv-hint').first().textContent(), /^profile — \d+ clauses?, [\d,]+ µs in the engine$/);
  const rows = await profile.locator('.trnv-profile-row').evaluateAll((lines) =>
    lines.map((line) => {
      const part = (name) => {
        const element = line.querySelector(`.${name}`);
        const r = element.getBoundingClientRect();
        return { text: element.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
      };
      return {
        clause: part('trnv-profile-clause'), rows: part('trnv-profile-rows'), bar: part('trnv-profile-bar'),
        fill: part('trnv-profile-fill'), us: part('trnv-profile-us'), share: parseFloat(line.querySelector('.trnv-profile-fill').style.width),
      };
    }),
  );
  assert.ok(rows.length >= 3, `one line per clause: ${rows.length}`);
  const header = await box(profile.locator('.trnv-hint').first());
  const lineHeight = await profile.locator('.trnv-profile-clause').first().evaluate((e) => parseFloat(getComputedStyle(e).fontSize) * 1.6);
  for (const { clause, rows: counts, bar, fill, us, share } of rows) {
    const name = clause.text;
    assert.match(counts.text, /^[\d,]+ → [\d,]+$/);
    assert.match(us.text, /^[\d,]+ µs$/);
    assert.ok(clause.top >= header.bottom - 1, `${name}: under the header`);
    // One line each: nothing wraps, and the four parts stand side by side in order.
    for (const part of [clause, counts, us]) assert.ok(part.height <= lineHeight, `${name}: "${part.text}" is one line high (${part.height} px)`);
    const middle = (part) => (part.top + part.bottom) / 2;
    for (const part of [counts, bar, us]) assert.ok(Math.abs(middle(part) - middle(clause)) < 6, `${name}: on the clause's line`);
    assert.ok(clause.right <= counts.left + 0.5, `${name}: the clause ends before its rows (${clause.right} > ${counts.left})`);
    assert.ok(counts.right <= bar.left + 0.5, `${name}: the rows end before the bar`);
    assert.ok(bar.right <= us.left + 0.5, `${name}: the bar ends before the time`);
    // The bar is on screen and its fill is the clause's share of the slowest clause.
    assert.ok(bar.width >= 60 && bar.height >= 4, `${name}: the bar is ${bar.width}×${bar.height}`);
    assert.ok(Math.abs(fill.width - (bar.width * share) / 100) < 1.5, `${name}: fill ${fill.width} of ${bar.width} for ${share}%`);
    assert.ok(fill.height >= 4 && fill.width >= 0.014 * bar.width, `${name}: the fill shows`);
  }
  const slowest = rows.reduce((a, b) => (b.share > a.share ? b : a));
  assert.equal(slowest.share, 100);
  const [r, g, b] = await screenshotPixel(page, png, (slowest.fill.left + slowest.fill.right) / 2, (slowest.fill.top + slowest.fill.bottom) / 2);
  assert.ok(Math.abs(r - 0x79) < 12 && Math.abs(g - 0xc4) < 12 && Math.abs(b - 0xea) < 12, `the slowest bar is drawn in the accent colour, got ${[r, g, b]}`);
  await closeClean(context, errors);
});

test('the Query destination\'s cards follow its title and description', async () => {
  const { page, context, errors } = await openQuery();
  const section = page.getByTestId('workspace-query');
  await section.getByTestId('cypher-section').waitFor();
  await shoot(page, 'destination');
  const title = await box(section.locator('.trnv-destination-title'));
  const description = await box(section.locator('.trnv-destination-description'));
  const cypher = await box(section.getByTestId('cypher-section'));
  const pathCard = await box(section.locator('section', { has: page.getByRole('heading', { name: 'Path', exact: true }) }));
  assert.ok(description.top >= title.bottom - 0.5, 'the description reads under the title');
  for (const [name, card] of [['Cypher', cypher], ['Path', pathCard]]) {
    assert.ok(card.top >= description.bottom, `${name} starts under the description`);
    assert.ok(card.top - description.bottom <= 16, `${name} follows the description: ${card.top - description.bottom} px between them`);
  }
  assert.ok(Math.abs(cypher.top - pathCard.top) < 1 && cypher.right <= pathCard.left, 'the two cards stand side by side');
  await closeClean(context, errors);
});

test('a table wider than the card splits no id or type name over two lines', async () => {
  const { page, context, errors } = await openEditor();
  const sentence = 'a sentence of plain words that a cell may wrap between its words wherever the table needs the room';
  const texts = ['first', 'second', 'third'].map((name) => `'${sentence}' AS ${name}`).join(', ');
  await runAndWait(page, `UNWIND range(1000000, 1000004) AS id RETURN id, 'PackageMaintainer' AS type, ${texts}`, /^5 rows in /);
  await shoot(page, 'wide-table');
  // A word cut over two lines draws as two boxes; the sentences beside it have blanks to wrap at.
  const split = await page.$$eval('[data-testid="query-table"] tbody tr', (rows) =>
    rows.flatMap((row) =>
      [...row.querySelectorAll('.trnv-record-cell')]
        .filter((cell) => !/\s/.test(cell.textContent) && cell.getClientRects().length > 1)
        .map((cell) => cell.textContent),
    ),
  );
  assert.deepEqual(split, []);

  // A value with no blank in it, opened whole, still wraps inside the card.
  await runAndWait(page, `RETURN 1 AS id, '${'x'.repeat(3000)}' AS blob`, /^1 row in /);
  await page.locator('[data-testid="query-table"] summary').first().click();
  const fits = await page.getByTestId('query-table').evaluate((table) => [table.getBoundingClientRect().width, table.parentElement.clientWidth]);
  assert.ok(fits[0] <= fits[1], `the opened value makes the table ${fits[0]} px wide in a card of ${fits[1]} px`);
  await closeClean(context, errors);
});

test('the caret of a syntax error stands under the column the parser names', async () => {
  const { page, context, errors } = await openEditor();
  await runAndWait(page, 'MATCH (n:Person RETURN n', /^error: /);
  await shoot(page, 'caret');
  // The engine's text ends with the query line and a line holding only the caret; the caret's
  // box must sit over the same character of the line above it.
  const placed = await page.getByTestId('query-error').evaluate((element) => {
    const text = document.createTreeWalker(element, NodeFilter.SHOW_TEXT).nextNode();
    const whole = text.textContent;
    const caretLine = whole.lastIndexOf('\n');
    const queryLine = whole.lastIndexOf('\n', caretLine - 1);
    const column = whole.indexOf('^', caretLine) - caretLine - 1;
    const boxOf = (at) => {
      const range = document.createRange();
      range.setStart(text, at);
      range.setEnd(text, at + 1);
      return range.getBoundingClientRect();
    };
    const over = boxOf(queryLine + 1 + column);
    const caret = boxOf(caretLine + 1 + column);
    return { named: whole[queryLine + 1 + column], over: over.left, caret: caret.left };
  });
  assert.equal(placed.named, 'R');
  assert.ok(Math.abs(placed.caret - placed.over) < 1, `the caret at ${placed.caret} px, the character it names at ${placed.over} px`);
  await closeClean(context, errors);
});
