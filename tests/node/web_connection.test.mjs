// The page and its connection, judged by what a person sees (the header's connection state, the
// notice line, the status block, the destination shown, the query results): an agent's burst
// that makes the server cut the pages off for lag leaves them connected and current again, with
// their own state kept; a stopped server is said, and a request made meanwhile sends nothing;
// a refusal of a view request stays where the user acted. Each test serves its own fixture graph
// through the test launcher; the agent is the MCP SDK's client. Screenshots are written to
// $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { launchBrowser } from './browser.mjs';
import { acceptedTool, clickLabel, until, watchErrors } from './explorer_suite.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
const NOT_CONNECTED = 'not connected to the server — reload the page to reconnect';
// The server's sentence as the notice line shows it while the page waits to connect again (after
// the view's own note, if it has one).
const CUT_OFF = /(?:^|· )this view moved \d+ update\(s\) ahead of this client and the skipped changes cannot be replayed; reload the page to resynchronise — reconnecting in \d+ s \(try \d+\)$/;
// What the page may write to its console: a socket the server closed, or an HTTP read that found
// no server.
const SOCKET_FAILURES = /tarnel-visual: websocket failed to connect to |Failed to load resource: net::ERR_CONNECTION_REFUSED/;

async function served(graph, extra = []) {
  const server = await startServer(['--graph', graph, ...extra]);
  const browser = await launchBrowser();
  const agent = new Client({ name: 'connection-agent', version: '1.0.0' });
  await agent.connect(new StreamableHTTPClientTransport(new URL(server.info.mcp)));
  return { server, browser, agent };
}

async function close({ server, browser, agent }) {
  await agent?.close().catch(() => undefined);
  await browser?.close();
  if (server) {
    const { code } = await server.stop();
    assert.equal(code, 0);
  }
}

// A page of the explorer at 1400×900 once it drew its first shared update, with a record of
// every text its notice line and its header's connection state showed, and of its sockets.
async function openPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await context.addInitScript(() => {
    window.__seen = { notices: [], connection: [] };
    const record = (list, text) => {
      if (text !== '' && list.at(-1) !== text) list.push(text);
    };
    const watch = () => {
      const notice = document.querySelector('[data-testid="workspace-notice"]');
      const connection = document.querySelector('[data-testid="connection"]');
      if (notice === null || connection === null) return false;
      const observer = new MutationObserver(() => {
        record(window.__seen.notices, notice.hidden ? '' : notice.textContent);
        record(window.__seen.connection, connection.textContent);
      });
      for (const target of [notice, connection]) observer.observe(target, { childList: true, subtree: true, characterData: true, attributes: true });
      return true;
    };
    const start = setInterval(() => {
      if (watch()) clearInterval(start);
    }, 10);
  });
  const page = await context.newPage();
  const errors = watchErrors(page, SOCKET_FAILURES);
  const sockets = [];
  page.on('websocket', () => sockets.push(Date.now()));
  await page.goto(url);
  await until(page, () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
  return { page, context, errors, sockets };
}

const text = (page, id) => page.getByTestId(id).first().evaluate((element) => element.textContent);
const seen = (page) => page.evaluate(() => window.__seen);
const destination = (page) => page.evaluate(() => document.querySelector('[data-destination]')?.dataset.destination);
const editorText = (page) =>
  page.locator('[data-testid="query-editor"] .cm-content').evaluate((element) => [...element.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));

async function replaceQuery(page, query) {
  const editor = page.locator('[data-testid="query-editor"] .cm-content');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText(query);
}

// Runs a small query and leaves its table in Data, then goes back to Query with a draft typed
// and not run: what a reconnection or a refusal must leave alone.
async function leaveQueryState(page, draft) {
  await page.getByTestId('destination-query').click();
  await page.locator('[data-testid="query-editor"] .cm-content').waitFor();
  await replaceQuery(page, 'UNWIND [1, 2, 3] AS n RETURN n');
  await page.keyboard.press('Control+Enter');
  await page.getByTestId('query-table').waitFor();
  assert.match(await text(page, 'query-status'), /^3 rows in /);
  await page.getByTestId('destination-query').click();
  await replaceQuery(page, draft);
}

// The query results as Data shows them: the status, whether the table and an error are shown.
async function queryResults(page) {
  return page.evaluate(() => {
    const visible = (id) => [...document.querySelectorAll(`[data-testid="${id}"]`)].some((e) => e.getClientRects().length > 0 || e.closest('[hidden]') === null);
    const error = document.querySelector('[data-testid="query-error"]');
    return {
      status: document.querySelector('[data-testid="query-status"]')?.textContent ?? '',
      rows: document.querySelectorAll('[data-testid="query-table"] tbody tr').length,
      table: visible('query-table'),
      error: error !== null && !error.hidden ? error.textContent : null,
    };
  });
}

test('a stopped server is said, a request then sends nothing, and a restarted one is not joined', async () => {
  const suite = await served('small');
  let restarted = null;
  try {
    const { page, context, errors, sockets } = await openPage(suite.browser, suite.server.info.url);
    await suite.agent.close();
    suite.agent = null;
    const { code } = await suite.server.stop();
    assert.equal(code, 0);
    suite.server = null;

    await until(page, () => document.querySelector('[data-testid="connection"]')?.textContent === 'Disconnected');
    assert.equal(await text(page, 'workspace-notice'), NOT_CONNECTED);

    // A type label clicked: the preview it asks for cannot go out, and the page says why.
    await clickLabel(page, 'Person');
    assert.equal(await text(page, 'workspace-notice'), NOT_CONNECTED);
    assert.equal((await text(page, 'status')).split('\n').at(-1), NOT_CONNECTED);
    await page.screenshot({ path: path.join(shots, 'trnv-connection-stopped.png') });

    // The same port served again: a restarted server is a new session, which only a reload joins.
    restarted = await startServer(['--graph', 'small', '--port', String(new URL(page.url()).port)]);
    const reload = await (await suite.browser.newContext()).newPage();
    await reload.goto(restarted.info.url);
    await until(reload, () => document.querySelector('[data-testid="connection"]')?.textContent === 'Connected');
    await reload.context().close();
    assert.equal(await text(page, 'connection'), 'Disconnected');
    assert.equal(sockets.length, 1);
    assert.equal(await text(page, 'workspace-notice'), NOT_CONNECTED);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await close(suite);
    if (restarted) assert.equal((await restarted.stop()).code, 0);
  }
});

test('a refused browse is told where the user acted: Explore stays, the query table stays', async () => {
  const suite = await served('crowd');
  try {
    // The deterministic page mode runs no simulation over the 5,000 nodes in software WebGL.
    const { page, context, errors } = await openPage(suite.browser, `${suite.server.info.url}?deterministic=1`);
    await leaveQueryState(page, 'RETURN 1 AS draft');
    await acceptedTool(suite.agent, 'browse_type', { node_type: 'Person', limit: 5000 });
    await until(page, () => document.querySelector('[data-testid="count-loaded"]')?.textContent === '5,000');

    await page.getByTestId('destination-explore').click();
    // The header's type picker selects the Company type; its card offers to browse its instances.
    await page.getByTestId('browse-type-picker').selectOption({ label: 'Company' });
    await page.getByTestId('browse-type').waitFor();
    await page.getByTestId('browse-type').click();
    const refusal = 'loaded view exceeds the 5000 node limit; collapse content before adding more';
    // Wherever the page puts it: the notice line, or the query results.
    await until(page, (expected) => [...document.querySelectorAll('[data-testid="error-banner"], [data-testid="query-error"]')].some((e) => e.textContent === expected), refusal);
    assert.equal(await destination(page), 'explore');
    assert.equal(await text(page, 'error-banner'), refusal);
    assert.equal((await text(page, 'status')).split('\n').at(-1), refusal);
    await page.screenshot({ path: path.join(shots, 'trnv-connection-refused-browse.png') });

    await page.getByTestId('destination-data').click();
    const results = await queryResults(page);
    assert.equal(results.error, null);
    assert.match(results.status, /^3 rows in /);
    assert.equal(results.rows, 3);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await close(suite);
  }
});

// The page's main thread stopped in the debugger, as a page too busy to read its socket: once the
// browser's and the system's buffers between it and the server are full, the server's write to
// it waits, and every further publication queues for it until the server cuts it off.
async function stalled(page, run) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Debugger.enable');
  // The pause takes effect at the page's next script, the handler of the first update to arrive.
  const paused = new Promise((resolve) => cdp.once('Debugger.paused', resolve));
  await cdp.send('Debugger.pause');
  try {
    const result = await run();
    const noPause = new Promise((_, reject) => setTimeout(() => reject(new Error('the page never paused')), 60_000).unref());
    await Promise.race([paused, noPause]);
    return result;
  } finally {
    await cdp.send('Debugger.resume').catch(() => undefined);
    await cdp.send('Debugger.disable');
    await cdp.detach();
  }
}

test('an agent burst that cuts a stalled page off for lag leaves it connected and current, with its destination, draft and query table', async () => {
  const suite = await served('crowd');
  try {
    // The deterministic page mode runs no simulation over the 4,000 nodes in software WebGL.
    const { page, context, errors, sockets } = await openPage(suite.browser, `${suite.server.info.url}?deterministic=1`);
    await acceptedTool(suite.agent, 'browse_type', { node_type: 'Person', limit: 4000 });
    await until(page, () => document.querySelector('[data-testid="count-loaded"]')?.textContent === '4,000');
    const draft = 'MATCH (p:Person) RETURN count(p) AS draft';
    await leaveQueryState(page, draft);

    // Each focus publishes the whole view again (about 1.1 MB at 4,000 nodes): a few fill the
    // buffers, and the rest are far more than the 64 updates the server holds for a socket that
    // does not read. The burst's last change loads the 50 companies; the page runs again after.
    const last = await stalled(page, async () => {
      for (let i = 0; i < 300; i += 1) await acceptedTool(suite.agent, 'focus', { slots: [3 + i] });
      return acceptedTool(suite.agent, 'browse_type', { node_type: 'Company', limit: 50 });
    });
    const revision = String((last.stamp ?? last.state.stamp).revision);

    // The page says why it was cut off and that it connects again by itself.
    await until(page, (cutOff) => window.__seen.notices.some((notice) => new RegExp(cutOff).test(notice)), CUT_OFF.source);
    await page.screenshot({ path: path.join(shots, 'trnv-connection-cut-off.png') });
    // Then it is connected and shows the burst's last change, where the user left it.
    await until(page, (expected) =>
      document.querySelector('[data-testid="connection"]')?.textContent === 'Connected'
      && document.querySelector('[data-testid="count-loaded"]')?.textContent === '4,050'
      && document.querySelector('.trnv-root')?.dataset.sharedRevision === expected, revision);
    await page.screenshot({ path: path.join(shots, 'trnv-connection-reconnected.png') });

    const { notices, connection } = await seen(page);
    assert.ok(notices.some((notice) => CUT_OFF.test(notice)), JSON.stringify(notices));
    // Current again, the page takes the sentence back.
    assert.doesNotMatch(await text(page, 'workspace-notice'), /this view moved/);
    assert.ok(connection.includes('Disconnected'), JSON.stringify(connection));
    assert.equal(connection.at(-1), 'Connected');
    assert.ok(sockets.length >= 2, `${sockets.length} sockets`);
    assert.equal(await destination(page), 'query');
    assert.equal(await editorText(page), draft);

    await page.getByTestId('destination-data').click();
    const results = await queryResults(page);
    assert.equal(results.error, null);
    assert.match(results.status, /^3 rows in /);
    assert.equal(results.rows, 3);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await close(suite);
  }
});
