// The agent's view tools end to end: the MCP SDK's client against the real server (the wide
// fixture graph: 1,500 items, then 6,000 parts; item i uses part i, item 0 knows item 1), with two
// independent python3-websockets clients attached as the browsers that watch the shared view.
// Every accepted change must reach both watchers as one SHARED_UPDATE group carrying the call's
// request id, at the stamp the answer reports, and nothing else may reach them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startServer } from './launcher.mjs';
import { agentTools, startAgent, stopAgent } from './mcp_agent.mjs';
import { startWatcher } from './update_watcher.mjs';

const suite = { watchers: [] };

before(async () => {
  await startAgent(suite, 'wide', 'view-tools-test');
});

after(() => stopAgent(suite));

const { call, textOf, viewState, accepted, refused, malformed } = agentTools(
  () => suite.client, () => suite.watchers);

async function typeSlot(name) {
  const type = (await viewState()).types.find((t) => t.name === name);
  assert.ok(type, name);
  return type.slot;
}

async function generation() {
  return (await viewState()).stamp.generation;
}

async function reset() {
  return accepted('reset_view');
}

function titles(summary) {
  return summary.added.map((a) => a.title).sort();
}

test('view_state: every member, fresh values, no viewer yet, arguments ignored', async () => {
  const bare = await call('view_state');
  const withArguments = await call('view_state', { anything: 1, expected: 'not a stamp', slot: -1 });
  assert.equal(textOf(withArguments.result), textOf(bare.result));
  const state = JSON.parse(textOf(bare.result));
  assert.deepEqual(Object.keys(state), ['appearance', 'bounds', 'calculations', 'caption_by',
    'connected_viewers', 'geometry_caveat', 'graph', 'instances_by_type', 'last_slice',
    'layout_kernel', 'link_count', 'live_count', 'presentation', 'protocol_version', 'slot_count',
    'stamp', 'subset', 'subset_revision', 'tier', 'tombstone_count', 'topology_revision', 'types']);
  assert.equal(state.connected_viewers, 0);
  assert.equal(state.layout_kernel, 'simulation');
  assert.equal(Buffer.byteLength(state.geometry_caveat, 'utf8'), 435);
  assert.match(state.geometry_caveat, /^The live layout runs on the viewer's GPU/);
  assert.equal(state.live_count, state.slot_count - state.tombstone_count);
  assert.deepEqual(state.bounds, { max_expansion_nodes: 5000, max_query_rows: 5000, query_timeout_secs: 30 });
  assert.equal(state.protocol_version, 10);
  assert.deepEqual(state.types.map((t) => [t.name, t.count]).sort(), [['Item', 1500], ['Part', 6000]]);
});

test('two attached browsers are counted as connected viewers', async () => {
  const url = `ws://127.0.0.1:${suite.server.info.port}/ws`;
  suite.watchers = [startWatcher(url), startWatcher(url)];
  for (const watcher of suite.watchers) assert.deepEqual(await watcher.next(), { ready: true });
  assert.equal((await viewState()).connected_viewers, 2);
  const summary = await accepted('browse_type', { node_type: 'Item', limit: 3 });
  assert.equal(summary.connected_viewers, 2);
  assert.deepEqual(Object.keys(summary), ['added', 'bound', 'collapsed_slots', 'compacted',
    'connected_viewers', 'kind', 'link_bound', 'link_count', 'request_id', 'slot_count', 'stamp',
    'tombstone_count']);
  assert.deepEqual(Object.keys(summary.added[0]), ['handle', 'node_id', 'slot', 'title', 'type', 'typed_key']);
  assert.deepEqual(summary.added[0].handle, { generation: await generation(), node_id: 0 });
  assert.deepEqual(summary.added[0].typed_key, { state: 'value', value: { type: 'int64', value: '0' } });
  assert.deepEqual(summary.added.map((a) => [a.title, a.type]), [['Item 0', 'Item'], ['Item 1', 'Item'], ['Item 2', 'Item']]);
});

test('shared options: expected is checked, request_id is bounded and echoed', async () => {
  await reset();
  const loaded = await accepted('browse_type', { node_type: 'Item', limit: 2 });
  const slot = loaded.added[0].slot;
  const current = (await viewState()).stamp;
  const expanded = await accepted('expand', { slot, expected: current });
  assert.equal(expanded.kind, 'expand');
  assert.notDeepEqual(expanded.stamp, current);
  assert.deepEqual((await viewState()).stamp, expanded.stamp);

  const conflict = JSON.parse(await refused('expand', { slot, expected: current }, () => true));
  assert.equal(conflict.code, 'revision-conflict');
  assert.deepEqual(conflict.expected, current);
  assert.deepEqual(conflict.actual, expanded.stamp);

  const cases = [
    { name: '129 bytes', id: 'x'.repeat(129), refusal: 'request_id exceeds 128 bytes' },
    { name: '128 bytes', id: 'y'.repeat(128) },
    { name: 'multi-byte, 128 bytes', id: 'é'.repeat(64) },
  ];
  for (const c of cases) {
    if (c.refusal) {
      assert.equal(await refused('collapse', { slot, request_id: c.id }, c.refusal), c.refusal, c.name);
    } else {
      assert.equal((await accepted('expand', { slot, request_id: c.id })).request_id, c.id, c.name);
    }
  }
  const anonymous = await accepted('expand', { slot }, { withoutId: true });
  assert.equal(anonymous.request_id, null);
});

test('expand and collapse: arguments, directions and the slot checks', async () => {
  await reset();
  const gen = await generation();
  // Item 1 is known by item 0 and uses part 1.
  const start = await accepted('load_nodes', { handles: [{ generation: gen, node_id: 1 }] });
  assert.equal(start.kind, 'search');
  const slot = start.added[0].slot;
  await malformed('collapse', {}, /slot/);
  await malformed('collapse', { slot: 4294967296 }, /4294967296/);
  await malformed('expand', { slot, direction: 'up' }, /up/);
  await malformed('expand', { direction: 'out' }, /slot/);

  const directions = [
    { name: 'absent: both', args: { slot }, titles: ['Item 0', 'Part 1'] },
    { name: 'out', args: { slot, direction: 'out' }, titles: ['Part 1'] },
    { name: 'in', args: { slot, direction: 'in' }, titles: ['Item 0'] },
    { name: 'both, only KNOWS', args: { slot, direction: 'both', relationship: 'KNOWS' }, titles: ['Item 0'] },
    { name: 'null limit and relationship', args: { slot, limit: null, relationship: null }, titles: ['Item 0', 'Part 1'] },
  ];
  for (const c of directions) {
    await reset();
    const again = await accepted('load_nodes', { handles: [{ generation: gen, node_id: 1 }] });
    const expanded = await accepted('expand', { ...c.args, slot: again.added[0].slot });
    assert.equal(expanded.kind, 'expand', c.name);
    assert.deepEqual(titles(expanded), c.titles, c.name);
  }

  await reset();
  const item = await accepted('load_nodes', { handles: [{ generation: gen, node_id: 1 }] });
  const itemSlot = item.added[0].slot;
  const collapsed = await accepted('collapse', { slot: itemSlot, extra: { anything: true } });
  assert.equal(collapsed.kind, 'collapse');
  assert.deepEqual(collapsed.collapsed_slots, [itemSlot]);
  assert.deepEqual(collapsed.added, []);
  const slotCount = (await viewState()).slot_count;
  await refused('collapse', { slot: slotCount }, `slot ${slotCount} is not in this view`);
  await refused('expand', { slot: slotCount }, `slot ${slotCount} is not in this view`);
  await refused('expand', { slot: itemSlot },
    `slot ${itemSlot} was collapsed; there is nothing there to expand`);
  const itemType = await typeSlot('Item');
  const byType = await accepted('expand', { slot: itemType, limit: 4 });
  // A type slot walks its members' relations: 1,500 items and the 1,500 parts they use.
  assert.deepEqual(byType.bound, { returned: 4, total: 3000, truncated: true });
});

test('reset_view: a collapse that leaves the type slots and no instances', async () => {
  await accepted('browse_type', { node_type: 'Part', limit: 7 });
  const summary = await reset();
  assert.equal(summary.kind, 'collapse');
  assert.deepEqual(summary.added, []);
  const state = await viewState();
  assert.equal(state.live_count, 2);
  assert.equal(state.live_count, state.slot_count - state.tombstone_count);
  assert.ok(state.instances_by_type.every(([, count]) => count === 0), JSON.stringify(state.instances_by_type));
  assert.ok(state.types.every((t) => t.instances_on_screen === 0));
  // Only the type slots' own links stay: item uses part, item knows item.
  assert.equal(state.link_count, 2);
});

test('browse_type: default and largest limits, an unknown type', async () => {
  const cases = [
    { name: 'no limit', args: { node_type: 'Item' }, bound: { returned: 1000, total: 1500, truncated: true } },
    { name: 'limit past the type', args: { node_type: 'Item', limit: 2000 }, bound: { returned: 1500, total: 1500, truncated: false } },
    { name: 'limit 100000', args: { node_type: 'Part', limit: 100000 }, bound: { returned: 5000, total: 6000, truncated: true } },
    { name: 'null limit', args: { node_type: 'Item', limit: null }, bound: { returned: 1000, total: 1500, truncated: true } },
  ];
  for (const c of cases) {
    await reset();
    const summary = await accepted('browse_type', c.args);
    assert.equal(summary.kind, 'query', c.name);
    assert.deepEqual(summary.bound, c.bound, c.name);
    assert.equal(summary.added.length, c.bound.returned, c.name);
  }
  await reset();
  await refused('browse_type', {}, 'unknown node type ');
  await refused('browse_type', { node_type: 'Nope' }, 'unknown node type Nope');
  await malformed('browse_type', { node_type: null }, /string/);
});

test('load_nodes: the handle bound, duplicates, other generations and absent nodes', async () => {
  await reset();
  const gen = await generation();
  // A handle issued by another server run.
  const other = await startServer(['--graph', 'small']);
  const otherClient = new Client({ name: 'other-run', version: '1.0.0' });
  await otherClient.connect(new StreamableHTTPClientTransport(new URL(other.info.mcp)));
  const otherState = JSON.parse(textOf(await otherClient.callTool({ name: 'view_state', arguments: {} })));
  await otherClient.close();
  assert.equal((await other.stop()).code, 0);
  assert.notEqual(otherState.stamp.generation, gen);

  const many = Array.from({ length: 5001 }, (_, i) => ({ generation: gen, node_id: i }));
  await refused('load_nodes', { handles: many }, 'at most 5000 node handles are allowed');
  await refused('load_nodes', { handles: [{ generation: otherState.stamp.generation, node_id: 0 }] },
    'node handle belongs to a different session generation');
  await refused('load_nodes', { handles: [{ generation: gen, node_id: 7500 }] },
    'node 7500 is absent from this source snapshot');
  await malformed('load_nodes', { handles: [{ generation: gen }] }, /node_id/);

  const twice = await accepted('load_nodes', { handles: [{ generation: gen, node_id: 5 }, { generation: gen, node_id: 5 }] });
  assert.equal(twice.kind, 'search');
  assert.deepEqual(twice.bound, { returned: 1, total: 1, truncated: false });
  assert.deepEqual(titles(twice), ['Item 5']);
  const none = await accepted('load_nodes', {});
  assert.deepEqual(none.bound, { returned: 0, total: 0, truncated: false });
});

test('load_entities: relations bring their endpoints; a wrong endpoint loads nothing', async () => {
  await reset();
  const gen = await generation();
  const handle = (nodeId) => ({ generation: gen, node_id: nodeId });
  // Edge 0: item 0 uses part 0 (node 1500).
  const before = await viewState();
  await refused('load_entities', {
    relationships: [{ generation: gen, edge_id: 0, source: handle(2), target: handle(1500) }],
  }, 'relation handle endpoints do not match the source edge');
  assert.equal((await viewState()).live_count, before.live_count);
  await refused('load_entities', {
    relationships: [{ generation: 'other', edge_id: 0, source: handle(0), target: handle(1500) }],
  }, 'relation handle belongs to a different session generation');
  await refused('load_entities', { nodes: [{ generation: 'other', node_id: 0 }] },
    'node handle belongs to a different session generation');

  const loaded = await accepted('load_entities', {
    nodes: [handle(3)],
    relationships: [{ generation: gen, edge_id: 0, source: handle(0), target: handle(1500) }],
  });
  assert.equal(loaded.kind, 'query');
  assert.deepEqual(titles(loaded), ['Item 0', 'Item 3', 'Part 0']);
  assert.equal(loaded.link_count, before.link_count + 1);
});

test('compaction: collapsing until 0.3 of at least 64 slots are tombstones', async () => {
  await reset();
  const loaded = await accepted('browse_type', { node_type: 'Part', limit: 80 });
  let previous = loaded;
  let compacted = null;
  for (const node of loaded.added) {
    const summary = await accepted('collapse', { slot: node.slot });
    if (summary.compacted) {
      compacted = { previous, summary };
      break;
    }
    assert.ok(!(summary.slot_count >= 64 && summary.tombstone_count / summary.slot_count >= 0.3),
      JSON.stringify(summary));
    previous = summary;
  }
  assert.ok(compacted, 'no collapse compacted the slot table');
  assert.ok(compacted.previous.slot_count >= 64);
  assert.ok((compacted.previous.tombstone_count + 1) / compacted.previous.slot_count >= 0.3);
  assert.equal(compacted.summary.tombstone_count, 0);
  const state = await viewState();
  assert.equal(state.slot_count, compacted.summary.slot_count);
  assert.equal(state.tombstone_count, 0);
});

// A load that compacts the slot table answers the slots its nodes hold afterwards: the ones
// `focus`, `highlight` and `records` know them by, not the numbers they had before the renumbering.
test('compaction: a load that renumbers the slots answers the new slots of what it added', async () => {
  // A table of two type slots and nothing else, then 40 tombstones among 42 slots: under the 64
  // entries that compaction waits for.
  await accepted('browse_type', { node_type: 'Part', limit: 70 });
  assert.equal((await reset()).slot_count, 2);
  await accepted('browse_type', { node_type: 'Part', limit: 40 });
  const emptied = await reset();
  assert.deepEqual([emptied.slot_count, emptied.tombstone_count, emptied.compacted], [42, 40, false]);

  const loaded = await accepted('browse_type', { node_type: 'Item', limit: 30 });
  assert.equal(loaded.compacted, true);
  assert.deepEqual([loaded.slot_count, loaded.tombstone_count], [32, 0]);
  assert.deepEqual(loaded.added.map((a) => a.slot), Array.from({ length: 30 }, (_, i) => i + 2));
  const { result } = await call('records', { handles: loaded.added.map((a) => a.handle), limit: 30 });
  const rows = JSON.parse(textOf(result)).rows;
  assert.deepEqual(rows.map((row) => row.slot), loaded.added.map((a) => a.slot));
  const last = loaded.added.at(-1);
  const marked = await accepted('highlight', { slots: [last.slot], concept: 'selected' });
  assert.deepEqual(marked.slots, [last.slot]);
  await accepted('highlight', { slots: [], concept: 'selected' });
});

test('show_cypher: arguments, read-only statements, the reference bound and the stamp', async () => {
  await reset();
  await malformed('show_cypher', {}, /query/);
  await malformed('show_cypher', { query: 'MATCH (n) RETURN n', params: [] }, /map/);
  const shown = await accepted('show_cypher', { query: 'MATCH (i:Item) WHERE i.rank < 3 RETURN i', params: null });
  assert.equal(shown.kind, 'query');
  assert.deepEqual(titles(shown), ['Item 0', 'Item 1', 'Item 2']);
  assert.deepEqual(shown.bound, { returned: 3, total: 3, truncated: false });
  assert.deepEqual((await viewState()).stamp, shown.stamp);

  const withParams = await accepted('show_cypher', {
    query: 'MATCH (a:Item)-[r:USES]->(p:Part) WHERE a.rank = $rank RETURN a, r, p', params: { rank: 7 },
  });
  assert.deepEqual(titles(withParams), ['Item 7', 'Part 7']);
  assert.equal(withParams.link_bound.returned, 1);

  const live = (await viewState()).live_count;
  await refused('show_cypher', { query: "CREATE (n:Item {name: 'new'}) RETURN n" },
    (text) => text.startsWith('query failed: '));
  await refused('show_cypher', { query: 'MATCH (p:Part) RETURN collect(p) AS parts' },
    'query graph-reference traversal exceeded its bound; narrow the query before loading it');
  assert.equal((await viewState()).live_count, live);
});

test('a refused call reaches no browser; the next accepted one is the next they see', async () => {
  await refused('collapse', { slot: 999999 }, 'slot 999999 is not in this view');
  await refused('browse_type', { node_type: 'Nope' }, 'unknown node type Nope');
  await accepted('browse_type', { node_type: 'Item', limit: 1 });
  for (const watcher of suite.watchers) assert.equal(watcher.pending(), 0);
});
