import assert from 'node:assert/strict';
import { test } from 'node:test';

import { boundedBlob, downloadFilename, MAX_DOWNLOAD_BYTES } from '../../build/node/export/download.js';
import { tableCsv } from '../../build/node/view/table-csv.js';

test('the file name comes from the encoded form, then the quoted one, then the fallback', () => {
  const cases = [
    { name: 'both forms', header: `attachment; filename="a.csv"; filename*=UTF-8''%C3%A9.csv`, expected: 'é.csv' },
    { name: 'encoded form in another case', header: `attachment; FILENAME*=utf-8''%C3%A9.csv; filename="a.csv"`, expected: 'é.csv' },
    { name: 'malformed percent sequence', header: `attachment; filename="a.csv"; filename*=UTF-8''%E0%A4%A.csv`, expected: 'a.csv' },
    { name: 'quoted only', header: 'attachment; filename="graph-visible.gexf"', expected: 'graph-visible.gexf' },
    { name: 'no name', header: 'attachment', expected: 'graph-visible.graphml' },
    { name: 'no header', header: null, expected: 'graph-visible.graphml' },
  ];
  for (const { name, header, expected } of cases) assert.equal(downloadFilename(header, 'graph-visible.graphml'), expected, name);
});

// A response whose body arrives in the given chunks; counts the chunks the reader pulled and
// whether it was cancelled.
function chunkedResponse(chunks, headers = {}) {
  const seen = { pulled: 0, cancelled: false };
  let index = 0;
  const body = new ReadableStream({
    pull(controller) {
      if (index === chunks.length) return controller.close();
      seen.pulled += 1;
      controller.enqueue(chunks[index++]);
    },
    cancel() {
      seen.cancelled = true;
    },
  }, { highWaterMark: 0 });
  return { response: new Response(body, { headers }), seen };
}

test('a body within the ceiling becomes a blob of the response type', async () => {
  const { response } = chunkedResponse([new Uint8Array([1, 2]), new Uint8Array([3])], { 'content-type': 'image/png' });
  const blob = await boundedBlob(response);
  assert.equal(blob.type, 'image/png');
  assert.deepEqual([...new Uint8Array(await blob.arrayBuffer())], [1, 2, 3]);
  const untyped = await boundedBlob(new Response(new Uint8Array([7])));
  assert.equal(untyped.type, 'application/octet-stream');
});

test('a body past the ceiling is cancelled after the chunk that passed it', async () => {
  const chunk = new Uint8Array(4 * 1024 * 1024);
  const { response, seen } = chunkedResponse([chunk, chunk, chunk, chunk, new Uint8Array(1), chunk, chunk]);
  await assert.rejects(boundedBlob(response), { message: 'Download exceeds the 16 MiB browser limit. Narrow the scope or fields.' });
  assert.equal(seen.pulled, 5);
  assert.equal(seen.cancelled, true);
  const exact = chunkedResponse([chunk, chunk, chunk, chunk]);
  assert.equal((await boundedBlob(exact.response)).size, MAX_DOWNLOAD_BYTES);
});

test('a response without a body fails', async () => {
  await assert.rejects(boundedBlob(new Response(null)), { message: 'The download has no body.' });
});

test('a failing read is passed on with its own message', async () => {
  const body = new ReadableStream({
    start(controller) {
      controller.enqueue(new Uint8Array([1]));
    },
    pull() {
      throw new Error('connection reset');
    },
  });
  await assert.rejects(boundedBlob(new Response(body)), { message: 'connection reset' });
});

const text = (value) => ({ state: 'value', value: { type: 'string', value } });

async function csvRows(headers, rows, maxBytes) {
  const blob = tableCsv(headers, rows, maxBytes);
  assert.equal(blob.type, 'text/csv;charset=utf-8');
  const body = await blob.text();
  assert.ok(body.endsWith('\r\n'));
  return body.slice(0, -2).split('\r\n');
}

test('typed CSV: unique names, four columns a field, every value quoted', async () => {
  const [header, ...rows] = await csvRows(['a', 'a'], [
    [text('say "hi"'), { state: 'value', value: { type: 'int64', value: '7' } }],
    [{ state: 'truncated', preview: 'abc', reason: 'budget' }],
  ]);
  assert.equal(header, [
    'a', 'a [cell state]', 'a [value type]', 'a [detail]', 'a (2)', 'a (2) [cell state]', 'a (2) [value type]', 'a (2) [detail]',
  ].map((name) => `"${name}"`).join(','));
  assert.deepEqual(rows, [
    '"say ""hi""","value","string","","7","value","int64",""',
    '"abc… [partial: budget]","truncated","","budget","missing","missing","",""',
  ]);
});

test('typed CSV is refused past its ceiling before any blob exists', async () => {
  assert.throws(() => tableCsv(['a'], [[text('x'.repeat(100))]], 80), { message: 'CSV exceeds the 16 MiB browser limit. Choose fewer records or fields.' });
  assert.equal((await csvRows(['a'], [[text('x')]], 80)).length, 2);
});
