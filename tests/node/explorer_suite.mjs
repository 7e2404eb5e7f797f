// What the explorer's browser suites share: a fixture graph served by the test launcher with
// Debian's chromium and an MCP agent (the SDK's client) attached, the agent's view tools, polls
// on a page's state and clicks on label chips.
import assert from 'node:assert/strict';

import { after, before } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { launchBrowser } from './browser.mjs';
import { startServer } from './launcher.mjs';

// Fills `suite` with the launcher serving `graph`, a fresh browser and a connected agent named
// `agentName`, each as soon as it is up, so that `stopExplorer` closes what a failed start opened.
export async function startExplorer(suite, graph, agentName) {
  suite.server = await startServer(['--graph', graph]);
  suite.browser = await launchBrowser();
  suite.agent = new Client({ name: agentName, version: '1.0.0' });
  await suite.agent.connect(new StreamableHTTPClientTransport(new URL(suite.server.info.mcp)));
}

// Closes what `startExplorer` opened; the server must end cleanly.
export async function stopExplorer({ server, browser, agent }) {
  await agent?.close();
  await browser?.close();
  if (server) {
    const { code } = await server.stop();
    assert.equal(code, 0);
  }
}

// A view tool called by the agent over the MCP endpoint; its summary once accepted.
export async function acceptedTool(agent, name, args) {
  const result = await agent.callTool({ name, arguments: args });
  assert.equal(result.isError, false, result.content[0].text);
  return JSON.parse(result.content[0].text);
}

// Polled on a timer: a page whose tab is in the background gets no animation frames.
export function until(page, predicate, arg) {
  return page.waitForFunction(predicate, arg, { polling: 50 });
}

// Labels move while the simulation runs, so the click is dispatched on the label itself.
export async function clickLabel(page, text) {
  const label = page.locator('.trnv-label', { has: page.locator('.trnv-label-name', { hasText: new RegExp(`^${text}$`) }) });
  await label.first().waitFor();
  await label.first().dispatchEvent('click');
}

// What a page reports as failing: its uncaught errors and every console.error the `expected`
// pattern (if any) does not match; the client reports its own failures there.
export function watchErrors(page, expected = null) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !(expected?.test(message.text()) ?? false)) errors.push(message.text());
  });
  return errors;
}

// A page of the served explorer in a fresh context, once it drew its first shared update.
export async function openExplorerPage(suite, expected = null) {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors = watchErrors(page, expected);
  await page.goto(suite.server.info.url);
  await until(page, () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
  return { page, context, errors };
}

// The launcher serving `args` and a fresh browser for a whole test file: started before its first
// test and closed after its last (the server must end cleanly); `served.server` and
// `served.browser` hold them meanwhile.
export function servedForFile(args = []) {
  const served = { server: null, browser: null };
  before(async () => {
    served.server = await startServer(args);
    served.browser = await launchBrowser();
  });
  after(async () => {
    await served.browser?.close();
    if (served.server) {
      const { code } = await served.server.stop();
      assert.equal(code, 0);
    }
  });
  return served;
}

// A page of `served` (servedForFile) in a fresh context of `viewport`, in the deterministic page
// mode, which runs no simulation (a point stays where the server put it), once it drew its first
// shared update.
export async function openDeterministicPage(served, viewport) {
  const context = await served.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(`${served.server.info.url}?deterministic=1`);
  await until(page, () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined);
  return { page, context, errors };
}
