import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  csvHeaders, membershipKey, nextSort, pageRange, placeRows, recordsStatus, rowHandles, scopeDescription, selectionText,
  sortedRows, typeTableFields, withOfferedFields,
} from '../../build/node/data/records-model.js';

const prop = (name) => ({ kind: 'property', name });
const derived = (calculation_id, column) => ({ kind: 'derived', calculation_id, column });
const handle = (node_id, generation = 'g1') => ({ generation, node_id });
const node = (slot, node_id, node_type) => ({ slot, node_id, node_type, title: `n${node_id}`, handle: handle(node_id) });

function snapshot({ nodes, visible, subsetRevision = '1', topologyRevision = '1', calculations = [] }) {
  return {
    stamp: { generation: 'g1', revision: '7' },
    topology_revision: topologyRevision,
    subset_revision: subsetRevision,
    slice: { nodes },
    subset: { visible_nodes: visible.map((id) => handle(id)) },
    calculations,
  };
}

const base = snapshot({ nodes: [node(3, 10, 'Person'), node(4, 11, 'City'), node(5, 12, 'Person')], visible: [10, 11] });

test('a type table opens with id, title and the first ten of fifteen statistics fields', () => {
  const names = Array.from({ length: 15 }, (_, i) => `p${String(i + 1).padStart(2, '0')}`);
  const fields = typeTableFields(names).map((field) => field.name);
  assert.deepEqual(fields, ['id', 'title', ...names.slice(0, 10)]);
  assert.deepEqual(typeTableFields(['title', 'name', 'name', 'id']).map((field) => field.name), ['id', 'title', 'name']);
});

test('calculated fields beyond 32 are refused naming how many to remove; within it they are appended once', () => {
  const thirty = Array.from({ length: 30 }, (_, i) => prop(`f${i}`));
  const three = [derived('c1', 'in'), derived('c1', 'out'), derived('c1', 'total')];
  const refused = withOfferedFields(thirty, three);
  assert.equal(
    refused.refusal,
    'No calculated fields were added: 33 requested columns would exceed the 32-field limit. Remove 1 or more fields, then inspect this result again. Your current fields are unchanged.',
  );
  const accepted = withOfferedFields(thirty.slice(0, 29), [...three, derived('c1', 'in')]);
  assert.equal(accepted.fields.length, 32);
  assert.equal(accepted.added, 3);
  const again = withOfferedFields(accepted.fields, three);
  assert.equal(again.added, 0);
});

test('row membership follows the scope, the type and the subset', () => {
  const ids = (handles) => handles.map((h) => h.node_id);
  const cases = [
    { scope: 'loaded', type: null, expected: [10, 11, 12] },
    { scope: 'visible', type: null, expected: [10, 11] },
    { scope: 'loaded', type: 'Person', expected: [10, 12] },
    { scope: 'visible', type: 'Person', expected: [10] },
    { scope: 'selected', type: 'Person', expected: [12, 11] },
  ];
  const selected = [handle(12), handle(99, 'g0'), handle(11)];
  for (const { scope, type, expected } of cases) assert.deepEqual(ids(rowHandles(base, scope, type, selected)), expected, `${scope} ${type}`);
});

test('the membership key changes with rows, fields and frozen inputs, and not with the subset alone', () => {
  const fields = [prop('id'), derived('c1', 'in')];
  const calc = (revision) => [{ id: 'c1', kind: 'degree', input_stamp: { generation: 'g1', revision }, input_subset_revision: '1', fields: [] }];
  const key = (s, scope = 'loaded') => membershipKey(s, scope, fields, rowHandles(s, scope, null, []));
  const before = snapshot({ nodes: base.slice.nodes, visible: [10, 11], calculations: calc('3') });
  const hidden = snapshot({ nodes: base.slice.nodes, visible: [10], subsetRevision: '2', calculations: calc('3') });
  const recomputed = snapshot({ nodes: base.slice.nodes, visible: [10, 11], calculations: calc('4') });
  assert.equal(key(before), key(hidden));
  assert.notEqual(key(before, 'visible'), key(hidden, 'visible'));
  assert.notEqual(key(before), key(recomputed));
  assert.equal(key(before), `g1|loaded|${JSON.stringify([['property:"id"', ''], ['derived:["c1","in"]', '{"generation":"g1","revision":"3"}']])}|g1:10,g1:11,g1:12`);
});

test('a subset change re-derives slots and visibility of the fetched rows', () => {
  const rows = [10, 12, 40].map((id, position) => ({ handle: handle(id), slot: null, visible: true, cells: [], position }));
  const placed = placeRows(rows, base);
  assert.deepEqual(placed.map((row) => [row.slot, row.visible]), [[3, true], [5, false], [null, false]]);
});

test('sorting orders by the sorted field, keeps fetched order on ties, and flips on a second click', () => {
  const int = (value) => ({ state: 'value', value: { type: 'int64', value } });
  const rows = [int('3'), { state: 'missing' }, int('1'), int('3')].map((cell, position) => ({ handle: handle(position), cells: [cell], position }));
  const fields = [prop('rank')];
  const ascending = nextSort(null, 'property:"rank"');
  assert.deepEqual(sortedRows(rows, fields, ascending).map((row) => row.position), [2, 0, 3, 1]);
  const descending = nextSort(ascending, 'property:"rank"');
  assert.equal(descending.descending, true);
  assert.deepEqual(sortedRows(rows, fields, descending).map((row) => row.position), [0, 3, 2, 1]);
  assert.deepEqual(sortedRows(rows, fields, null).map((row) => row.position), [0, 1, 2, 3]);
  assert.equal(nextSort(descending, 'property:"id"').descending, false);
});

test('status, scope, selection and pager texts', () => {
  const fields = [prop('id'), prop('title'), derived('c1', 'in')];
  assert.equal(recordsStatus({ rows: 3, handles: 4, scope: 'loaded', nodeType: 'Person', fields, note: null }), '3 / 4 loaded records · Person · 2 source fields · 1 frozen calculated fields');
  assert.equal(
    recordsStatus({ rows: 2, handles: 4, scope: 'visible', nodeType: null, fields, note: 'Partial records: 2 / 4 returned.' }),
    '2 / 4 visible records · 2 source fields · 1 frozen calculated fields · Sort covers these 2 fetched records. Partial records: 2 / 4 returned.',
  );
  assert.equal(scopeDescription(true, 'loaded', 'Person'), 'Data · loaded Person records');
  assert.equal(scopeDescription(true, 'visible', null), 'Data · visible records');
  assert.equal(scopeDescription(false, 'visible', null), 'Data · query results from source');
  assert.equal(selectionText([handle(10), handle(12), handle(40)], new Set(['g1:10'])), '3 selected · 2 hidden or unloaded');
  assert.equal(selectionText([handle(10)], new Set(['g1:10'])), '1 selected');
  assert.equal(pageRange(0, 100, 0), '0–0 of 0');
  assert.equal(pageRange(1, 100, 250), '101–200 of 250');
  assert.equal(pageRange(2, 100, 250), '201–250 of 250');
});

test('a calculated column header names the input revision it is frozen on', () => {
  const calculations = [{ id: 'c1', kind: 'degree', input_stamp: { generation: 'g1', revision: '9' }, fields: [] }];
  assert.deepEqual(csvHeaders([prop('id'), derived('c1', 'in'), derived('c9', 'x')], ['id', 'Degree c1 · in', 'Calculation c9 · x'], calculations), [
    'id',
    'Degree c1 · in [frozen input revision 9]',
    'Calculation c9 · x',
  ]);
});
