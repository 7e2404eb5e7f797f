// The agent's saved-view and history tools end to end: the MCP SDK's client against the real server
// (the small fixture graph, served from its file), the catalog in a fresh TARNEL_VISUAL_CONFIG_DIR.
// The tools answer the very JSON the browser's routes answer for the same state, refuse what the
// routes refuse, and their restores reach the attached browsers.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { agentTools, startAgent, stopAgent } from './mcp_agent.mjs';
import { startWatcher } from './update_watcher.mjs';

const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'saved-view-tools-'));
const viewsDir = path.join(configDir, 'views');
const suite = { watchers: [] };

before(async () => {
  process.env.TARNEL_VISUAL_CONFIG_DIR = configDir;
  await startAgent(suite, 'small', 'saved-view-tools-test');
  const url = `ws://127.0.0.1:${suite.server.info.port}/ws`;
  suite.watchers = [startWatcher(url), startWatcher(url)];
  for (const watcher of suite.watchers) assert.deepEqual(await watcher.next(), { ready: true });
});

after(async () => {
  await stopAgent(suite);
  fs.rmSync(configDir, { recursive: true, force: true });
});

const { call, textOf, viewState, accepted, refused, rpcError, malformed } =
  agentTools(() => suite.client, () => suite.watchers);

async function route(pathname) {
  const response = await fetch(new URL(pathname, suite.server.info.url));
  assert.equal(response.status, 200);
  return response.text();
}

async function answerText(name, args) {
  const { result, error } = await call(name, args);
  assert.equal(error, undefined, JSON.stringify(error));
  assert.equal(result.isError, false, textOf(result));
  return textOf(result);
}

test('list_views and view_history answer what the routes answer, whatever arguments they get', async () => {
  for (const [tool, pathname] of [['list_views', 'api/views'], ['view_history', 'api/history']]) {
    const expected = await route(pathname);
    assert.equal(await answerText(tool), expected, tool);
    assert.equal(await answerText(tool, { anything: [1, 2], storage: 'disk' }), expected, tool);
  }
  const listed = JSON.parse(await answerText('list_views'));
  assert.deepEqual(listed.views, []);
  assert.equal(listed.save_storage, 'durable');
});

test('save_view saves once, refuses the same name without replace and lists it as the route does', async () => {
  const saved = await accepted('save_view', { name: 'agent view' });
  assert.deepEqual(Object.keys(saved), ['captured_stamp', 'content_revision', 'dirty', 'durability',
    'marker_applied', 'request_id', 'saved', 'stamp']);
  assert.deepEqual([saved.saved.name, saved.saved.storage, saved.marker_applied], ['agent view', 'durable', true]);
  await refused('save_view', { name: 'agent view' },
    'saved view "agent view" already exists; explicit replacement is required');
  await accepted('save_view', { name: 'agent view', replace: true });
  await refused('save_view', { name: 'tab\there' },
    'saved-view name must contain 1–128 bytes and no control characters');
  const stale = { ...(await viewState()).stamp, revision: '0' };
  const conflict = JSON.parse(await refused('save_view', { name: 'late', expected: stale }, () => true));
  assert.equal(conflict.code, 'revision-conflict');
  assert.deepEqual(conflict.expected, stale);
  const listed = await answerText('list_views');
  assert.equal(listed, await route('api/views'));
  assert.deepEqual(JSON.parse(listed).views.map((v) => v.name), ['agent view']);
});

test('delete_view and restore_view refuse malformed arguments before anything runs', async () => {
  await malformed('delete_view', { name: 'agent view' }, /missing field `storage`/);
  await malformed('delete_view', { storage: 'disk', name: 'agent view' },
    /unknown variant `disk`, expected `durable` or `session`/);
  await malformed('restore_view', { storage: 'durable' }, /missing field `name`/);
  await malformed('restore_history', {}, /missing field `id`/);
  assert.deepEqual(JSON.parse(await answerText('list_views')).views.map((v) => v.name), ['agent view']);
});

test('restore_view and restore_history publish to every browser; refusals change nothing', async () => {
  const { generation } = (await viewState()).stamp;
  await accepted('load_nodes', { handles: [{ generation, node_id: 0 }] });
  await refused('restore_view', { storage: 'session', name: 'agent view' },
    'saved view "agent view" does not exist');
  const restored = await accepted('restore_view', { storage: 'durable', name: 'agent view' });
  assert.deepEqual(restored.restored, { name: 'agent view', storage: 'durable' });
  await refused('restore_history', { id: 'gone' },
    'recovery checkpoint is no longer available; inspect oldest_available');
  const history = JSON.parse(await answerText('view_history'));
  assert.equal(await answerText('view_history'), await route('api/history'));
  const id = history.history.entries.at(-1).id;
  const recovered = await accepted('restore_history', { id });
  assert.equal(recovered.restored_history, id);
});

test('delete_view deletes, and a catalog that cannot be reached is a failed task', async () => {
  const deleted = await accepted('delete_view', { storage: 'durable', name: 'agent view' });
  assert.deepEqual(Object.keys(deleted), ['deleted', 'marker_applied', 'request_id', 'stamp']);
  await refused('delete_view', { storage: 'durable', name: 'agent view' },
    'saved view "agent view" does not exist');
  fs.rmSync(viewsDir, { recursive: true, force: true });
  fs.writeFileSync(viewsDir, 'a regular file where the directory belongs');
  try {
    // The system's own text, as the route answers it with 500.
    const response = await fetch(new URL('api/views', suite.server.info.url));
    assert.equal(response.status, 500);
    const { error: systemText } = await response.json();
    assert.match(systemText, /\(os error \d+\)$/);
    const exactly = new RegExp(`^MCP error -32603: ${systemText.replace(/[()]/g, '\\$&')}$`);
    await rpcError('list_views', {}, -32603, exactly);
    await rpcError('delete_view', { storage: 'durable', name: 'x' }, -32603, exactly);
  } finally {
    fs.rmSync(viewsDir, { force: true });
  }
});
