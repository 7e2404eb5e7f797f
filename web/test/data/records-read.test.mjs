// The records lane's paged read over constructed answers: the end-to-end suite reads the real
// server; these cover the orderings and refusals one page at a time.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cellsInFieldOrder, PARTIAL_BYTES_NOTE, readRecords, STALLED_PAGES } from '../../build/node/data/records-read.js';

const prop = (name) => ({ kind: 'property', name });
const derived = (calculation_id, column) => ({ kind: 'derived', calculation_id, column });
const handle = (node_id) => ({ generation: 'g1', node_id });
const text = (value) => ({ state: 'value', value: { type: 'string', value } });

function page(rows, { next = null, columns = [prop('id')], truncated = false, total = rows.length, pad = '' } = {}) {
  return JSON.stringify({
    stamp: { generation: 'g1', revision: '3' },
    columns: columns.map((field) => ({ field, name: '', types: [] })),
    rows: rows.map((id) => ({ handle: handle(id), slot: id, visible: true, cells: columns.map(() => text(`v${id}`)) })),
    bound: { returned: rows.length, total, truncated },
    next_offset: next,
    pad,
  });
}

// Answers the pages in order and records the bodies asked for.
function pages(answers) {
  const bodies = [];
  return {
    bodies,
    ports: {
      post: async (body) => {
        bodies.push(body);
        const answer = answers[bodies.length - 1];
        return typeof answer === 'string' ? { ok: true, status: 200, text: answer } : answer;
      },
      owns: () => true,
      progress: () => undefined,
    },
  };
}

test('pages of 500 follow next_offset with the property names and the calculated fields apart', async () => {
  const handles = Array.from({ length: 1200 }, (_, i) => handle(i));
  const { bodies, ports } = pages([page([0, 1], { next: 500 }), page([500], { next: 1000 }), page([1000])]);
  const result = await readRecords(4, handles, [prop('id'), derived('c1', 'in')], ports);
  assert.deepEqual(bodies.map((body) => [body.offset, body.limit, body.request_id, body.handles.length]), [
    [0, 500, 'records-4-0', 1200],
    [500, 500, 'records-4-500', 1200],
    [1000, 500, 'records-4-1000', 1200],
  ]);
  assert.deepEqual(bodies[0].fields, ['id']);
  assert.deepEqual(bodies[0].field_refs, [derived('c1', 'in')]);
  assert.deepEqual(result.rows.map((row) => [row.handle.node_id, row.position]), [[0, 0], [1, 1], [500, 2], [1000, 3]]);
  assert.equal(result.note, null);
});

test('a next_offset that does not advance ends the read', async () => {
  const { ports } = pages([page([0], { next: 0 })]);
  await assert.rejects(readRecords(1, [handle(0)], [prop('id')], ports), { message: STALLED_PAGES });
});

test('answers past 16 MiB on the third page keep the first two pages and say so', async () => {
  const big = 'x'.repeat(8 * 1024 * 1024);
  const { ports } = pages([page([0], { next: 1, pad: big }), page([1], { next: 2 }), page([2], { pad: big })]);
  const result = await readRecords(1, [0, 1, 2].map(handle), [prop('id')], ports);
  assert.deepEqual(result.rows.map((row) => row.handle.node_id), [0, 1]);
  assert.equal(result.note, PARTIAL_BYTES_NOTE);
});

test('a refused page fails with its status and text; a page of another owner ends silently', async () => {
  const refused = pages([{ ok: false, status: 422, text: '{"error":"records allow at most 5000 handles and 32 fields"}' }]);
  await assert.rejects(readRecords(1, [handle(0)], [prop('id')], refused.ports), {
    message: 'Records read refused (422): {"error":"records allow at most 5000 handles and 32 fields"}',
  });
  const foreign = pages([page([0], { next: 1 })]);
  foreign.ports.owns = () => false;
  assert.equal(await readRecords(1, [handle(0), handle(1)], [prop('id')], foreign.ports), null);
});

test('a server bound that cut the answer leaves a partial note', async () => {
  const { ports } = pages([page([0, 1], { truncated: true, total: 5 })]);
  const result = await readRecords(1, [0, 1, 2, 3, 4].map(handle), [prop('id')], ports);
  assert.equal(result.note, 'Partial records: 2 / 5 returned.');
});

test('cells follow the chosen fields by key; what the answer lacks is unavailable with its reason', () => {
  const table = { columns: [{ field: prop('title') }, { field: prop('id') }] };
  const cells = cellsInFieldOrder(table, [prop('id'), prop('rank'), prop('title')], [text('t')]);
  assert.deepEqual(cells, [
    { state: 'unavailable', reason: 'The response did not include this cell.' },
    { state: 'unavailable', reason: 'The response did not include this field.' },
    text('t'),
  ]);
});
