import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SlotView } from '../../build/node/view/view.js';

const f32 = (values) => new Float32Array(values);

// Three type slots: Person (0), City (1), Company (2); two relationship types join Person and City.
const meta = {
  protocol_version: 10,
  tier: 'full',
  nodes: [
    { slot: 0, name: 'Person', count: 40, capabilities: ['ts'], supporting: false },
    { slot: 1, name: 'City', count: 7, capabilities: ['geo', 'loc'], supporting: true },
    { slot: 2, name: 'Company', count: 3, capabilities: [], supporting: false },
  ],
  edges: [
    { source_slot: 0, target_slot: 1, name: 'LIVES_IN', count: 30 },
    { source_slot: 1, target_slot: 0, name: 'BIRTHPLACE_OF', count: 5 },
    { source_slot: 3, target_slot: 1, name: 'IN', count: 2 },
  ],
};
const metaPoints = f32([0, 0, 10, 10, 20, 20]);
const metaLinks = f32([0, 1, 1, 0]);

function slice(overrides = {}) {
  return {
    first_slot: 3,
    nodes: [
      { slot: 3, node_id: 42, node_type: 'Person', title: '', handle: { generation: 'g1', node_id: 42 } },
      { slot: 4, node_id: 7, node_type: 'City', title: 'Oslo', key: 'oslo', handle: { generation: 'g1', node_id: 7 } },
    ],
    tombstones: [],
    edges: [{ meta: true, edge_id: null }, { meta: false, edge_id: 11 }],
    bound: { returned: 2, total: 2, truncated: false },
    link_bound: { returned: 1, total: 1, truncated: false },
    ...overrides,
  };
}

function seeded() {
  const view = new SlotView();
  view.setMetaGraph(meta, metaPoints, metaLinks);
  return view;
}

test('the meta-graph labels type slots and sums type links either way', () => {
  const view = seeded();
  assert.deepEqual(view.liveSlots(), [0, 1, 2]);
  assert.deepEqual(view.label(1), {
    text: 'City', badges: ['geo', 'loc'], weight: 7, isType: true, supporting: true,
    handle: null, nodeId: null, nodeKey: null, nodeType: 'City',
  });
  const cases = [
    { name: '(0, 1)', a: 0, b: 1, expected: 35 },
    { name: '(1, 0)', a: 1, b: 0, expected: 35 },
    { name: '(3, 1)', a: 3, b: 1, expected: 2 },
    { name: '(1, 3)', a: 1, b: 3, expected: 2 },
    { name: 'no meta edge', a: 0, b: 2, expected: 0 },
  ];
  for (const { name, a, b, expected } of cases) assert.equal(view.typeLinkWeight(a, b), expected, name);
  assert.equal(view.slotCount, 3);
  assert.equal(view.linkCount, 2);
  assert.notEqual(view.positions, metaPoints, 'the view owns its arrays');
});

test('a slice appends labelled instances, with a fallback text for an empty title', () => {
  const view = seeded();
  view.applySlice(slice(), f32([30, 30, 40, 40]), f32([0, 1, 3, 4]));
  assert.equal(view.label(3).text, 'Person 42');
  assert.deepEqual(view.label(4), {
    text: 'Oslo', badges: [], weight: 1, isType: false, supporting: false,
    handle: { generation: 'g1', node_id: 7 }, nodeId: 7, nodeKey: 'oslo', nodeType: 'City',
  });
  assert.equal(view.label(3).nodeKey, null);
  assert.deepEqual(Array.from(view.positions), [0, 0, 10, 10, 20, 20, 30, 30, 40, 40]);
  assert.deepEqual(Array.from(view.links), [0, 1, 3, 4]);
  assert.deepEqual(view.edges, slice().edges);
  assert.equal(view.slotForHandle({ generation: 'g1', node_id: 7 }), 4);
  assert.equal(view.slotForHandle({ generation: 'g0', node_id: 7 }), undefined, 'another generation');
  assert.equal(view.slotForHandle({ generation: 'g1', node_id: 8 }), undefined);
});

test('a tombstone keeps its place as NaN and drops out of the live slots', () => {
  const view = seeded();
  view.applySlice(slice(), f32([30, 30, 40, 40]), f32([]));
  assert.equal(view.liveCount, 5);
  view.applySlice(slice({ first_slot: 5, nodes: [], tombstones: [3], edges: [] }), f32([]), f32([]));
  assert.deepEqual(view.liveSlots(), [0, 1, 2, 4]);
  assert.equal(view.slotCount, 5);
  assert.equal(view.tombstoneCount, 1);
  assert.equal(view.liveCount, 4);
  assert.ok(Number.isNaN(view.positions[6]) && Number.isNaN(view.positions[7]));
  assert.equal(view.slotForHandle({ generation: 'g1', node_id: 42 }), undefined);
  assert.equal(view.label(3), undefined);
  // A later slice reusing the slot takes it out of the tombstones.
  view.applySlice(slice({ nodes: [slice().nodes[0]] }), f32([1, 2]), f32([]));
  assert.equal(view.tombstoneCount, 0);
  assert.equal(view.slotForHandle({ generation: 'g1', node_id: 42 }), 3);
});

test('a layout is spliced at slot 0', () => {
  const shorter = seeded();
  shorter.applyLayout(f32([5, 5]));
  assert.deepEqual(Array.from(shorter.positions), [5, 5, 10, 10, 20, 20]);
  const longer = seeded();
  longer.applyLayout(f32([1, 1, 2, 2, 3, 3, 4, 4]));
  assert.deepEqual(Array.from(longer.positions), [1, 1, 2, 2, 3, 3, 4, 4]);
  assert.equal(longer.slotCount, 4);
});

test('a complete snapshot names every type and instance and sizes the slot space', () => {
  const view = seeded();
  view.applySlice(slice(), f32([30, 30, 40, 40]), f32([]));
  const points = f32([0, 0, 1, 1, 2, 2, 3, 3, NaN, NaN, 5, 5]);
  const snapshotSlice = slice({
    first_slot: 0,
    nodes: [{ slot: 3, node_id: 9, node_type: 'Company', title: 'Acme', handle: { generation: 'g2', node_id: 9 } },
      { slot: 5, node_id: 10, node_type: 'Company', title: 'Initech', handle: { generation: 'g2', node_id: 10 } }],
    tombstones: [4],
  });
  view.replaceSnapshot(meta, snapshotSlice, points, f32([3, 5]));
  assert.equal(view.namedCount, meta.nodes.length + snapshotSlice.nodes.length);
  assert.equal(view.slotCount, points.length / 2);
  assert.deepEqual(view.liveSlots(), [0, 1, 2, 3, 5]);
  assert.equal(view.slotForHandle({ generation: 'g1', node_id: 7 }), undefined, 'the old instance is gone');
  assert.equal(view.slotForHandle({ generation: 'g2', node_id: 10 }), 5);
  assert.deepEqual(Array.from(view.links), [3, 5]);
  assert.equal(view.tombstoneCount, 1);
});
