// The agent's steering and settings tools end to end: the MCP SDK's client against the real server
// (the small fixture graph: people Ada, Brian, Chen, Dora and Emil, cities Oslo and Lima, companies
// Acme and Globex, each with "name" and "rank"), with two independent python3-websockets clients
// attached as the browsers that watch the shared view. Every accepted call must reach both as one
// SHARED_UPDATE group carrying its request id, at the stamp the answer reports (a focus carrying
// its slots as the update's focus), and a refused call, or a highlight's search, reaches nobody.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { agentTools, startAgent, stopAgent } from './mcp_agent.mjs';
import { startWatcher } from './update_watcher.mjs';

const suite = { watchers: [] };

before(async () => {
  await startAgent(suite, 'small', 'settings-tools-test');
  const url = `ws://127.0.0.1:${suite.server.info.port}/ws`;
  suite.watchers = [startWatcher(url), startWatcher(url)];
  for (const watcher of suite.watchers) assert.deepEqual(await watcher.next(), { ready: true });
});

after(() => stopAgent(suite));

const { viewState, accepted, refused, rpcError, malformed } = agentTools(
  () => suite.client, () => suite.watchers);

// A settings answer: {"request_id","state"}, whose state's stamp is the one view_state reads next.
async function settled(name, args, options) {
  const answer = await accepted(name, args, options);
  assert.deepEqual(Object.keys(answer), ['request_id', 'state']);
  assert.deepEqual((await viewState()).stamp, answer.state.stamp);
  return answer.state;
}

// The people loaded afresh: their slots by title.
async function loadPeople() {
  await accepted('reset_view');
  const loaded = await accepted('browse_type', { node_type: 'Person' });
  return Object.fromEntries(loaded.added.map((a) => [a.title, a.slot]));
}

function filters(count) {
  return Array.from({ length: count }, (_, i) => ({ id: `f${i}`, predicate: { kind: 'hide-isolated' } }));
}

const rankRange = (min, max) => ({
  id: 'r',
  predicate: {
    kind: 'numeric-range',
    field: { kind: 'property', name: 'rank' },
    min: { type: 'int64', value: String(min) },
    max: { type: 'int64', value: String(max) },
  },
});

test('focus: the slots travel as the update\'s focus; slots that point at nothing are refused', async () => {
  const people = await loadPeople();
  const bare = await accepted('focus', {}, { focus: [] });
  assert.deepEqual(Object.keys(bare), ['connected_viewers', 'framed', 'request_id', 'slots', 'stamp']);
  assert.equal(bare.framed, 0);
  assert.deepEqual(bare.slots, []);
  assert.equal(bare.connected_viewers, 2);
  const twice = await accepted('focus', { slots: [people.Ada, people.Ada] },
    { focus: [people.Ada, people.Ada] });
  assert.equal(twice.framed, 2);

  await accepted('collapse', { slot: people.Brian });
  const count = (await viewState()).slot_count;
  await refused('focus', { slots: [count] }, `slot ${count} is not in this view, which holds slots 0..${count}`);
  await refused('focus', { slots: [people.Brian] },
    `slot ${people.Brian} was collapsed; there is nothing there to point at`);
  // The three types plus 5000, and one more.
  await refused('focus', { slots: Array(5004).fill(people.Ada) }, 'too many slots in steering request');
});

test('highlight: by slot, or the loaded hits of a search, whose read publishes nothing', async () => {
  const people = await loadPeople();
  const plain = await accepted('highlight', { slots: [people.Chen], node_type: 'City' });
  assert.deepEqual(Object.keys(plain), ['concept', 'connected_viewers', 'marked', 'request_id',
    'search', 'slots', 'stamp']);
  assert.equal(plain.concept, 'highlighted');
  assert.equal(plain.search, null);

  // Ada, Brian, Dora, Lima and Acme hold an "a"; only the people are loaded. The suite.watchers see the
  // highlight alone.
  const found = await accepted('highlight', { slots: [0], search: 'A', concept: 'selected' });
  assert.equal(found.concept, 'selected');
  assert.deepEqual(found.slots, [people.Ada, people.Brian, people.Dora]);
  assert.equal(found.marked, 3);
  assert.deepEqual(found.search, { bound: { returned: 5, total: 5, truncated: false }, hits: 5, hits_not_loaded: 2 });

  const none = await accepted('highlight', { search: 'Oslo' });
  assert.equal(none.marked, 0);
  assert.equal(none.search.hits_not_loaded, none.search.hits);
  await refused('highlight', { search: 'a', node_type: 'Planet' }, "no node type named 'Planet' in this graph");
  await refused('highlight', { slots: [people.Ada], expected: { generation: none.stamp.generation, revision: '0' } },
    (text) => JSON.parse(text).code === 'revision-conflict');
});

test('set_caption: 1 to 256 bytes, and no name clears it', async () => {
  const longest = 'c'.repeat(256);
  assert.equal((await settled('set_caption', { caption_by: longest })).caption_by, longest);
  assert.equal((await settled('set_caption', {})).caption_by, null);
  await settled('set_caption', { caption_by: 'name' });
  assert.equal((await settled('set_caption', { caption_by: null })).caption_by, null);
  for (const name of ['c'.repeat(257), '']) {
    await refused('set_caption', { caption_by: name }, 'field name must contain 1–256 bytes');
  }
});

test('set_layout: the live layout handed back; a kernel\'s refusal', async () => {
  const live = await accepted('set_layout', { kernel: 'simulation' });
  assert.deepEqual(Object.keys(live), ['connected_viewers', 'geometry_caveat', 'kernel_chosen',
    'kernel_requested', 'layout_ms', 'request_id', 'seed_slot', 'slots_placed', 'stamp']);
  assert.equal(Buffer.byteLength(live.geometry_caveat, 'utf8'), 435);
  assert.equal(live.kernel_chosen, 'simulation');
  assert.equal(live.kernel_requested, 'simulation');
  assert.equal(live.seed_slot, null);
  const state = await viewState();
  assert.equal(state.geometry_caveat, live.geometry_caveat);
  assert.deepEqual(state.stamp, live.stamp);
  await refused('set_layout', { kernel: 'geo', seed_slot: 0 },
    "nothing in this view has a coordinate, so there is no map to draw. A node is placeable when its type declares a lat/lon location or a WKT geometry (`GET /api/describe` lists the types) and the node's own fields are not null.");
  await malformed('set_layout', { kernel: 'spiral' },
    /unknown variant `spiral`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, `simulation`/);
});

test('set_subset: the filter list replaced whole, its limits refused', async () => {
  await loadPeople();
  const ranged = await settled('set_subset', { predicates: [rankRange(1, 3)] });
  assert.equal(ranged.subset.predicates[0].enabled, true);
  assert.equal(ranged.subset.counts.visible_nodes, 3);
  await refused('set_subset', { predicates: filters(33) }, 'at most 32 predicates are allowed');
  await refused('set_subset', { predicates: [filters(1)[0], { ...filters(1)[0], enabled: false }] },
    'predicate ids must be unique and contain 1–128 bytes');
  await refused('set_subset', { predicates: [rankRange(4, 3)] }, 'numeric minimum exceeds maximum');
  assert.deepEqual((await viewState()).subset.predicates, ranged.subset.predicates);
  assert.equal((await settled('set_subset', { predicates: filters(32) })).subset.predicates.length, 32);
  assert.deepEqual((await settled('set_subset', {})).subset.predicates, []);
});

test('set_appearance: channels, presentation, or both in one change', async () => {
  const rank = { kind: 'property', name: 'rank' };
  const cleared = await accepted('set_appearance', {});
  assert.deepEqual(Object.keys(cleared), ['color_by', 'color_field', 'connected_viewers',
    'protocol_version', 'request_id', 'size_by', 'size_field', 'stamp']);
  assert.deepEqual([cleared.color_by, cleared.color_field, cleared.size_by, cleared.size_field],
    [null, null, null, null]);
  assert.equal(cleared.protocol_version, 10);
  const agreeing = await accepted('set_appearance', { color_by: 'rank', color_field: rank });
  assert.equal(agreeing.color_by, 'rank');

  const defaults = await settled('set_appearance', { presentation: {} });
  assert.deepEqual(defaults.presentation, {
    edge_opacity: 1, label_density: 1, legend_visible: true, node_size_max: 22, node_size_min: 4,
    prioritize_hovered_labels: false, prioritize_selected_labels: true,
  });
  assert.equal(defaults.appearance.color_by, 'rank');
  const style = await settled('set_appearance', { size_field: rank, presentation: { edge_opacity: 0.5 } });
  assert.equal(style.appearance.color_by, null);
  assert.deepEqual(style.appearance.size_field, rank);
  assert.equal(style.presentation.edge_opacity, 0.5);

  const contradiction = /: legacy and canonical appearance fields contradict each other$/;
  await rpcError('set_appearance', { color_by: 'rank', color_field: { kind: 'property', name: 'Rank' } },
    -32603, contradiction);
  await rpcError('set_appearance', { color_by: 'name', size_by: null, size_field: rank, presentation: {} },
    -32603, contradiction);
  await rpcError('set_appearance', { presentation: { node_size_max: 1e39 } }, -32603, /f32/);
  await malformed('set_appearance', { presentation: { density: 1 } }, /unknown field `density`/);
  const range = 'presentation requires density and opacity in 0–1 and a finite numeric size-by range 0 < min <= max <= 64';
  await refused('set_appearance', { color_by: 'name', presentation: { node_size_max: 64.5 } }, range);
  await refused('set_appearance', { color_by: 'n'.repeat(257) }, 'field names must contain 1–256 bytes');
  const kept = await viewState();
  assert.deepEqual(kept.presentation, style.presentation);
  assert.deepEqual(kept.appearance, style.appearance);
});

test('calculate: up to eight, recomputed by exact id and kind', async () => {
  await loadPeople();
  const first = await settled('calculate', { kind: 'degree' });
  const degree = first.calculations.at(-1);
  assert.ok(degree.id.startsWith(`calc-${first.stamp.generation}-`), degree.id);
  assert.deepEqual(degree.fields.map((f) => f.field.column), ['in', 'out', 'total']);
  let state = first;
  while (state.calculations.length < 8) {
    state = await settled('calculate', { kind: 'weak-components', calculation_id: null });
  }
  const components = state.calculations.at(-1);
  await refused('calculate', { kind: 'weak-components' },
    'at most eight calculations are allowed; recompute an existing calculation');
  const again = await settled('calculate', { kind: 'weak-components', calculation_id: components.id });
  assert.equal(again.calculations.length, 8);
  await refused('calculate', { kind: 'degree', calculation_id: degree.id.toUpperCase() },
    'calculation_id must name an existing frozen calculation to recompute');
  await refused('calculate', { kind: 'weak-components', calculation_id: degree.id },
    'recompute must preserve the existing calculation kind');
  await malformed('calculate', {}, /missing field `kind`/);
  await malformed('calculate', { kind: 'Degree' }, /Degree/);
});

test('refused calls reached no browser', async () => {
  await accepted('focus', {}, { focus: [] });
  for (const watcher of suite.watchers) assert.equal(watcher.pending(), 0);
});
