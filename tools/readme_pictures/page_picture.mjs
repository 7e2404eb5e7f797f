// The README's picture of the page: opens the served page in Debian's chromium (through the
// browser tests' launcher, tests/node/browser.mjs), has an MCP agent (the SDK's client, as the
// node tests attach it) put a query's result on screen with `show_cypher`, lets the layout settle
// and saves a screenshot of what the person at the page sees.
//
//   node tools/readme_pictures/page_picture.mjs LAUNCH_LINE QUERY OUT.png
//
// LAUNCH_LINE is the server's launch line (its "url" and "mcp"); QUERY is read-only Cypher
// returning nodes and relationships. The packages come from tests/node (tools/bootstrap.sh).
import { createRequire } from 'node:module';

import { launchBrowser } from '../../tests/node/browser.mjs';

const require = createRequire(new URL('../../tests/node/package.json', import.meta.url));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');

const [launchLine, query, out] = process.argv.slice(2);
if (!launchLine || !query || !out) {
  console.error('usage: node tools/readme_pictures/page_picture.mjs LAUNCH_LINE QUERY OUT.png');
  process.exit(2);
}
const launch = JSON.parse(launchLine);

const browser = await launchBrowser();
const agent = new Client({ name: 'readme-pictures', version: '1.0.0' });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(launch.url);
  await page.waitForFunction(
    () => window.__trnv?.ready && document.querySelector('.trnv-root')?.dataset.sharedRevision !== undefined,
    null,
    { polling: 50 },
  );
  await agent.connect(new StreamableHTTPClientTransport(new URL(launch.mcp)));
  const shown = await agent.callTool({ name: 'show_cypher', arguments: { query } });
  if (shown.isError) throw new Error(shown.content[0].text);
  // The force layout runs on the page's own GPU; a few seconds leave it at rest, then the view
  // is fitted to what it drew, as the person's "Fit visible" does.
  await page.waitForTimeout(8000);
  await page.getByRole('button', { name: 'Fit visible' }).click();
  await page.waitForTimeout(2000);
  await page.screenshot({ path: out });
} finally {
  await agent.close();
  await browser.close();
}
