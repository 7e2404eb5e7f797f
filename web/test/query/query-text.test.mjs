import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  csvDoneText, estimateText, graphResultText, hasNextPage, INITIAL_QUERY, pageRange, planStatus, profileView, recentText, rowOrder,
  savedNote, tableStatus,
} from '../../build/node/shell/panels/query-text.js';
import { csvHeader, tableCsvText } from '../../build/node/view/table-csv.js';

test('the box starts with the three example lines', () => {
  assert.deepEqual(INITIAL_QUERY.split('\n'), [
    'MATCH (p:Person)-[:WORKS_AT]->(c:Company)', 'RETURN c.title AS company, count(p) AS staff', 'ORDER BY staff DESC',
  ]);
});

test('the status reads the bound, the plan its steps, a graph result its nodes', () => {
  assert.deepEqual(tableStatus({ bound: { returned: 1, total: 1, truncated: false }, elapsed_ms: 3 }), { text: '1 row in 3 ms', style: 'plain' });
  assert.deepEqual(tableStatus({ bound: { returned: 0, total: 0, truncated: false }, elapsed_ms: 0 }), { text: '0 rows in 0 ms', style: 'plain' });
  assert.deepEqual(tableStatus({ bound: { returned: 5000, total: 12000, truncated: true }, elapsed_ms: 40 }), { text: 'showing 5,000 of 12,000 rows in 40 ms', style: 'warn' });
  assert.equal(planStatus(1), 'query plan — 1 step, not executed');
  assert.equal(planStatus(4), 'query plan — 4 steps, not executed');
  assert.equal(graphResultText(1, 0), '1 node in the result — 0 new on screen');
  assert.equal(graphResultText(1200, 30), '1,200 nodes in the result — 30 new on screen');
});

test('a plan estimate shows only for a number', () => {
  const cases = [[1234, '~1,234'], [0, '~0'], ['12', null], [null, null], [undefined, null], [Number.NaN, null]];
  for (const [value, expected] of cases) assert.equal(estimateText(value), expected, String(value));
});

test('profile bars scale to the slowest clause, never below 1.5%', () => {
  const clause = (clause_name, elapsed_us) => ({ clause_name, rows_in: 1000, rows_out: 10, elapsed_us });
  const zero = profileView([clause('MATCH', 0), clause('RETURN', 0)]);
  assert.deepEqual(zero.rows.map((row) => row.width), [1.5, 1.5]);
  assert.equal(zero.header, 'profile — 2 clauses, 0 µs in the engine');
  const timed = profileView([clause('MATCH', 2000), clause('WHERE', 500), clause('RETURN', 10)]);
  assert.deepEqual(timed.rows.map((row) => row.width), [100, 25, 1.5]);
  assert.equal(timed.header, 'profile — 3 clauses, 2,510 µs in the engine');
  assert.deepEqual(timed.rows[0], { clause: 'MATCH', rows: '1,000 → 10', width: 100, micros: '2,000 µs' });
  assert.equal(profileView([clause('MATCH', 1)]).header, 'profile — 1 clause, 1 µs in the engine');
});

test('230 rows page in three, and no rows read 0–0 of 0', () => {
  const cases = [
    [0, 100, 230, '1–100 of 230', true], [1, 100, 230, '101–200 of 230', true], [2, 100, 230, '201–230 of 230', false],
    [0, 100, 0, '0–0 of 0', false], [0, 250, 230, '1–230 of 230', false], [0, 100, 100, '1–100 of 100', false],
  ];
  for (const [page, size, rows, range, next] of cases) {
    assert.equal(pageRange(page, size, rows), range);
    assert.equal(hasNextPage(page, size, rows), next, range);
  }
});

test('sorting keeps exact 64-bit order and puts other states after values either way', () => {
  const int = (value) => ({ state: 'value', value: { type: 'int64', value } });
  const column = [int('9007199254740993'), { state: 'null' }, int('9007199254740992'), int('-1'), { state: 'missing' }];
  assert.deepEqual(rowOrder([column], 5, null), [0, 1, 2, 3, 4]);
  assert.deepEqual(rowOrder([column], 5, { column: 0, descending: false }), [3, 2, 0, 1, 4]);
  assert.deepEqual(rowOrder([column], 5, { column: 0, descending: true }), [0, 2, 3, 1, 4]);
  assert.deepEqual(rowOrder([[int('1')]], 3, { column: 0, descending: false }), [0, 1, 2]);
});

test('a recent query is one line of at most 120 characters', () => {
  assert.equal(recentText('MATCH (n)\n  WHERE n.x = 1\n\tRETURN n'), 'MATCH (n) WHERE n.x = 1 RETURN n');
  const long = `MATCH ${'x'.repeat(200)}`;
  assert.equal(recentText(long).length, 120);
  assert.equal(recentText(long), long.slice(0, 120));
});

test('the saved note counts against the ceiling, or says there is no store', () => {
  const listing = { store: '/home/a/.config/q.json', graph_label: 'people.tgf', saved: [{ name: 'a', query: 'x' }], history: [], max_saved: 64, max_history: 20 };
  assert.equal(savedNote(listing), '1 of 64 saved for people.tgf');
  assert.equal(savedNote({ ...listing, store: null }), 'saved queries are unavailable: this machine has no config directory');
});

test('the CSV carries state, type and detail beside every value, and says when it is done', () => {
  assert.deepEqual(csvHeader(['a', 'a']), [
    'a', 'a [cell state]', 'a [value type]', 'a [detail]', 'a (2)', 'a (2) [cell state]', 'a (2) [value type]', 'a (2) [detail]',
  ]);
  const lines = tableCsvText(['name'], [[{ state: 'value', value: { type: 'string', value: 'say "hi"' } }], [undefined], [{ state: 'unavailable', reason: 'gone' }]]);
  assert.deepEqual(lines, [
    '"name","name [cell state]","name [value type]","name [detail]"\r\n',
    '"say ""hi""","value","string",""\r\n',
    '"missing","missing","",""\r\n',
    '"unavailable: gone","unavailable","","gone"\r\n',
  ]);
  assert.throws(() => tableCsvText(['name'], [[{ state: 'null' }]], 60), /^Error: CSV exceeds the 16 MiB browser limit\. Choose fewer records or fields\.$/);
  assert.equal(csvDoneText(2, true), 'Downloaded 2 returned query rows in current sort order; each field includes cell state, value type and detail columns; partial previews stay partial. The source query result is partial.');
});
