import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageCopy, pageEntries, pageNote, segmentText, utf8Length } from '../../build/node/field-detail/page-text.js';

const text = (value) => ({ state: 'value', value: { type: 'string', value } });
const textPage = (offset, body, total, next) => ({ kind: 'text', offset, text: body, total_bytes: String(total), next_offset: next });

test('a text page notes its byte range and whether it is the whole value', () => {
  const cases = [
    { name: 'first of several', page: textPage(0, 'x'.repeat(4096), 10000, 4096), note: 'Text bytes 0–4096 / 10000 · partial page' },
    { name: 'last of several', page: textPage(8192, 'x'.repeat(1808), 10000, null), note: 'Text bytes 8192–10000 / 10000 · partial page' },
    { name: 'one page', page: textPage(0, 'short', 5, null), note: 'Text bytes 0–5 / 5 · complete value' },
    { name: 'multi-byte', page: textPage(0, 'é€😀', 9, null), note: 'Text bytes 0–9 / 9 · complete value' },
  ];
  for (const { name, page, note } of cases) assert.equal(pageNote(text('ignored'), page), note, name);
  assert.equal(utf8Length('é€😀'), 9);
});

test('a list or map page notes its item range; entries carry their labels and steps', () => {
  const list = { kind: 'list', offset: 100, items: [text('a'), { state: 'null' }], total_items: 250, next_offset: 102 };
  assert.equal(pageNote(text('x'), list), 'list items 100–102 / 250 · partial page');
  assert.deepEqual(pageEntries(list).map((entry) => [entry.label, entry.segment]), [
    ['100', { kind: 'index', index: 100 }],
    ['101', { kind: 'index', index: 101 }],
  ]);
  assert.equal(pageCopy(text('x'), list), '100: a\n101: null');
  const map = { kind: 'map', offset: 0, entries: [{ key: 'k', cell: text('v') }], total_items: 1, next_offset: null };
  assert.equal(pageNote(text('x'), map), 'map items 0–1 / 1');
  assert.deepEqual(pageEntries(map)[0].segment, { kind: 'key', key: 'k' });
  assert.equal(pageCopy(text('x'), map), 'k: v');
});

test('without a page the note says whether the value is cut, and the copy is the cell text', () => {
  const cut = { state: 'truncated', preview: 'abc', reason: 'budget' };
  assert.equal(pageNote(cut, null), 'Partial value; no expanded page is available.');
  assert.equal(pageCopy(cut, null), 'abc… [partial: budget]');
  assert.equal(pageNote(text('x'), null), 'Bounded source value');
  assert.equal(segmentText({ kind: 'index', index: 3 }), '[3]');
  assert.equal(segmentText({ kind: 'key', key: 'name' }), 'name');
});
