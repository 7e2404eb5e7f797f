import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  calculationInputKey, calculationLabel, calculationListKey, calculationMatchesSubset, fieldKey, fieldLabel, fieldTestId,
} from '../../build/node/view/fields.js';

const prop = (name) => ({ kind: 'property', name });
const derived = (calculation_id, column) => ({ kind: 'derived', calculation_id, column });

const calculations = [
  {
    id: 'c1', kind: 'degree', input_stamp: { generation: 'g1', revision: '4' }, input_subset_revision: '2',
    node_count: 3, edge_count: 2, fields: [{ field: derived('c1', 'degree'), label: 'degree (both)', value_type: 'int64' }], semantics: '',
  },
  { id: 'c2', kind: 'weak-components', input_stamp: { generation: 'g1', revision: '5' }, input_subset_revision: '3', node_count: 0, edge_count: 0, fields: [], semantics: '' },
  { id: 'c3', kind: 'pagerank', input_stamp: { generation: 'g0', revision: '1' }, input_subset_revision: '2', node_count: 0, edge_count: 0, fields: [], semantics: '' },
];

test('field keys never collide across kinds', () => {
  assert.equal(fieldKey(prop('name')), 'property:"name"');
  assert.equal(fieldKey(derived('c1', 'degree')), 'derived:["c1","degree"]');
  const tricky = [prop('derived:["c1","degree"]'), prop('a:b'), prop('"'), derived('c1', 'degree'), derived('c1:', 'degree'), derived('c1', ':degree')];
  const keys = new Set(tricky.map(fieldKey));
  assert.equal(keys.size, tricky.length);
  assert.equal(fieldKey(prop('"')), 'property:"\\""');
});

test('fields are labelled by name or by their calculation', () => {
  const cases = [
    { name: 'property', field: prop('age'), expected: 'age' },
    { name: 'defined column', field: derived('c1', 'degree'), expected: 'Degree c1 · degree (both)' },
    { name: 'undefined column', field: derived('c2', 'component'), expected: 'Weak components c2 · component' },
    { name: 'unknown kind shown as is', field: derived('c3', 'score'), expected: 'pagerank c3 · score' },
    { name: 'dropped calculation', field: derived('c9', 'degree'), expected: 'Calculation c9 · degree' },
  ];
  for (const { name, field, expected } of cases) assert.equal(fieldLabel(field, calculations), expected, name);
  assert.equal(calculationLabel('degree'), 'Degree');
  assert.equal(calculationLabel('weak-components'), 'Weak components');
});

test('field test ids encode calculated columns', () => {
  assert.equal(fieldTestId(prop('age')), 'age');
  assert.equal(fieldTestId(derived('c 1', 'a/b')), 'derived-c%201-a%2Fb');
});

test('calculation keys follow the input and the subset', () => {
  assert.equal(calculationInputKey(prop('age'), calculations), '');
  assert.equal(calculationInputKey(derived('c1', 'degree'), calculations), '{"generation":"g1","revision":"4"}');
  assert.equal(calculationInputKey(derived('c9', 'degree'), calculations), 'null');
  const snapshot = { stamp: { generation: 'g1', revision: '9' }, subset_revision: '2', calculations };
  assert.equal(calculationMatchesSubset(calculations[0], snapshot), true);
  assert.equal(calculationMatchesSubset(calculations[1], snapshot), false, 'other subset revision');
  assert.equal(calculationMatchesSubset(calculations[2], snapshot), false, 'other generation');
  assert.equal(calculationListKey(snapshot), `g1:2:${JSON.stringify(calculations)}`);
});
