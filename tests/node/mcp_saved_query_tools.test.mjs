// The agent's saved-query tools end to end: the MCP SDK's client against the real server (the wide
// fixture graph), its saved-query store in a fresh TARNEL_VISUAL_CONFIG_DIR. The store file is
// written here as the browser's routes would leave it, then listed and run by the agent; a second
// server runs as a user with no home and no configuration directory.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { agentTools, startAgent, stopAgent } from './mcp_agent.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.TARNEL_BUILD_DIR ?? path.resolve(here, '../../build/release');
const NO_STORE = 'no saved-query store on this machine: no config directory could be resolved. '
  + 'Set TARNEL_VISUAL_CONFIG_DIR to a writable directory to enable it.';

const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'saved-query-tools-'));
const suite = { watchers: [] };

before(async () => {
  process.env.TARNEL_VISUAL_CONFIG_DIR = configDir;
  await startAgent(suite, 'wide', 'saved-query-tools-test');
});

after(async () => {
  await stopAgent(suite);
  fs.rmSync(configDir, { recursive: true, force: true });
});

const { call, textOf, viewState, accepted } = agentTools(() => suite.client, () => suite.watchers);

function storeFile() {
  const canonical = fs.realpathSync(suite.server.info.graph);
  const digest = crypto.createHash('sha256').update(canonical).digest('hex');
  return path.join(configDir, `${digest.slice(0, 16)}.json`);
}

function readStore() {
  return JSON.parse(fs.readFileSync(storeFile(), 'utf8'));
}

function writeStore(saved, history = []) {
  const file = {
    version: 1, graph_path: fs.realpathSync(suite.server.info.graph),
    graph_label: suite.server.info.graph, saved, history,
  };
  fs.writeFileSync(storeFile(), JSON.stringify(file, null, 2));
}

async function isErrorText(name, args) {
  const { result, error } = await call(name, args);
  assert.equal(error, undefined, JSON.stringify(error));
  assert.equal(result.isError, true);
  return textOf(result);
}

test('list_saved_queries on a fresh graph answers its empty store and creates nothing', async () => {
  const { result, error } = await call('list_saved_queries', { ignored: true });
  assert.equal(error, undefined);
  assert.equal(result.isError, false);
  assert.equal(textOf(result), JSON.stringify({
    graph: suite.server.info.graph, recent: [], recent_cap: 20, saved: [],
  }));
  assert.deepEqual(fs.readdirSync(configDir), []);
});

test('list_saved_queries names the saved queries and recent runs in byte order of keys', async () => {
  writeStore([{ name: 'q1', query: ' MATCH (n:Item) RETURN n LIMIT 2 ', saved_at: 7 }],
    [{ query: 'RETURN 1', ran_at: 5 }]);
  const { result } = await call('list_saved_queries');
  assert.equal(textOf(result), `{"graph":${JSON.stringify(suite.server.info.graph)},`
    + '"recent":[{"query":"RETURN 1","ran_at":5}],"recent_cap":20,'
    + '"saved":[{"name":"q1","query":" MATCH (n:Item) RETURN n LIMIT 2 ","saved_at":7}]}');
});

test('run_saved_query matches the name exactly and quotes an unknown one', async () => {
  assert.equal(await isErrorText('run_saved_query', { name: ' q1' }),
    'this graph has no saved query named " q1". `list_saved_queries` names them.');
  assert.equal(await isErrorText('run_saved_query', { name: 'Q1' }),
    'this graph has no saved query named "Q1". `list_saved_queries` names them.');
  assert.equal(await isErrorText('run_saved_query', { name: 'a"b\u200b' }),
    'this graph has no saved query named "a\\"b\\u{200b}". `list_saved_queries` names them.');
  assert.equal(readStore().history.length, 1);
  const { error } = await call('run_saved_query', { name: 5 });
  assert.equal(error.code, -32602);
});

test('run_saved_query records the trimmed text first, then runs the stored text', async () => {
  const summary = await accepted('run_saved_query', { name: 'q1' });
  assert.equal(summary.kind, 'query');
  assert.deepEqual(summary.added.map((a) => a.title).sort(), ['Item 0', 'Item 1']);
  const store = readStore();
  assert.deepEqual(store.history.map((h) => h.query), ['MATCH (n:Item) RETURN n LIMIT 2', 'RETURN 1']);
  assert.equal(store.saved[0].query, ' MATCH (n:Item) RETURN n LIMIT 2 ');
});

test('a run refused for a stale expected still puts its text first in the recent runs', async () => {
  writeStore([{ name: 'q1', query: 'MATCH (n:Item) RETURN n LIMIT 2', saved_at: 7 },
    { name: 'q2', query: '  MATCH (n:Item) RETURN n LIMIT 3\n', saved_at: 8 }],
  [{ query: 'MATCH (n:Item) RETURN n LIMIT 2', ran_at: 9 }]);
  const stamp = (await viewState()).stamp;
  const stale = { generation: stamp.generation, revision: String(BigInt(stamp.revision) + 5n) };
  const text = await isErrorText('run_saved_query', { name: 'q2', expected: stale });
  assert.match(text, /conflict|revision/);
  assert.deepEqual((await viewState()).stamp, stamp);
  assert.deepEqual(readStore().history.map((h) => h.query),
    ['MATCH (n:Item) RETURN n LIMIT 3', 'MATCH (n:Item) RETURN n LIMIT 2']);
});

test('a store at its size ceiling refuses the recording and the query still runs', async () => {
  // 4 queries of 65,000 bytes and one sized so that the file sits just under 262,144 bytes.
  const saved = [];
  for (let i = 0; i < 4; i += 1) saved.push({ name: `big${i}`, query: 'x'.repeat(65000), saved_at: 1 });
  saved.push({ name: 'run', query: 'MATCH (n:Item) RETURN n LIMIT 4', saved_at: 1 });
  writeStore(saved);
  const size = fs.statSync(storeFile()).size;
  saved[0].query += 'x'.repeat(262144 - size - 40);
  writeStore(saved);
  const before = fs.readFileSync(storeFile(), 'utf8');
  const summary = await accepted('run_saved_query', { name: 'run' });
  assert.equal(summary.kind, 'query');
  assert.equal(fs.readFileSync(storeFile(), 'utf8'), before);
  const list = await call('list_saved_queries');
  assert.equal(JSON.parse(textOf(list.result)).recent.length, 0);
  await suite.client.close();
  suite.client = undefined;
  const { stderr } = await suite.server.stop();
  suite.server = undefined;
  const lines = stderr.split('\n').filter((l) => l.startsWith('tarnel-visual: could not record'));
  assert.equal(lines.length, 1);
  assert.match(lines[0], /^tarnel-visual: could not record query history: this graph's saved queries would be 26\d{4} bytes, past the 262144 byte ceiling for one store file\. Delete some before saving more\.$/);
});

test('without any configuration directory both tools answer the missing-store sentence', async () => {
  const env = { ...process.env };
  delete env.HOME;
  delete env.XDG_DATA_HOME;
  delete env.TARNEL_VISUAL_CONFIG_DIR;
  // A user id without a password entry: no home from the user database either.
  const child = spawn('setpriv', ['--reuid=54321', '--regid=54321', '--clear-groups',
    path.join(buildDir, 'tests', 'server_launcher'), '--graph', 'small'],
  { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const info = await new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(JSON.parse(out.slice(0, out.indexOf('\n'))));
    });
    exited.then((code) => reject(new Error(`launcher exited ${code}`)));
  });
  const client = new Client({ name: 'no-store', version: '1.0.0' });
  try {
    await client.connect(new StreamableHTTPClientTransport(new URL(info.mcp)));
    for (const [name, args] of [['list_saved_queries', {}], ['run_saved_query', { name: 'q' }]]) {
      const result = await client.callTool({ name, arguments: args });
      assert.equal(result.isError, true);
      assert.equal(result.content[0].text, NO_STORE);
    }
  } finally {
    await client.close();
    child.kill('SIGTERM');
    assert.equal(await exited, 0);
  }
});
