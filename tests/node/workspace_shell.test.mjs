// The workspace shell and the inspector panels in Debian chromium, built from the client's modules
// on the harness page: navigation, keyboard, drawers, counts, the selection card, search, the
// selected-type pickers and the layout picker, with every action recorded as the controller would
// receive it. Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { serveHarnessPage } from './harness_page.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
let harness;
let browser;

before(async () => {
  harness = await serveHarnessPage('trnv-shell-');
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  harness?.close();
});

// A page with the shell and the panels mounted as the controller mounts them; every handler call
// lands in window.__calls as [name, ...arguments].
async function openShell(viewport = { width: 1200, height: 760 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(harness.url);
  await page.waitForFunction(() => window.__harness !== undefined);
  await page.evaluate(() => {
    const h = window.__harness;
    window.__calls = [];
    // A test may act on a call too, through window.__on[name].
    window.__on = {};
    const record = (name) => (...args) => {
      window.__calls.push([name, ...args]);
      window.__on[name]?.(...args);
    };
    const names = (list) => Object.fromEntries(list.map((name) => [name, record(name)]));
    const root = document.createElement('div');
    h.app.append(root);
    window.__root = root;
    window.__ws = new h.Workspace(root, names([
      'destinationChanged', 'setScope', 'fitVisible', 'zoom', 'focusSelection', 'showSelectionRows', 'clearSelection', 'inspectType',
    ]));
    const hosts = window.__ws.panelHosts;
    window.__readability = new h.PresentationControls(hosts.appearance, () => 'r1');
    window.__panels = new h.Panels(hosts.inspector, {
      ...names([
        'runQuery', 'expand', 'collapse', 'browseType', 'search', 'loadHits', 'focusHandle', 'selectHandles', 'showEntities',
        'setColorBy', 'setSizeBy', 'setCaptionBy', 'setLayoutKernel', 'saveQuery', 'deleteQuery', 'showTypeTable',
      ]),
      validateQuery: async () => [],
    }, null, hosts);
    window.__startCalls = window.__calls.splice(0);
  });
  return { page, errors };
}

const calls = (page) => page.evaluate(() => window.__calls.splice(0));
const text = (page, id) => page.getByTestId(id).textContent();
const focusedId = (page) => page.evaluate(() => document.activeElement?.dataset?.testid ?? null);

test('the shell starts in Explore with the schema scope, zero counts and closed panels', async () => {
  const { page, errors } = await openShell();
  assert.equal(await text(page, 'graph-name'), 'Knowledge graph');
  assert.equal(await text(page, 'connection'), 'connecting');
  assert.equal(await text(page, 'source-count'), 'Source loading…');
  assert.equal(await text(page, 'scope-label'), 'Schema · types and relationships');
  assert.deepEqual(await page.evaluate(() => ({ ...window.__root.dataset })), { destination: 'explore', scope: 'schema' });
  assert.equal(await page.locator('.trnv-scope-counts').textContent(), 'Instances: loaded 0 · visible 0 · selected 0');
  assert.equal(await page.getByTestId('workspace-data').isVisible(), false);
  assert.equal(await page.getByTestId('workspace-query').isVisible(), false);
  assert.equal(await page.getByTestId('drawer').isVisible(), false);
  assert.equal(await page.getByTestId('inspector').isVisible(), false);
  assert.equal(await page.getByTestId('empty-exploration').isVisible(), false);
  for (const id of ['focus-selection', 'show-selection-rows', 'clear-selection']) assert.equal(await page.getByTestId(id).isDisabled(), true, id);
  assert.equal(await page.getByTestId('destination-explore').getAttribute('aria-selected'), 'true');
  assert.equal(await page.getByTestId('scope-schema').getAttribute('aria-pressed'), 'true');
  assert.deepEqual(await page.evaluate(() => window.__startCalls), [['destinationChanged', 'explore']]);
  // Accessible names of the chrome a screen reader announces.
  assert.equal(await page.getByRole('navigation', { name: 'Workspace' }).count(), 1);
  assert.equal(await page.getByRole('tablist', { name: 'Workspace destination' }).count(), 1);
  assert.equal(await page.getByRole('toolbar', { name: 'Canvas controls' }).count(), 1);
  assert.equal(await page.getByRole('group', { name: 'Graph presentation' }).count(), 1);
  assert.equal(await page.getByRole('button', { name: 'Zoom out' }).textContent(), '−');
  assert.deepEqual(errors, []);
  await page.close();
});

test('destinations keep the canvas laid out and move with the arrow, Home and End keys', async () => {
  const { page } = await openShell();
  await calls(page);
  const canvasBox = await page.getByTestId('canvas').boundingBox();
  await page.getByTestId('destination-data').click();
  assert.equal(await page.getByTestId('workspace-data').isVisible(), true);
  assert.equal(await text(page, 'scope-label'), 'Data · visible records');
  const explore = await page.evaluate(() => {
    const section = document.getElementById('workspace-explore');
    return { inert: section.inert, hidden: section.getAttribute('aria-hidden') };
  });
  assert.deepEqual(explore, { inert: true, hidden: 'true' });
  assert.deepEqual(await page.getByTestId('canvas').boundingBox(), canvasBox, 'the GPU viewport never collapses');
  await page.evaluate(() => window.__ws.setDataScope('Data · 12 records'));
  assert.equal(await text(page, 'scope-label'), 'Data · 12 records');

  await page.getByTestId('destination-explore').click();
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focusedId(page), 'destination-query');
  assert.equal(await text(page, 'scope-label'), 'Query · source scope');
  assert.equal(await page.getByTestId('destination-query').getAttribute('tabindex'), '0');
  assert.equal(await page.getByTestId('destination-explore').getAttribute('tabindex'), '-1');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focusedId(page), 'destination-explore');
  await page.keyboard.press('End');
  assert.equal(await focusedId(page), 'destination-query');
  await page.keyboard.press('Home');
  assert.equal(await focusedId(page), 'destination-explore');
  assert.deepEqual((await calls(page)).map((call) => call[1]), ['data', 'explore', 'query', 'explore', 'query', 'explore']);

  // A destination reached from elsewhere takes the focus to its tab.
  await page.getByTestId('fit-visible').focus();
  await page.evaluate(() => window.__ws.panelHosts.revealQuery());
  assert.equal(await focusedId(page), 'destination-query');
  await page.close();
});

test('a drawer opens on its button, keeps the focus inside and closes on Escape', async () => {
  const { page } = await openShell();
  await page.getByTestId('drawer-appearance').click();
  assert.equal(await page.getByTestId('drawer').isVisible(), true);
  assert.equal(await text(page, 'drawer-title'), 'Appearance');
  assert.equal(await page.getByTestId('drawer-appearance-body').isVisible(), true);
  assert.equal(await page.getByTestId('drawer-filters-body').isVisible(), false);
  assert.equal(await page.getByTestId('drawer-appearance').getAttribute('aria-expanded'), 'true');
  assert.equal(await focusedId(page), 'drawer-close');
  // The appearance drawer holds the readability section and then the selected-type section.
  assert.deepEqual(
    await page.$$eval('[data-testid="drawer-appearance-body"] > section > h3', (h) => h.map((x) => x.textContent)),
    ['Readability', 'Selected type'],
  );
  await page.screenshot({ path: path.join(shots, 'trnv-shell-appearance-drawer.png') });

  // Shift+Tab on the first control wraps to the last, Tab on the last back to the first. The
  // caption row is hidden, so its picker is not among them.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedId(page), 'size-by');
  await page.keyboard.press('Tab');
  assert.equal(await focusedId(page), 'drawer-close');

  // The other drawer's button switches the drawer; its own button closes it.
  await page.getByTestId('drawer-filters').click();
  assert.equal(await text(page, 'drawer-title'), 'Filters');
  assert.equal(await page.getByTestId('drawer-appearance').getAttribute('aria-expanded'), 'false');
  assert.equal(await page.getByTestId('drawer-filters-body').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.getByTestId('drawer').isVisible(), false);
  assert.equal(await focusedId(page), 'drawer-filters', 'closing returns the focus to the opener');
  assert.equal(await page.getByTestId('drawer-filters').getAttribute('aria-expanded'), 'false');

  // Navigating away closes the drawer without moving the focus to its button.
  await page.getByTestId('drawer-filters').click();
  await page.evaluate(() => window.__ws.navigate('data'));
  assert.equal(await page.getByTestId('drawer').isVisible(), false);
  assert.notEqual(await focusedId(page), 'drawer-filters');
  await page.close();
});

test('Escape closes the drawer before the inspector, and nothing under a modal dialog', async () => {
  const { page } = await openShell();
  await page.getByTestId('inspector-open').click();
  assert.equal(await page.getByTestId('inspector').isVisible(), true);
  assert.equal(await focusedId(page), 'inspector-close');
  await page.getByTestId('drawer-filters').click();
  await page.evaluate(() => {
    const dialog = document.createElement('dialog');
    dialog.textContent = 'modal';
    document.body.append(dialog);
    dialog.showModal();
    window.__dialog = dialog;
  });
  const escaped = await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    document.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(escaped, false);
  assert.equal(await page.evaluate(() => window.__ws.drawerOpen), 'filters', 'a modal dialog keeps the drawer open');
  await page.evaluate(() => window.__dialog.close());
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.__ws.drawerOpen), null);
  assert.equal(await page.getByTestId('inspector').isVisible(), true, 'only the drawer closed');
  await page.keyboard.press('Escape');
  assert.equal(await page.getByTestId('inspector').isVisible(), false);
  assert.equal(await focusedId(page), 'inspector-open');
  await page.getByTestId('inspector-open').click();
  await page.getByTestId('inspector-close').click();
  assert.equal(await page.getByTestId('inspector').isVisible(), false);
  assert.equal(await focusedId(page), 'inspector-open');
  await page.close();
});

test('session, connection, counts and notices are shown as given', async () => {
  const { page } = await openShell();
  await page.evaluate(() => {
    window.__ws.setSession({ graph: 'C:\\data\\g.trn', stats: { node_count: 1234567, edge_count: 8901 } });
    window.__ws.setConnected(true);
  });
  assert.equal(await text(page, 'graph-name'), 'g.trn');
  assert.equal(await page.getByTestId('graph-name').getAttribute('title'), 'C:\\data\\g.trn');
  assert.equal(await text(page, 'source-count'), 'Source 1,234,567 nodes · 8,901 relations');
  assert.equal(await text(page, 'connection'), 'Connected');
  assert.equal(await page.getByTestId('connection').evaluate((e) => e.classList.contains('trnv-connected')), true);
  await page.evaluate(() => window.__ws.setSession({ graph: '/srv/graphs/', stats: { node_count: 1, edge_count: 0 } }));
  assert.equal(await text(page, 'graph-name'), '/srv/graphs/');
  await page.evaluate(() => window.__ws.setConnected(false));
  assert.equal(await text(page, 'connection'), 'Disconnected');

  // Only a type selected: a reference exists, but no instance to show rows of.
  const counts = { loaded: 0, visible: 0, selected: 0, hiddenSelected: 0, types: 3, hasSelection: true, canFocus: true };
  await page.evaluate((counts) => window.__ws.setCounts(counts), counts);
  assert.equal(await page.getByTestId('show-selection-rows').isDisabled(), true);
  assert.equal(await page.getByTestId('clear-selection').isDisabled(), false);
  assert.equal(await page.getByTestId('focus-selection').isDisabled(), false);
  await page.evaluate((counts) => window.__ws.setCounts({ ...counts, loaded: 12345, visible: 12000, selected: 4, hiddenSelected: 2, sharedSelection: true }), counts);
  assert.equal(await page.locator('.trnv-scope-counts').textContent(), 'Instances: loaded 12,345 · visible 12,000 · selected 4 · 2 selected hidden or unloaded');
  assert.equal(await text(page, 'count-loaded'), '12,345');
  assert.equal(await page.locator('.trnv-scope-counts').getAttribute('title'), 'Instance counts; 3 schema types are counted separately; 2 selected instances are hidden');
  assert.equal(await text(page, 'clear-selection'), 'Clear selection (shared)');
  assert.equal(await page.getByTestId('show-selection-rows').isDisabled(), false);

  await page.evaluate(() =>
    window.__ws.setNotices([
      { kind: 'filter', message: 'filter hides 3 nodes' },
      { kind: 'error', message: '<b>refused</b>' },
    ]),
  );
  assert.equal(await text(page, 'workspace-notice'), 'filter hides 3 nodes · <b>refused</b>');
  assert.equal(await text(page, 'error-banner'), '<b>refused</b>', 'messages enter as text');
  assert.equal(await page.getByTestId('workspace-notice').isVisible(), true);
  await page.evaluate(() => window.__ws.setNotices([]));
  assert.equal(await page.getByTestId('workspace-notice').isVisible(), false);
  await page.close();
});

test('scope, type picker and canvas controls report the intent to the controller', async () => {
  const { page } = await openShell();
  await calls(page);
  await page.getByTestId('scope-instances').click();
  assert.equal(await page.getByTestId('empty-exploration').isVisible(), true, 'nothing is loaded');
  assert.equal(await text(page, 'scope-label'), 'Instances · loaded exploration');
  await page.getByTestId('schema-context').check();
  assert.equal(await page.getByTestId('empty-exploration').isVisible(), false, 'schema context shows the types');
  assert.equal(await page.getByTestId('schema-context').evaluate((e) => e.parentElement.title), 'Include type nodes alongside loaded instances');
  await page.getByTestId('schema-context').uncheck();
  await page.getByTestId('empty-browse-types').click();
  assert.equal(await page.evaluate(() => window.__root.dataset.scope), 'schema');
  await page.getByTestId('fit-visible').click();
  await page.getByTestId('zoom-out').click();
  await page.getByTestId('zoom-in').click();
  await page.evaluate(() => window.__ws.setCounts({ loaded: 2, visible: 2, selected: 1, hiddenSelected: 0, types: 2, hasSelection: true, canFocus: true }));
  await page.getByTestId('focus-selection').click();
  await page.getByTestId('show-selection-rows').click();
  await page.getByTestId('inspector-open').click();
  await page.getByTestId('clear-selection').click();
  await page.evaluate(() => window.__ws.setTypes([{ slot: 0, name: 'Person' }, { slot: 2, name: 'Company' }]));
  assert.deepEqual(await page.$$eval('[data-testid="browse-type-picker"] option', (o) => o.map((x) => `${x.value}=${x.textContent}`)), [
    '=Inspect a type…', '0=Person', '2=Company',
  ]);
  await page.getByTestId('inspector-close').click();
  await page.getByTestId('browse-type-picker').selectOption('2');
  assert.equal(await page.getByTestId('inspector').isVisible(), true, 'choosing a type opens the inspector');
  assert.deepEqual(await calls(page), [
    ['setScope', 'instances', false],
    ['setScope', 'instances', true],
    ['setScope', 'instances', false],
    ['setScope', 'schema', false],
    ['fitVisible'],
    ['zoom', 1 / 1.25],
    ['zoom', 1.25],
    ['focusSelection'],
    ['showSelectionRows'],
    ['clearSelection'],
    ['inspectType', 2],
  ]);
  await page.evaluate(() => window.__ws.setInspectedType(null));
  assert.equal(await page.getByTestId('browse-type-picker').inputValue(), '');

  // The controller moving the scope shows it without handing it back, in Explore, inspector shut.
  await page.evaluate(() => window.__ws.navigate('query'));
  await calls(page);
  await page.evaluate(() => window.__ws.showInstances());
  assert.deepEqual(await page.evaluate(() => ({ ...window.__root.dataset })), { destination: 'explore', scope: 'instances' });
  assert.equal(await page.getByTestId('scope-instances').getAttribute('aria-pressed'), 'true');
  assert.equal(await page.getByTestId('inspector').isVisible(), false);
  assert.deepEqual(await calls(page), [['destinationChanged', 'explore']]);
  await page.close();
});

const preview = {
  scope: 'node',
  slot: 7,
  node_type: 'Person',
  title: '',
  relationships: [
    { name: 'WORKS_AT', direction: 'out', other_type: 'Company', count: 1200 },
    { name: 'KNOWS', direction: 'in', other_type: 'Person', count: 3 },
  ],
  total_edges: 1203,
  max_nodes: 5000,
};

test('the selection card previews an expansion and asks for the limit in the box', async () => {
  const { page } = await openShell();
  await page.evaluate(() => window.__ws.openInspector());
  assert.equal(await text(page, 'selection-hint'), 'Click a node to see what expanding it would add.');
  const long = 'x'.repeat(130);
  const rows = await page.evaluate(
    ([preview, long]) =>
      window.__panels.showPreview(preview, {
        slot: 7,
        node_type: 'Person',
        properties: [
          ['name', { state: 'value', value: { type: 'string', value: 'Ada' } }],
          ['age', 36],
          ['bio', long],
          ['tags', ['a', 'b']],
        ],
      }),
    [preview, long],
  );
  assert.equal(rows, 2);
  assert.equal(await text(page, 'selection-title'), 'Person node — Person');
  assert.equal(await text(page, 'browse-type'), 'Browse more Person');
  assert.equal(await text(page, 'preview-summary'), '1,203 edges across 2 relationships — up to 5,000 nodes per expansion');
  assert.deepEqual(await page.$$eval('.trnv-preview-row', (r) => r.map((x) => x.textContent)), ['WORKS_AT → Company1,200expand', 'KNOWS ← Person3expand']);
  assert.deepEqual(await page.$$eval('[data-testid="node-properties"] dd', (d) => d.map((x) => x.firstElementChild.tagName)), ['SPAN', 'SPAN', 'DETAILS', 'SPAN']);
  assert.equal(await page.locator('.trnv-full-value summary').textContent(), `${'x'.repeat(70)}… · read full value`);
  assert.equal(await page.locator('.trnv-full-value > div').textContent(), long);
  assert.deepEqual(await page.$$eval('[data-testid="node-properties"] dd > span', (d) => d.map((x) => x.textContent)), ['Ada', '36', '["a","b"]']);
  await page.screenshot({ path: path.join(shots, 'trnv-shell-selection.png') });

  await calls(page);
  const limit = page.getByTestId('expand-limit');
  assert.equal(await limit.getAttribute('placeholder'), 'server default');
  await page.getByTestId('expand-WORKS_AT-out').click();
  await limit.fill('25');
  await page.getByTestId('expand-KNOWS-in').click();
  await limit.fill('0');
  await page.getByTestId('browse-type').click();
  await limit.fill('-3');
  await page.getByTestId('expand-WORKS_AT-out').click();
  await page.getByTestId('collapse').click();
  assert.deepEqual(await calls(page), [
    ['expand', 7, 'WORKS_AT', 'out', null],
    ['expand', 7, 'KNOWS', 'in', 25],
    ['browseType', 'Person', null],
    ['expand', 7, 'WORKS_AT', 'out', null],
    ['collapse', 7],
  ]);

  await page.evaluate((preview) => window.__panels.showPreview({ ...preview, scope: 'type', relationships: [preview.relationships[0]], total_edges: 1200 }, null), preview);
  assert.equal(await text(page, 'selection-title'), 'Person (type)');
  assert.equal(await text(page, 'browse-type'), 'Browse Person instances');
  assert.equal(await text(page, 'preview-summary'), '1,200 edges across 1 relationship — up to 5,000 nodes per expansion');
  assert.equal(await page.getByTestId('node-properties').count(), 0);
  await page.evaluate((preview) => window.__panels.showPreview({ ...preview, relationships: [], total_edges: 0 }), preview);
  assert.equal(await text(page, 'preview-summary'), 'no relationships to expand');
  await page.evaluate(() => window.__panels.clearSelection());
  assert.equal(await text(page, 'selection-hint'), 'Click a node to see what expanding it would add.');
  await page.close();
});

test('search runs on Enter and the button, offers to load cold hits and re-resolves slots', async () => {
  const { page } = await openShell();
  await page.evaluate(() => {
    window.__ws.openInspector();
    window.__panels.setNodeTypes(['Person', 'City']);
  });
  assert.deepEqual(await page.$$eval('[data-testid="search-type"] option', (o) => o.map((x) => `${x.value}=${x.textContent}`)), ['=any type', 'Person=Person', 'City=City']);
  assert.equal(await page.getByTestId('search-input').getAttribute('placeholder'), 'title contains…');
  await page.getByTestId('search-input').fill('Ad');
  await page.getByTestId('search-input').press('Enter');
  await page.getByTestId('search-type').selectOption('City');
  await page.getByTestId('search-run').click();
  assert.deepEqual(await calls(page), [['search', 'Ad', null], ['search', 'Ad', 'City']]);

  const handle = (id) => ({ generation: 'g', node_id: id });
  const count = await page.evaluate(
    (hits) => window.__panels.showSearch({ stamp: null, property: 'title', bound: { returned: 3, total: 3, truncated: false }, hits }),
    [
      { label: 'Ada', node_type: 'Person', handle: handle(1), slot: 3 },
      { label: 'Adam', node_type: 'Person', handle: handle(2), slot: null },
      { label: 'Adelaide', node_type: 'City', handle: null, slot: null },
    ],
  );
  assert.equal(count, 3);
  assert.equal(await text(page, 'search-status'), '3 hits on title');
  assert.equal(await text(page, 'search-load'), 'load 1 into view');
  const hits = page.locator('[data-testid="search-hits"] .trnv-hit');
  assert.deepEqual(await hits.allTextContents(), ['Ada · Person', 'Adam · Person (not loaded)', 'Adelaide · City (not loaded)']);
  assert.deepEqual(await hits.evaluateAll((b) => b.map((x) => x.disabled)), [false, false, true]);
  assert.deepEqual(await page.evaluate(() => window.__panels.loadedHitSlots()), [3]);
  await page.getByTestId('search-load').click();
  await hits.nth(1).click();
  assert.deepEqual(await calls(page), [['loadHits', [handle(2)]], ['focusHandle', handle(2)]]);

  // After a change of topology the hits are looked up again by handle.
  await page.evaluate(() => window.__panels.refreshSearch((h) => (h.node_id === 2 ? 9 : null)));
  assert.deepEqual(await hits.allTextContents(), ['Ada · Person (not loaded)', 'Adam · Person', 'Adelaide · City (not loaded)']);
  assert.deepEqual(await page.evaluate(() => window.__panels.loadedHitSlots()), [9]);
  assert.equal(await page.getByTestId('search-load').textContent(), 'load 1 into view');

  await page.evaluate(() => window.__panels.showSearch({ stamp: null, property: 'title', bound: { returned: 1, total: 4000, truncated: true }, hits: [{ label: 'Ada', node_type: 'Person', handle: { generation: 'g', node_id: 1 }, slot: 3 }] }));
  assert.equal(await text(page, 'search-status'), 'showing 1 of 4,000 hits on title');
  assert.equal(await page.getByTestId('search-status').evaluate((e) => e.classList.contains('trnv-warn')), true);
  assert.equal(await page.getByTestId('search-load').count(), 0);
  await page.close();
});

const stats = {
  node_type: 'Person',
  node_count: 12000,
  properties: [
    { name: 'city', value_type: 'String', non_null: 11000, unique: 40, approx: false },
    { name: 'age', value_type: 'int64', non_null: 9000, unique: 70, approx: true },
    { name: 'name', value_type: 'string', non_null: 12000, unique: 11800, approx: false },
  ],
  categorical_candidates: ['city', 'country'],
  numeric_candidates: ['age'],
  caption_candidate: 'name',
  sampled: false,
  exact_scan_ceiling: 50000,
};

test('the selected-type card offers the statistics and shows the shared choice', async () => {
  const { page } = await openShell();
  await page.getByTestId('drawer-appearance').click();
  const options = (id) => page.$$eval(`[data-testid="${id}"] option`, (o) => o.map((x) => x.textContent));
  assert.equal(await page.getByTestId('caption-by').isVisible(), false, 'a single caption option hides its row');
  await page.getByTestId('color-by').selectOption({ index: 0 });
  await page.getByTestId('caption-by').evaluate((e) => e.dispatchEvent(new Event('change')));
  assert.deepEqual(await calls(page), [['setColorBy', null]], 'no caption request before any statistics');

  const result = await page.evaluate((stats) => window.__panels.showPropertyStats(stats, 'nickname'), stats);
  assert.deepEqual(result, { offered: 2, approximate: 1 });
  assert.deepEqual(await options('color-by'), ['capability', 'city — 40 distinct, 11000 set', 'country']);
  assert.deepEqual(await options('size-by'), ['uniform', 'age — 70+ (approximate) distinct, 9000 set']);
  assert.deepEqual(await options('caption-by'), ['title (as stored)', 'city — 40 distinct, 11000 set', 'name — 11800 distinct, 12000 set', 'nickname']);
  assert.equal(await page.getByTestId('caption-by').inputValue(), 'nickname');
  assert.equal(await text(page, 'appearance-note'), 'Person: 12,000 nodes · 1 of 2 channels report approximate distinct counts');
  assert.equal(await page.getByTestId('appearance-note').evaluate((e) => e.classList.contains('trnv-warn')), true);

  await page.getByTestId('color-by').selectOption({ label: 'country' });
  await page.getByTestId('size-by').selectOption({ index: 1 });
  await page.getByTestId('caption-by').selectOption('name');
  await page.getByTestId('caption-by').selectOption('');
  assert.deepEqual(await calls(page), [
    ['setColorBy', { kind: 'property', name: 'country' }],
    ['setSizeBy', { kind: 'property', name: 'age' }],
    ['setCaptionBy', 'Person', 'name'],
    ['setCaptionBy', 'Person', null],
  ]);

  // A shared calculated colour this page has not listed appears under its label.
  const degree = { kind: 'derived', calculation_id: 'c1', column: 'degree' };
  const calculation = {
    id: 'c1', kind: 'degree', input_stamp: { generation: 'g', revision: '4' }, input_subset_revision: '0', node_count: 5, edge_count: 2,
    semantics: 's', fields: [{ field: degree, label: 'Degree', value_type: 'int64' }],
  };
  await page.evaluate((degree) => window.__panels.setAppearanceSelection(degree, null), degree);
  assert.equal((await options('color-by')).at(-1), 'Calculation c1 · degree');
  assert.equal(await page.getByTestId('size-by').inputValue(), '');
  await page.getByTestId('size-by').selectOption({ index: 1 });
  await calls(page);
  await page.getByTestId('color-by').selectOption({ index: 0 });
  await page.getByTestId('color-by').selectOption({ label: 'Calculation c1 · degree' });
  assert.deepEqual(await calls(page), [['setColorBy', null], ['setColorBy', degree]]);

  // The calculations' fields become a group in both pickers; the selection stays.
  await page.evaluate((calculation) => window.__panels.setCalculations([calculation]), calculation);
  const groups = (id) => page.$$eval(`[data-testid="${id}"] optgroup`, (g) => g.map((x) => `${x.label}: ${[...x.children].map((o) => o.textContent).join(', ')}`));
  assert.deepEqual(await groups('color-by'), ['Frozen calculated fields: Degree']);
  assert.deepEqual(await groups('size-by'), ['Frozen calculated fields: Degree']);
  assert.equal(await page.getByTestId('size-by').evaluate((e) => e.selectedOptions[0].textContent), 'age — 70+ (approximate) distinct, 9000 set');
  await page.evaluate(() => window.__panels.setCalculations([]));
  assert.deepEqual(await groups('color-by'), []);

  // Statistics without any string property leave "caption by" one option and hide it.
  await page.evaluate((stats) => window.__panels.showPropertyStats({ ...stats, sampled: true, properties: [stats.properties[1]] }, null), stats);
  assert.equal(await page.getByTestId('caption-by').isVisible(), false);
  assert.equal(await text(page, 'appearance-note'), 'Person: 12,000 nodes · statistics are approximate — tarnel samples above 50,000 nodes');
  await page.evaluate(() => window.__panels.setCaptionSelection('name'));
  assert.equal(await page.getByTestId('caption-by').isVisible(), true);
  assert.equal(await page.getByTestId('caption-by').inputValue(), 'name');
  await page.screenshot({ path: path.join(shots, 'trnv-shell-selected-type.png') });

  // The table action shows while the type has loaded instances.
  await page.getByTestId('drawer-close').click();
  await page.evaluate(() => window.__ws.openInspector());
  assert.equal(await page.getByTestId('type-table').isVisible(), false);
  await page.evaluate(() => window.__panels.setInstanceCounts(new Map([['Person', 1500]])));
  assert.equal(await text(page, 'type-table'), 'table of 1,500 loaded');
  await calls(page);
  await page.getByTestId('type-table').click();
  assert.deepEqual(await calls(page), [['showTypeTable', 'Person']]);
  await page.close();
});

test('the layout picker shows the kernel in force, the map only while it can be used, and refusals', async () => {
  const { page } = await openShell();
  const picker = page.getByTestId('layout-kernel');
  assert.equal(await page.locator('.trnv-canvas-controls [data-testid="layout-kernel"]').count(), 1, 'mounted in the canvas controls');
  assert.deepEqual(await page.$$eval('[data-testid="layout-kernel"] option', (o) => o.map((x) => x.textContent)), [
    'live force (GPU)', 'auto — from the structure', 'hop rings', 'packed islands', 'force, held still',
  ]);
  await picker.selectOption('radial');
  assert.deepEqual(await calls(page), [['setLayoutKernel', 'radial']]);
  await page.evaluate(() => window.__panels.showLayoutKernel('radial', 40));
  assert.equal(await text(page, 'layout-note'), "40 nodes placed by the server's radial layout — held still, so dragging is off");
  await page.evaluate(() => window.__panels.showLayoutKernel('simulation', 40));
  assert.equal(await picker.inputValue(), 'simulation', 'the shared kernel, not the click');
  assert.equal(await text(page, 'layout-note'), 'the layout runs live on this machine — drag a node to move it');

  await page.evaluate(() => {
    window.__panels.setGeoAvailable(true);
    window.__panels.setGeoAvailable(true);
    window.__panels.showLayoutKernel('geo', 12);
  });
  assert.equal((await page.$$eval('[data-testid="layout-kernel"] option', (o) => o.map((x) => x.value))).filter((v) => v === 'geo').length, 1);
  assert.equal(await text(page, 'layout-note'), "12 nodes placed by the server's geo layout — held still, so dragging is off — positions only — render for the map picture");
  await page.evaluate(() => window.__panels.setGeoAvailable(false));
  assert.equal(await picker.inputValue(), 'simulation');
  assert.equal(await text(page, 'layout-note'), 'nothing in this view has a coordinate any more, so the map is not on offer');
  assert.equal(await page.getByTestId('layout-note').evaluate((e) => e.classList.contains('trnv-warn')), true);

  await page.evaluate(() => window.__panels.showLayoutError('layout refused: <nope>'));
  assert.equal(await text(page, 'layout-note'), 'layout refused: <nope>');
  assert.equal(await page.getByTestId('layout-note').evaluate((e) => e.classList.contains('trnv-error')), true);
  await page.evaluate(() => window.__panels.hideLayoutPicker());
  assert.equal(await page.getByTestId('layout-kernel').count(), 0);
  assert.equal(await page.getByTestId('layout-note').count(), 0);
  await page.close();
});

test('the shell around a drawn graph: canvas, labels and legend in the graph host', async () => {
  const { page, errors } = await openShell();
  const reports = await page.evaluate(async () => {
    const h = window.__harness;
    const view = new h.SlotView();
    view.replaceSnapshot(
      {
        nodes: [
          { slot: 0, name: 'Person', count: 400, capabilities: [], supporting: false },
          { slot: 1, name: 'City', count: 30, capabilities: ['geo', 'loc'], supporting: false },
          { slot: 2, name: 'Company', count: 1051, capabilities: ['ts'], supporting: true },
        ],
        edges: [
          { source_slot: 0, target_slot: 1, name: 'LIVES_IN', count: 300 },
          { source_slot: 0, target_slot: 2, name: 'WORKS_AT', count: 20 },
        ],
      },
      { first_slot: 0, nodes: [], tombstones: [], edges: [] },
      new Float32Array([-100, 0, 100, -60, 100, 60]),
      new Float32Array([0, 1, 0, 2]),
    );
    const ws = window.__ws;
    ws.setSession({ graph: '/data/demo.trn', stats: { node_count: 1481, edge_count: 320 } });
    ws.setConnected(true);
    ws.setTypes([{ slot: 0, name: 'Person' }, { slot: 1, name: 'City' }, { slot: 2, name: 'Company' }]);
    ws.setCounts({ loaded: 0, visible: 0, selected: 0, hiddenSelected: 0, types: 3, hasSelection: true, canFocus: true });
    ws.status.textContent = 'connected · tier full · 3 nodes / 2 edges';
    const canvas = new h.ExploreCanvas(ws.graphHost, 'deterministic', h.report);
    await canvas.redraw(view);
    ws.openInspector();
    window.__panels.showPreview({
      scope: 'type', slot: 0, node_type: 'Person', title: 'Person',
      relationships: [{ name: 'LIVES_IN', direction: 'out', other_type: 'City', count: 300 }, { name: 'WORKS_AT', direction: 'out', other_type: 'Company', count: 20 }],
      total_edges: 320, max_nodes: 5000,
    });
    window.__panels.showLayoutKernel('simulation', 3);
    window.__on.zoom = (factor) => h.zoomCamera(canvas.surface.graph, factor);
    window.__graph = canvas.surface.graph;
    return h.reports;
  });
  assert.deepEqual(reports, []);
  await page.waitForTimeout(300);
  // The zoom buttons step the camera by 1.25 at once.
  const zoomLevel = () => page.evaluate(() => window.__graph.getZoomLevel());
  const before = await zoomLevel();
  await page.getByTestId('zoom-in').click();
  assert.ok(Math.abs((await zoomLevel()) - before * 1.25) < 1e-6, 'zoom in');
  await page.getByTestId('zoom-out').click();
  await page.getByTestId('zoom-out').click();
  assert.ok(Math.abs((await zoomLevel()) - before / 1.25) < 1e-6, 'zoom out');
  await page.getByTestId('zoom-in').click();
  // The canvas ends where the inspector begins, below the graph navigation.
  const canvas = await page.locator('.trnv-canvas').last().boundingBox();
  const inspector = await page.getByTestId('inspector').boundingBox();
  assert.ok(Math.abs(canvas.x + canvas.width - inspector.x) <= 1, `canvas ends at ${canvas.x + canvas.width}, inspector starts at ${inspector.x}`);
  assert.ok(canvas.height > 400, 'the canvas fills the body');
  const controls = await page.getByRole('toolbar', { name: 'Canvas controls' }).boundingBox();
  assert.ok(controls.y + controls.height <= canvas.y + canvas.height, 'the canvas controls sit on the canvas');
  assert.equal(await page.locator('.trnv-graph-host .trnv-legend').count(), 1);
  await page.screenshot({ path: path.join(shots, 'trnv-shell-explore.png') });
  await page.evaluate(() => window.__ws.navigate('data'));
  await page.screenshot({ path: path.join(shots, 'trnv-shell-data.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a small screen the canvas takes the whole width and the open inspector covers its right side', async () => {
  const { page, errors } = await openShell({ width: 640, height: 720 });
  const canvas = await page.getByTestId('canvas').boundingBox();
  assert.equal(Math.round(canvas.width), 640);
  await page.getByTestId('inspector-open').click();
  const inspector = await page.getByTestId('inspector').boundingBox();
  assert.equal(Math.round(inspector.width), 340);
  assert.equal(Math.round(inspector.x + inspector.width), 640);
  await page.screenshot({ path: path.join(shots, 'trnv-shell-small.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

// The boxes of the controls over a bar, read as a person sees them: none may run into another.
const overlapping = (boxes) => {
  const pairs = [];
  for (let i = 0; i < boxes.length; i += 1) {
    for (let j = i + 1; j < boxes.length; j += 1) {
      const [a, b] = [boxes[i], boxes[j]];
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) pairs.push(`${a.what} and ${b.what}`);
    }
  }
  return pairs;
};

test('at 800 px with the inspector open the graph navigation keeps "Schema context" whole and clear of "Inspect" and the legend', async () => {
  const { page, errors } = await openShell({ width: 800, height: 900 });
  await page.evaluate(() => {
    window.__ws.setTypes([{ slot: 0, name: 'Person' }, { slot: 1, name: 'City' }]);
    new window.__harness.Legend(window.__ws.graphHost).update([]);
  });
  await page.getByTestId('inspector-open').click();
  await page.screenshot({ path: path.join(shots, 'trnv-shell-800-navigation.png') });
  const boxes = await page.evaluate(() => {
    const box = (what, node) => {
      const r = node.getBoundingClientRect();
      return { what, left: r.left, top: r.top, right: r.right, bottom: r.bottom, height: r.height };
    };
    const by = (id) => document.querySelector(`[data-testid="${id}"]`);
    return [
      box('Schema', by('scope-schema')),
      box('Instances', by('scope-instances')),
      box('the type picker', by('browse-type-picker')),
      box('"Schema context"', by('schema-context').closest('label')),
      box('Inspect', by('inspector-open')),
      box('the legend', by('legend')),
    ];
  });
  assert.deepEqual(overlapping(boxes), []);
  const label = boxes[3];
  const line = await page.getByTestId('scope-schema').evaluate((node) => node.getBoundingClientRect().height);
  assert.ok(label.height <= line, `"Schema context" stays on one line (${label.height} px high, a button is ${line} px)`);
  const inspector = await page.getByTestId('inspector').boundingBox();
  assert.ok(boxes.every((b) => b.right <= inspector.x + 0.5), 'every control stays left of the inspector');
  assert.deepEqual(errors, []);
  await page.close();
});
