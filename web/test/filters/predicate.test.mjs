import assert from 'node:assert/strict';
import { test } from 'node:test';

import { filterLine } from '../../build/node/filters/filter-line.js';
import {
  buildPredicate, countsText, describeFilter, distributionLines, filterId, withToggled, without,
} from '../../build/node/filters/predicate.js';
import {
  answeredCalculation, busyState, calculationSummary, readyText,
} from '../../build/node/filters/calculations-model.js';

const prop = (name) => ({ kind: 'property', name });
const derived = (calculation_id, column) => ({ kind: 'derived', calculation_id, column });

const blank = {
  kind: 'category', choices: [], source: 'source property', propertyName: 'rank', calculatedKey: '', calculatedFields: [],
  valueType: 'string', values: '', minimum: '', maximum: '', includeNull: false, includeMissing: true,
};
const form = (changes) => ({ ...blank, ...changes });

test('category values are split at every comma and typed', () => {
  const cases = [
    { name: 'empty middle string', changes: { values: 'a,,b' }, values: [{ type: 'string', value: 'a' }, { type: 'string', value: '' }, { type: 'string', value: 'b' }] },
    { name: 'leading zeros stay text', changes: { values: '007', valueType: 'int64' }, values: [{ type: 'int64', value: '007' }] },
    { name: 'negative integer', changes: { values: ' -12 ', valueType: 'int64' }, values: [{ type: 'int64', value: '-12' }] },
    { name: 'float', changes: { values: '1.5, 2e2', valueType: 'float64' }, values: [{ type: 'float64', value: 1.5 }, { type: 'float64', value: 200 }] },
    { name: 'booleans', changes: { values: 'true,false', valueType: 'boolean' }, values: [{ type: 'boolean', value: true }, { type: 'boolean', value: false }] },
  ];
  for (const { name, changes, values } of cases) {
    const built = buildPredicate(form(changes));
    assert.deepEqual(built.predicate, { kind: 'category', field: prop('rank'), include_null: false, include_missing: true, values }, name);
  }
});

test('the form refuses what it cannot send, with the error prefixed', () => {
  const cases = [
    { changes: { values: '1.5', valueType: 'int64' }, error: 'Error: Integer values need decimal digits.' },
    { changes: { values: 'x', valueType: 'float64' }, error: 'Error: Enter a finite number.' },
    { changes: { values: 'True', valueType: 'boolean' }, error: 'Error: Boolean values are true or false.' },
    { changes: { kind: 'numeric-range', minimum: 'Infinity' }, error: 'Error: A numeric range needs finite numbers.' },
    { changes: { kind: 'missing', propertyName: '  ' }, error: 'Error: Enter a source property name.' },
    { changes: { kind: 'missing', source: 'calculated field', calculatedKey: 'derived:["gone","x"]' }, error: 'Error: Select an available calculated field.' },
    { changes: { kind: 'type' }, error: 'Error: Select at least one type or relationship.' },
    { changes: { kind: 'relation' }, error: 'Error: Select at least one type or relationship.' },
  ];
  for (const { changes, error } of cases) assert.deepEqual(buildPredicate(form(changes)), { error }, JSON.stringify(changes));
});

test('range bounds: blank is null, digits are int64 text, other finite numbers float64', () => {
  const range = (minimum, maximum) => buildPredicate(form({ kind: 'numeric-range', minimum, maximum })).predicate;
  const both = range('', '  ');
  assert.equal(both.min, null);
  assert.equal(both.max, null);
  assert.deepEqual(range('1e3', '12'), { kind: 'numeric-range', field: prop('rank'), include_null: false, include_missing: true, min: { type: 'float64', value: 1000 }, max: { type: 'int64', value: '12' } });
});

test('kinds without a field, and a calculated field chosen by key', () => {
  assert.deepEqual(buildPredicate(form({ kind: 'hide-isolated' })).predicate, { kind: 'hide-isolated' });
  assert.deepEqual(buildPredicate(form({ kind: 'type', choices: ['Person', 'City'] })).predicate, { kind: 'type', node_types: ['Person', 'City'] });
  assert.deepEqual(buildPredicate(form({ kind: 'relation', choices: ['KNOWS'] })).predicate, { kind: 'relation', names: ['KNOWS'] });
  const field = derived('c1', 'in');
  const built = buildPredicate(form({ kind: 'missing', source: 'calculated field', calculatedKey: 'derived:["c1","in"]', calculatedFields: [derived('c1', 'out'), field] }));
  assert.deepEqual(built.predicate, { kind: 'missing', field, include_null: false, include_missing: true });
});

test('filter ids, toggles and removals address the acknowledged list', () => {
  assert.equal(filterId(1700000000123, 1), 'ui-1700000000123-1');
  const list = [{ id: 'a', enabled: true, predicate: { kind: 'hide-isolated' } }, { id: 'b', enabled: true, predicate: { kind: 'type', node_types: ['T'] } }];
  assert.deepEqual(withToggled(list, 'b', false).map((f) => f.enabled), [true, false]);
  assert.deepEqual(without(list, 'a').map((f) => f.id), ['b']);
  assert.equal(list[1].enabled, true);
});

test('descriptions, counts and distributions', () => {
  const calculations = [{ id: 'c1', kind: 'degree', fields: [{ field: derived('c1', 'in'), label: 'in degree' }] }];
  assert.equal(describeFilter({ kind: 'type', node_types: ['Person', 'City'] }, []), 'Types: Person, City');
  assert.equal(describeFilter({ kind: 'relation', names: ['KNOWS'] }, []), 'Relationships: KNOWS');
  assert.equal(describeFilter({ kind: 'hide-isolated' }, []), 'Hide isolated instances');
  assert.equal(describeFilter({ kind: 'numeric-range', field: derived('c1', 'in') }, calculations), 'numeric-range: Degree c1 · in degree');
  assert.equal(countsText({ visible_nodes: 2, loaded_nodes: 5, visible_edges: 1, loaded_edges: 4 }), '2 / 5 loaded instances · 1 / 4 loaded relationships visible');
  const distribution = {
    scope: 'rank', matching_nodes: 2, input_nodes: 5, null: 1, missing: 0, unavailable: 0,
    categories: [{ value: { type: 'string', value: 'a' }, count: 2 }, { value: { type: 'string', value: '' }, count: 1 }],
    min: { type: 'int64', value: '1' }, max: null, other_values: 3,
  };
  assert.deepEqual(distributionLines(distribution), ['rank: 2 / 5 match · 1 null · 0 missing · 0 unavailable', 'a: 2 · "": 1', 'Range 1 to no maximum', '3 other values']);
  assert.deepEqual(distributionLines({ ...distribution, categories: [], min: null, other_values: 0 }), ['rank: 2 / 5 match · 1 null · 0 missing · 0 unavailable']);
});

test('the filter line groups digits and is null when nothing is hidden', () => {
  assert.equal(filterLine(1200, 103719), 'filter: showing 1,200 of 103,719 drawn');
  assert.equal(filterLine(5, 5), null);
  assert.equal(filterLine(6, 5), null);
  assert.equal(filterLine(0, 3), 'filter: showing 0 of 3 drawn');
});

const calculation = (id, extra = {}) => ({
  id, kind: 'degree', input_stamp: { generation: 'g1', revision: '4' }, input_subset_revision: '2', node_count: 6, edge_count: 5, fields: [], semantics: '', ...extra,
});
const snapshotWith = (calculations, subset = '2') => ({ stamp: { generation: 'g1', revision: '9' }, subset_revision: subset, calculations });

test('the answer to a calculation is the recomputed one, else the first new id', () => {
  const snapshot = snapshotWith([calculation('c1'), calculation('c3'), calculation('c2')]);
  assert.equal(answeredCalculation(snapshot, { requestId: 'r', recomputing: null, known: new Set(['c1']) }).id, 'c3');
  assert.equal(answeredCalculation(snapshot, { requestId: 'r', recomputing: 'c2', known: new Set(['c1', 'c2', 'c3']) }).id, 'c2');
  assert.equal(answeredCalculation(snapshot, { requestId: 'r', recomputing: null, known: new Set(['c1', 'c2', 'c3']) }), null);
  assert.equal(readyText(calculation('c3', { kind: 'weak-components' })), 'Weak components c3 ready · 6 instances · 5 relation records.');
  assert.equal(readyText(null), 'Calculation acknowledged.');
});

test('eight calculations disable a new one with its tooltip; recompute stays possible', () => {
  const eight = snapshotWith(Array.from({ length: 8 }, (_, i) => calculation(`c${i}`)));
  assert.deepEqual(busyState(eight, false), { calculate: true, others: false, tooltip: 'Eight calculations are retained. Recompute an existing result to reuse its fields.' });
  assert.deepEqual(busyState(snapshotWith([]), false), { calculate: false, others: false, tooltip: '' });
  assert.deepEqual(busyState(snapshotWith([]), true), { calculate: true, others: true, tooltip: '' });
  assert.deepEqual(busyState(null, false), { calculate: true, others: false, tooltip: '' });
});

test('a listed calculation says whether it still matches the visible subset', () => {
  assert.equal(calculationSummary(calculation('c1'), snapshotWith([])), '6 instances · 5 relation records · input revision 4 · Frozen; matches current visible subset');
  assert.equal(calculationSummary(calculation('c1'), snapshotWith([], '3')), '6 instances · 5 relation records · input revision 4 · Frozen from an earlier visible subset');
});
