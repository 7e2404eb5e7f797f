import assert from 'node:assert/strict';
import { test } from 'node:test';

import { compareCells, cutText, recordText, typedText } from '../../build/node/view/cells.js';
import { handleKey } from '../../build/node/view/data.js';

const str = (value) => ({ type: 'string', value });
const cell = (value) => ({ state: 'value', value });

test('strings that could be misread are shown as JSON literals', () => {
  const cases = [
    { input: '', expected: '""' },
    { input: '  ', expected: '"  "' },
    { input: '42', expected: '"42"' },
    { input: '-1.5e3', expected: '"-1.5e3"' },
    { input: '+7', expected: '"+7"' },
    { input: 'TRUE', expected: '"TRUE"' },
    { input: 'null', expected: '"null"' },
    { input: 'False', expected: '"False"' },
    { input: 'tab\t', expected: 'tab\t' },
    { input: 'abc', expected: 'abc' },
    { input: '1.2.3', expected: '1.2.3' },
    { input: '1e', expected: '1e' },
    { input: 'a "quote"', expected: 'a "quote"' },
  ];
  for (const { input, expected } of cases) assert.equal(typedText(str(input)), expected, JSON.stringify(input));
  assert.equal(typedText(str('\n')), '"\\n"');
});

test('typed values read as text', () => {
  const cases = [
    { name: 'null', value: { type: 'null' }, expected: 'null' },
    { name: 'int64 above 2^53', value: { type: 'int64', value: '9007199254740993' }, expected: '9007199254740993' },
    { name: 'unique-id', value: { type: 'unique-id', value: '18446744073709551615' }, expected: '18446744073709551615' },
    { name: 'float64', value: { type: 'float64', value: -2.5 }, expected: '-2.5' },
    { name: 'boolean', value: { type: 'boolean', value: true }, expected: 'true' },
    { name: 'date', value: { type: 'date', value: '2024-02-29' }, expected: '2024-02-29' },
    { name: 'point', value: { type: 'point', value: { lat: 59.9, lon: 10.75 } }, expected: '59.9, 10.75' },
    { name: 'duration', value: { type: 'duration', value: { months: 1, days: 2, seconds: 3.5 } }, expected: '1 months, 2 days, 3.5 seconds' },
    { name: 'list', value: { type: 'list', value: [str('a'), str('1'), { type: 'null' }] }, expected: '[a, "1", null]' },
    { name: 'map', value: { type: 'map', value: [['k', str('v')], ['n', { type: 'int64', value: '2' }]] }, expected: '{k: v, n: 2}' },
  ];
  for (const { name, value, expected } of cases) assert.equal(typedText(value), expected, name);
});

test('record cells read as text', () => {
  const cases = [
    { cell: cell(str('x')), expected: 'x' },
    { cell: { state: 'null' }, expected: 'null' },
    { cell: { state: 'missing' }, expected: 'missing' },
    { cell: { state: 'unavailable', reason: 'not loaded' }, expected: 'unavailable: not loaded' },
    { cell: { state: 'truncated', preview: 'abc', reason: 'over 4 KiB' }, expected: 'abc… [partial: over 4 KiB]' },
  ];
  for (const { cell: c, expected } of cases) assert.equal(recordText(c), expected, c.state);
});

test('long texts are cut to 120 characters and an ellipsis', () => {
  assert.equal(cutText('x'.repeat(120)), 'x'.repeat(120));
  assert.equal(cutText('x'.repeat(121)), `${'x'.repeat(120)}…`);
  assert.equal(cutText('é'.repeat(121)), `${'é'.repeat(120)}…`);
});

const int = (v) => cell({ type: 'int64', value: v });
const uid = (v) => cell({ type: 'unique-id', value: v });
const flt = (v) => cell({ type: 'float64', value: v });

function sorted(cells, descending = false) {
  return cells
    .map((c, i) => ({ c, i }))
    .sort((a, b) => compareCells(a.c, b.c, descending) || a.i - b.i)
    .map(({ c }) => recordText(c));
}

test('integers above 2^53 one apart sort in their exact order', () => {
  const cells = [int('9007199254740993'), int('9007199254740992'), uid('9007199254740994')];
  assert.deepEqual(sorted(cells), ['9007199254740992', '9007199254740993', '9007199254740994']);
  assert.deepEqual(sorted(cells, true), ['9007199254740994', '9007199254740993', '9007199254740992']);
});

test('numbers compare by value across kinds, without rounding the integer', () => {
  assert.ok(compareCells(int('5'), flt(4.5)) > 0);
  assert.ok(compareCells(flt(4.5), int('5')) < 0);
  assert.equal(compareCells(int('5'), flt(5)), 0);
  assert.ok(compareCells(int('-5'), flt(-4.5)) < 0);
  assert.ok(compareCells(int('9007199254740993'), flt(9007199254740992)) > 0);
  assert.ok(compareCells(int('-3'), flt(-3.5)) > 0);
});

test('kinds order values of different kinds, reversed when descending', () => {
  assert.ok(compareCells(cell(str('a')), int('1')) > 0);
  assert.ok(compareCells(cell(str('a')), int('1'), true) < 0);
  assert.ok(compareCells(cell({ type: 'boolean', value: false }), cell({ type: 'date', value: '2020-01-01' })) < 0);
  assert.ok(compareCells(cell(str('apple')), cell(str('banana'))) < 0);
  assert.ok(compareCells(cell(str('apple')), cell(str('banana')), true) > 0);
});

test('non-values sort after every value in both directions', () => {
  const cells = [
    { state: 'missing' }, int('3'), { state: 'unavailable', reason: 'r' }, { state: 'null' },
    { state: 'truncated', preview: 'p', reason: 'r' }, int('1'), { state: 'missing' },
  ];
  const tail = ['null', 'missing', 'missing', 'p… [partial: r]', 'unavailable: r'];
  assert.deepEqual(sorted(cells), ['1', '3', ...tail]);
  assert.deepEqual(sorted(cells, true), ['3', '1', ...tail]);
  assert.equal(compareCells({ state: 'missing' }, { state: 'missing' }, true), 0);
});

test('handle keys join generation and node id', () => {
  assert.equal(handleKey({ generation: '12-34-5', node_id: 42 }), '12-34-5:42');
  assert.notEqual(handleKey({ generation: 'a', node_id: 1 }), handleKey({ generation: 'b', node_id: 1 }));
});
