import assert from 'node:assert/strict';
import { test } from 'node:test';

import { HIGHLIGHT_COLOR, typeHue, UNSET_COLOR } from '../../build/node/canvas/appearance.js';
import { fieldDomain, legendMapping, legendSections, sizeNote, STRUCTURAL_SIZE_NOTE } from '../../build/node/canvas/legend.js';

const age = { kind: 'property', name: 'age' };
const city = { kind: 'property', name: 'city' };
const degree = { kind: 'derived', calculation_id: 'c1', column: 'degree' };
const calculation = {
  id: 'c1', kind: 'degree', input_stamp: { generation: 'g', revision: '7' }, input_subset_revision: '0',
  node_count: 12, edge_count: 3, semantics: 's',
  fields: [{ field: degree, label: 'Degree', value_type: 'int64' }],
};
const red = [1, 0, 0, 1];
const mapping = {
  nodes: [{ color_state: 'value' }, { color_state: 'missing' }, { color_state: 'null' }, { color_state: 'missing' }],
  categories: [
    { value: { type: 'string', value: 'Oslo' }, color: red, count: 5 },
    { value: { type: 'int64', value: '42' }, color: red, count: 1 },
  ],
  other_categories: 3,
  size_min: { type: 'int64', value: '18' },
  size_max: { type: 'int64', value: '90' },
};
const base = {
  colorField: null, sizeField: null, mapping: null, calculations: [], instanceTypes: [], highlightedVisible: false, presentation: null,
};
const labels = (section) => section.entries.map((entry) => entry.label);

test('without a colour field the legend explains the structural encoding, instance types by name', () => {
  const sections = legendSections({ ...base, instanceTypes: ['Person', 'City', 'Person'] });
  assert.deepEqual(sections.map((s) => s.title), ['colour — structural', 'size', 'links']);
  assert.deepEqual(labels(sections[0]), [
    'type', 'type with capabilities (ts/geo/loc/vec)', 'supporting type — quieter, and smaller', 'City (instance)', 'Person (instance)',
  ]);
  assert.deepEqual(sections[0].entries[3].color, typeHue('City'));
  assert.equal(sections[1].note, STRUCTURAL_SIZE_NOTE);
  assert.deepEqual(sections[2].entries, [{ color: [0.55, 0.6, 0.68, 0.9], label: 'thicker = more edges between the two types', line: true }]);
});

test('a colour field lists its categories, the others and the colour states in first-seen order', () => {
  const [colour] = legendSections({ ...base, colorField: city, mapping });
  assert.equal(colour.title, 'colour — city');
  assert.deepEqual(labels(colour), ['Oslo · 5', '42 · 1', 'other · 3 categories', 'missing · 2', 'null · 1']);
  assert.deepEqual(colour.entries.slice(2).map((e) => e.color), [UNSET_COLOR, UNSET_COLOR, UNSET_COLOR]);
  assert.equal(colour.note, 'Domain: loaded instances. Visual filters keep these colors stable.');
});

test('a colour field without a mapping falls back to the structural section', () => {
  assert.equal(legendSections({ ...base, colorField: city })[0].title, 'colour — structural');
});

test('a calculated field names its frozen input, or a question mark once the calculation is gone', () => {
  assert.equal(fieldDomain(degree, [calculation]), 'Frozen visible input revision 7 · 12 instances; outside input unavailable');
  assert.equal(fieldDomain(degree, []), 'Frozen visible input revision ? · 0 instances; outside input unavailable');
  const [colour] = legendSections({ ...base, colorField: degree, mapping: { ...mapping, other_categories: 0 }, calculations: [calculation] });
  assert.equal(colour.title, 'colour — Degree c1 · Degree');
});

test('the found section shows only while a visible slot is highlighted', () => {
  const sections = legendSections({ ...base, highlightedVisible: true });
  assert.deepEqual(sections[1], { title: 'found', entries: [{ color: HIGHLIGHT_COLOR, label: 'search or query hit' }] });
});

test('the size note names the field, its domain, its range and the radius bounds', () => {
  const cases = [
    { name: 'no snapshot', inputs: { ...base, sizeField: age, mapping }, expected: 'node size is age · Domain: loaded instances · 18 to 90 · 4–22 radius; missing/non-numeric values use the minimum' },
    { name: 'settings', inputs: { ...base, sizeField: age, mapping, presentation: { node_size_min: 2, node_size_max: 30.5 } }, expected: 'node size is age · Domain: loaded instances · 18 to 90 · 2–30.5 radius; missing/non-numeric values use the minimum' },
    { name: 'no maximum', inputs: { ...base, sizeField: age, mapping: { ...mapping, size_max: null } }, expected: 'node size is age · Domain: loaded instances · 18 to 18 · 4–22 radius; missing/non-numeric values use the minimum' },
    { name: 'no values', inputs: { ...base, sizeField: age, mapping: { ...mapping, size_min: null } }, expected: 'node size is age · Domain: loaded instances · no numeric values · 4–22 radius; missing/non-numeric values use the minimum' },
  ];
  for (const { name, inputs, expected } of cases) assert.equal(sizeNote(inputs), expected, name);
});

test('the snapshot\'s mapping is read leniently: absent parts count as empty, none as none', () => {
  assert.equal(legendMapping(null), null);
  assert.equal(legendMapping('x'), null);
  assert.deepEqual(legendMapping({ categories: [mapping.categories[0]] }), {
    nodes: [], categories: [mapping.categories[0]], other_categories: 0, size_min: null, size_max: null,
  });
  // A node outside the colour channel (no colour state) adds no state row.
  const [colour] = legendSections({ ...base, colorField: city, mapping: legendMapping({ ...mapping, other_categories: 0, nodes: [{ color_state: null }, { color_state: 'missing' }] }) });
  assert.deepEqual(labels(colour), ['Oslo · 5', '42 · 1', 'missing · 1']);
});
