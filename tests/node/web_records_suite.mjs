// What the Data and Filters suites share: a fixture graph served with a browser and an MCP agent
// attached, a fresh TARNEL_VISUAL_CONFIG_DIR, pages in the deterministic mode that record their
// errors, the records they read and the requests they write to the socket, and waits on the
// shared revision a page holds. Each test closes its pages and leaves the view reset and
// unfiltered (a reset keeps the subset's filters).
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before } from 'node:test';

import { acceptedTool, startExplorer, stopExplorer, until } from './explorer_suite.mjs';

export const revision = (page) => page.evaluate(() => Number(document.querySelector('.trnv-root').dataset.sharedRevision ?? '0'));

export const waitRevision = (page, above) =>
  until(page, (at) => Number(document.querySelector('.trnv-root').dataset.sharedRevision ?? '0') > at, above);

// Registers the suite's hooks; returns the suite (server, browser, agent once started).
export function cardsSuite(graph, agentName) {
  const suite = {};
  const contexts = [];
  let configDir;
  before(async () => {
    configDir = await mkdtemp(path.join(os.tmpdir(), 'trnv-cards-'));
    process.env.TARNEL_VISUAL_CONFIG_DIR = configDir;
    await startExplorer(suite, graph, agentName);
  });
  afterEach(async () => {
    for (const context of contexts.splice(0)) await context.close().catch(() => undefined);
    await acceptedTool(suite.agent, 'set_subset', { predicates: [] });
    await acceptedTool(suite.agent, 'reset_view', {});
  });
  after(async () => {
    await stopExplorer(suite);
    await rm(configDir, { recursive: true, force: true });
  });

  // A page with its errors, the records bodies it posts and the requests it sends; `route`
  // answers api/records in place of the server, `hold(request)` true keeps a request from the
  // server until `release()`.
  suite.openPage = async ({ route = null, hold = () => false } = {}) => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 900 } });
    contexts.push(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    const reads = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/api/records') && request.method() === 'POST') reads.push(JSON.parse(request.postData()));
    });
    if (route !== null) await page.route('**/api/records', route);
    const sent = [];
    const held = [];
    let upstream = null;
    await page.routeWebSocket(/\/ws$/, (ws) => {
      upstream = ws.connectToServer();
      ws.onMessage((message) => {
        sent.push(JSON.parse(message));
        if (hold(sent.at(-1))) held.push(message);
        else upstream.send(message);
      });
    });
    await page.goto(`${suite.server.info.url}?deterministic=1`);
    await until(page, () => window.__trnv?.ready === true);
    const release = () => {
      for (const message of held.splice(0)) upstream.send(message);
    };
    return { page, errors, reads, sent, release };
  };

  // A change the agent makes, once the page has taken it.
  suite.agentChange = async (page, name, args) => {
    const at = await revision(page);
    const result = await acceptedTool(suite.agent, name, args);
    await waitRevision(page, at);
    return result;
  };
  return suite;
}
