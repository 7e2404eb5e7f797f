import assert from 'node:assert/strict';
import { test } from 'node:test';

import { GEO_HINT, LAYOUT_CHOICES, layoutNote } from '../../build/node/shell/panels/layout-picker.js';
import { coldHandles, hitText, searchStatus } from '../../build/node/shell/panels/search.js';
import { appearanceNote, calculationsKey, pickerStat } from '../../build/node/shell/panels/selected-type.js';
import {
  formatCell, previewSummary, previewTitle, propertyText, relationshipText, requestedLimit,
} from '../../build/node/shell/panels/selection.js';

const preview = (fields) => ({
  scope: 'node', slot: 4, node_type: 'Person', title: 'Ada', relationships: [], total_edges: 0, max_nodes: 5000, ...fields,
});

test('the max nodes box asks for its value only when it is a positive integer', () => {
  const cases = [
    { input: '0', expected: null },
    { input: '-3', expected: null },
    { input: '−3', expected: null },
    { input: 'letters', expected: null },
    { input: '', expected: null },
    { input: '25', expected: 25 },
    { input: '7.9', expected: 7 },
  ];
  for (const { input, expected } of cases) assert.equal(requestedLimit(input), expected, JSON.stringify(input));
});

test('the preview title names the type, or the node and its type', () => {
  const cases = [
    { name: 'type', input: preview({ scope: 'type', title: '' }), expected: 'Person (type)' },
    { name: 'node', input: preview({}), expected: 'Ada — Person' },
    { name: 'untitled node', input: preview({ title: '' }), expected: 'Person node — Person' },
  ];
  for (const { name, input, expected } of cases) assert.equal(previewTitle(input), expected, name);
});

test('the preview summary counts edges and relationships, singular for one', () => {
  const works = { name: 'WORKS_AT', direction: 'out', other_type: 'Company', count: 12 };
  const knows = { name: 'KNOWS', direction: 'in', other_type: 'Person', count: 3 };
  assert.equal(previewSummary(preview({})), 'no relationships to expand');
  assert.equal(previewSummary(preview({ relationships: [works], total_edges: 12 })), '12 edges across 1 relationship — up to 5,000 nodes per expansion');
  assert.equal(previewSummary(preview({ relationships: [works, knows], total_edges: 15 })), '15 edges across 2 relationships — up to 5,000 nodes per expansion');
  assert.equal(relationshipText('WORKS_AT', 'out', 'Company'), 'WORKS_AT → Company');
  assert.equal(relationshipText('KNOWS', 'in', 'Person'), 'KNOWS ← Person');
});

test('property values read as text, from plain JSON or from a record cell', () => {
  const cases = [
    { name: 'null', input: null, expected: '' },
    { name: 'absent', input: undefined, expected: '' },
    { name: 'string', input: 'Ada', expected: 'Ada' },
    { name: 'number', input: 1.5, expected: '1.5' },
    { name: 'boolean', input: false, expected: 'false' },
    { name: 'list', input: [1, 'a'], expected: '[1,"a"]' },
    { name: 'object', input: { a: 1 }, expected: '{"a":1}' },
    { name: 'string cell', input: { state: 'value', value: { type: 'string', value: '42' } }, expected: '42' },
    { name: 'int64 cell', input: { state: 'value', value: { type: 'int64', value: '9007199254740993' } }, expected: '9007199254740993' },
    { name: 'float cell', input: { state: 'value', value: { type: 'float64', value: 2.5 } }, expected: '2.5' },
    { name: 'null cell', input: { state: 'null' }, expected: '' },
    { name: 'missing cell', input: { state: 'missing' }, expected: '' },
    { name: 'list cell', input: { state: 'value', value: { type: 'list', value: [{ type: 'int64', value: '1' }] } }, expected: '[1]' },
    { name: 'truncated cell', input: { preview: 'abc', reason: 'too long', state: 'truncated' }, expected: 'abc… [partial: too long]' },
  ];
  for (const { name, input, expected } of cases) assert.equal(propertyText(input), expected, name);
  assert.equal(formatCell({ state: 'null' }), '{"state":"null"}');
});

test('the search status says when the answer was cut', () => {
  const reply = (bound) => ({ stamp: null, property: 'title', bound, hits: [] });
  assert.deepEqual(searchStatus(reply({ returned: 1, total: 1, truncated: false })), { text: '1 hit on title', cut: false });
  assert.deepEqual(searchStatus(reply({ returned: 3, total: 3, truncated: false })), { text: '3 hits on title', cut: false });
  assert.deepEqual(searchStatus(reply({ returned: 0, total: 0, truncated: false })), { text: '0 hits on title', cut: false });
  assert.deepEqual(searchStatus(reply({ returned: 50, total: 12345, truncated: true })), { text: 'showing 50 of 12,345 hits on title', cut: true });
});

test('cold hits are those with a handle and no slot', () => {
  const handle = (id) => ({ generation: 'g', node_id: id });
  const hits = [
    { label: 'Ada', node_type: 'Person', handle: handle(1), slot: 3 },
    { label: 'Bo', node_type: 'Person', handle: handle(2), slot: null },
    { label: 'Cy', node_type: 'City', handle: null, slot: null },
  ];
  assert.deepEqual(coldHandles(hits), [handle(2)]);
  assert.deepEqual(hits.map(hitText), ['Ada · Person', 'Bo · Person (not loaded)', 'Cy · City (not loaded)']);
});

test('the appearance note warns about sampled or approximate statistics', () => {
  const stats = (fields) => ({
    node_type: 'Person', node_count: 12000, properties: [], categorical_candidates: [], numeric_candidates: [],
    caption_candidate: null, sampled: false, exact_scan_ceiling: 50000, ...fields,
  });
  assert.deepEqual(appearanceNote(stats({}), 2, 0), { text: 'Person: 12,000 nodes', warn: false });
  assert.deepEqual(appearanceNote(stats({}), 3, 1), { text: 'Person: 12,000 nodes · 1 of 3 channels report approximate distinct counts', warn: true });
  assert.deepEqual(appearanceNote(stats({ sampled: true }), 3, 3), {
    text: 'Person: 12,000 nodes · statistics are approximate — tarnel samples above 50,000 nodes',
    warn: true,
  });
  assert.deepEqual(pickerStat({ name: 'age', value_type: 'int64', non_null: 9, unique: 4, approx: true }), {
    name: 'age', distinct_count: 4, non_null_count: 9, approximate: true,
  });
});

test('the calculations key changes with ids, kinds and fields only', () => {
  const calculation = {
    id: 'c1', kind: 'degree', input_stamp: { generation: 'g', revision: '1' }, input_subset_revision: '0',
    node_count: 3, edge_count: 2, semantics: 's',
    fields: [{ field: { kind: 'derived', calculation_id: 'c1', column: 'degree' }, label: 'Degree', value_type: 'int64' }],
  };
  const key = calculationsKey([calculation]);
  assert.equal(calculationsKey([{ ...calculation, node_count: 9, input_stamp: { generation: 'g', revision: '2' } }]), key);
  assert.notEqual(calculationsKey([{ ...calculation, kind: 'weak-components' }]), key);
  assert.notEqual(calculationsKey([]), key);
});

test('the layout note says who placed the nodes', () => {
  assert.deepEqual(LAYOUT_CHOICES.map((c) => `${c.value}=${c.text}`), [
    'simulation=live force (GPU)', 'auto=auto — from the structure', 'radial=hop rings', 'islands=packed islands', 'force=force, held still',
  ]);
  assert.equal(layoutNote('simulation', 40), 'the layout runs live on this machine — drag a node to move it');
  assert.equal(layoutNote('radial', 40), "40 nodes placed by the server's radial layout — held still, so dragging is off");
  assert.equal(layoutNote('geo', 1200), `1,200 nodes placed by the server's geo layout — held still, so dragging is off — ${GEO_HINT}`);
});
