import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  CAPABILITY_COLOR, compileAppearance, fillColors, HIDDEN_COLOR, HIGHLIGHT_COLOR, INSTANCE_COLOR,
  linkWidth, statLabel, TYPE_COLOR, TYPE_HUES, typeHue, typeRadius, UNSET_COLOR,
} from '../../build/node/canvas/appearance.js';
import { AppearanceMappingIndex } from '../../build/node/canvas/mapping.js';
import { SlotView } from '../../build/node/view/view.js';

const close = (actual, expected) => assert.ok(Math.abs(actual - expected) < 1e-5, `${actual} is not ${expected}`);

test('the structural constants hold the encoding the picture renderer draws with', () => {
  assert.deepEqual(UNSET_COLOR, [0.42, 0.47, 0.55, 0.75]);
  assert.deepEqual(INSTANCE_COLOR, [0.55, 0.7, 0.9, 0.85]);
  assert.deepEqual(HIGHLIGHT_COLOR, [1.0, 0.86, 0.2, 1.0]);
  assert.deepEqual(HIDDEN_COLOR, [0, 0, 0, 0]);
  assert.deepEqual(TYPE_COLOR, [0.35, 0.65, 0.98, 0.92]);
  assert.deepEqual(CAPABILITY_COLOR, [0.98, 0.75, 0.32, 0.92]);
  assert.deepEqual(TYPE_HUES.map((hue) => hue.join(' ')), [
    '0.36 0.68 0.98 0.9', '0.98 0.62 0.3 0.9', '0.42 0.82 0.52 0.9', '0.85 0.5 0.92 0.9', '0.98 0.8 0.34 0.9',
    '0.4 0.83 0.85 0.9', '0.96 0.51 0.6 0.9', '0.62 0.74 0.42 0.9', '0.68 0.62 0.96 0.9', '0.92 0.68 0.52 0.9',
  ]);
});

test('typeHue is FNV-1a of the name over the ten hues, and a missing name is the instance colour', () => {
  const cases = [
    { name: 'Person', expected: TYPE_HUES[0] },
    { name: '', expected: INSTANCE_COLOR },
    { name: null, expected: INSTANCE_COLOR },
    { name: undefined, expected: INSTANCE_COLOR },
  ];
  for (const { name, expected } of cases) assert.equal(typeHue(name), expected, String(name));
  // Independent of the view: the same hue whatever else was hashed before.
  const names = ['City', 'Company', 'Movie', 'Person', 'Ärger'];
  const first = names.map((name) => typeHue(name));
  const again = [...names].reverse().map((name) => typeHue(name)).reverse();
  assert.deepEqual(first, again);
  // FNV-1a by bytes for an ASCII name, as the server hashes it.
  const fnv = (text) => {
    let h = 0x811c9dc5n;
    for (const byte of Buffer.from(text)) h = ((h ^ BigInt(byte)) * 0x01000193n) & 0xffffffffn;
    return Number(h % 10n);
  };
  for (const name of ['City', 'Company', 'Movie', 'Person']) assert.equal(typeHue(name), TYPE_HUES[fnv(name)], name);
});

test('typeRadius ramps logarithmically from 6 to 36 and shrinks a supporting type', () => {
  const cases = [
    { args: [0, 500, false], expected: 6 },
    { args: [500, 500, false], expected: 36 },
    { args: [500, 500, true], expected: 21.6 },
    { args: [9000, 500, false], expected: 36 },
    { args: [1, 0, false], expected: 36 },
    { args: [-3, 10, false], expected: 6 },
  ];
  for (const { args, expected } of cases) close(typeRadius(...args), expected);
  close(typeRadius(9, 99, false), 6 + 30 * (Math.log(10) / Math.log(100)));
});

test('linkWidth is 0.5 without a count and 5 at the heaviest', () => {
  close(linkWidth(0, 40), 0.5);
  close(linkWidth(-1, 40), 0.5);
  close(linkWidth(40, 40), 5);
  close(linkWidth(3, 0), 5);
});

test('a highlighted slot is filled with the highlight colour, four floats per slot', () => {
  const colors = fillColors(3, () => TYPE_COLOR, new Set([1]));
  assert.deepEqual([...colors.subarray(4, 8)].map((v) => Math.fround(v)), HIGHLIGHT_COLOR.map(Math.fround));
  assert.deepEqual([...colors.subarray(0, 4)], TYPE_COLOR.map(Math.fround));
});

test('statLabel always writes out that a statistic is approximate', () => {
  assert.equal(statLabel({ name: 'age', distinct_count: 12, non_null_count: 40, approximate: false }), 'age — 12 distinct, 40 set');
  assert.equal(statLabel({ name: 'age', distinct_count: 12, non_null_count: 40, approximate: true }), 'age — 12+ (approximate) distinct, 40 set');
});

function sampleView() {
  const view = new SlotView();
  const meta = {
    nodes: [
      { slot: 0, name: 'Person', count: 40, capabilities: [], supporting: false },
      { slot: 1, name: 'City', count: 7, capabilities: ['geo'], supporting: true },
    ],
    edges: [{ source_slot: 0, target_slot: 1, name: 'LIVES_IN', count: 30 }],
  };
  view.replaceSnapshot(
    meta,
    {
      first_slot: 2,
      nodes: [
        { slot: 2, node_id: 5, node_type: 'Person', title: 'Ada', handle: { generation: 'g', node_id: 5 } },
        { slot: 3, node_id: 6, node_type: 'Person', title: 'Bo', handle: { generation: 'g', node_id: 6 } },
      ],
      tombstones: [4],
      edges: [{ meta: true, edge_id: null }, { meta: false, edge_id: 9 }, { meta: false, edge_id: 10 }],
    },
    new Float32Array([0, 0, 1, 1, 2, 2, 3, 3, NaN, NaN]),
    new Float32Array([0, 1, 2, 3, 3, 0]),
  );
  return view;
}

test('compiling the arrays: sizes, colours and widths by slot and by link', () => {
  const view = sampleView();
  const mapping = new AppearanceMappingIndex();
  mapping.set({ nodes: [{ handle: { generation: 'g', node_id: 6 }, color: [0.1, 0.2, 0.3, 1], radius: 12, color_state: 'value', size_state: 'value' }] });
  const { colors, sizes, linkWidths } = compileAppearance(view, {
    hidden: new Set([3]),
    highlighted: [2, 3],
    mapped: (slot) => mapping.get(view.label(slot)?.handle),
    visibleEdgeIds: new Set([9]),
  });
  close(sizes[0], 36);
  close(sizes[1], (6 + 30 * (Math.log(8) / Math.log(41))) * 0.6);
  assert.equal(sizes[2], 6);
  assert.equal(sizes[3], 0, 'a hidden slot draws nothing, whatever its mapped radius');
  assert.equal(sizes[4], 0, 'a tombstone draws nothing');
  assert.deepEqual([...colors.subarray(8, 12)], HIGHLIGHT_COLOR.map(Math.fround));
  assert.deepEqual([...colors.subarray(12, 16)], HIDDEN_COLOR, 'a hidden highlighted slot is not highlighted');
  assert.deepEqual([...colors.subarray(16, 20)], UNSET_COLOR.map(Math.fround));
  close(colors[7], 0.92 * 0.45);
  close(linkWidths[0], 5);
  assert.equal(linkWidths[1], 0, 'a hidden endpoint hides the link');
  assert.equal(linkWidths[2], 0, 'an edge the subset does not keep is hidden');
});

test('legend rows for colour states other than a value follow in first-seen order with their counts', async () => {
  const { colorStateEntries, cssRgba } = await import('../../build/node/canvas/legend.js');
  const nodes = ['value', 'missing', 'null', 'missing', 'value'].map((color_state) => ({ color_state }));
  assert.deepEqual(colorStateEntries(nodes, UNSET_COLOR).map((entry) => entry.label), ['missing · 2', 'null · 1']);
  assert.equal(cssRgba([0.55, 0.6, 0.68, 0.9]), 'rgba(140, 153, 173, 0.9)');
});
