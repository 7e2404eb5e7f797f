// The agent's read-only data tools end to end: `records` and `field_detail` through the MCP SDK's
// client against the real server (the details fixture graph: Doc 0 with a 100,000-byte "body" of
// euro signs and a "nest" of lists nine deep, then notes 1 to 200), with a python3-websockets
// client attached as a browser. Neither tool changes the view, so the browser receives nothing:
// its next message is the shared update of the suite's last change.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { agentTools, startAgent, stopAgent } from './mcp_agent.mjs';
import { startWatcher } from './update_watcher.mjs';

const suite = { watchers: [] };

before(async () => {
  await startAgent(suite, 'details', 'record-tools-test');
  suite.watchers = [startWatcher(`ws://127.0.0.1:${suite.server.info.port}/ws`)];
  assert.deepEqual(await suite.watchers[0].next(), { ready: true });
});

after(() => stopAgent(suite));

const { call, textOf, viewState, accepted, refused, malformed } = agentTools(
  () => suite.client, () => suite.watchers);

let generation;

async function notes(count) {
  generation ??= (await viewState()).stamp.generation;
  return Array.from({ length: count }, (_, i) => ({ generation, node_id: 1 + (i % 200) }));
}

// A successful answer's text and its parsed value; the view keeps its stamp.
async function read(name, args) {
  const stamp = (await viewState()).stamp;
  const { result, error } = await call(name, args);
  assert.equal(error, undefined, `${name} ${JSON.stringify(error)}`);
  assert.equal(result.isError, false, textOf(result));
  assert.deepEqual((await viewState()).stamp, stamp);
  return { text: textOf(result), answer: JSON.parse(textOf(result)) };
}

// Every object of a parsed answer has its keys in ascending byte order.
function assertSortedKeys(value, where = '$') {
  if (Array.isArray(value)) return value.forEach((item, i) => assertSortedKeys(item, `${where}[${i}]`));
  if (value === null || typeof value !== 'object') return;
  const keys = Object.keys(value);
  assert.deepEqual(keys, [...keys].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : 1)), where);
  for (const key of keys) assertSortedKeys(value[key], `${where}.${key}`);
}

test('records: no arguments give an empty page with sorted keys', async () => {
  const { text, answer } = await read('records', {});
  assert.deepEqual(Object.keys(answer), ['bound', 'columns', 'generation', 'missing_semantics',
    'next_offset', 'rows', 'stamp', 'subset_revision']);
  assert.ok(text.indexOf('"bound"') < text.indexOf('"columns"'));
  assert.deepEqual(answer.rows, []);
  assert.deepEqual(answer.columns, []);
  assert.deepEqual(answer.stamp, (await viewState()).stamp);
});

test('records: page size, offset and the row ceiling', async () => {
  const handles = await notes(150);
  const cases = [
    { name: 'limit null', args: { limit: null }, rows: 100, first: 1, next: 100 },
    { name: 'limit absent', args: {}, rows: 100, first: 1, next: 100 },
    { name: 'limit 1000', args: { limit: 1000 }, rows: 150, first: 1, next: null },
    { name: 'offset absent is 0', args: { limit: 3 }, rows: 3, first: 1, next: 3 },
    { name: 'offset 140', args: { offset: 140 }, rows: 10, first: 141, next: null },
    { name: 'offset at the end', args: { offset: 150 }, rows: 0, next: null },
    { name: 'offset past the end', args: { offset: 4000 }, rows: 0, next: null },
  ];
  for (const c of cases) {
    const { answer } = await read('records', { handles, fields: ['name', 'rank'], ...c.args });
    assert.equal(answer.rows.length, c.rows, c.name);
    assert.equal(answer.next_offset, c.next, c.name);
    if (c.rows > 0) {
      assert.deepEqual(answer.rows[0].handle, { generation, node_id: c.first }, c.name);
      assert.deepEqual(answer.rows[0].cells[0], { state: 'value', value: { type: 'string', value: `Note ${c.first}` } }, c.name);
    }
    assertSortedKeys(answer);
  }
  const many = await read('records', { handles: await notes(1200), limit: 1000 });
  assert.equal(many.answer.rows.length, 500);
  assert.equal(many.answer.next_offset, 500);
});

test('records: the handle and field ceilings are the core\'s', async () => {
  const fields = (n) => Array.from({ length: n }, (_, i) => `f${i}`);
  const refs = (n) => Array.from({ length: n }, (_, i) => ({ kind: 'property', name: `r${i}` }));
  const ceiling = 'records allow at most 5000 handles and 32 fields';
  const handles = await notes(2);
  const cases = [
    { name: '30 fields and 3 references', args: { handles, fields: fields(30), field_refs: refs(3) }, refusal: ceiling },
    { name: '33 fields', args: { handles, fields: fields(33) }, refusal: ceiling },
    { name: '5001 handles', args: { handles: await notes(5001) }, refusal: ceiling },
    { name: '29 fields and 3 references', args: { handles, fields: fields(29), field_refs: refs(3) }, columns: 32 },
    { name: '32 fields, null references', args: { handles, fields: fields(32), field_refs: null }, columns: 32 },
    { name: '5000 handles', args: { handles: await notes(5000), limit: 2 }, columns: 0 },
  ];
  for (const c of cases) {
    if (c.refusal) {
      assert.equal(await refused('records', c.args, c.refusal), c.refusal, c.name);
    } else {
      const { answer } = await read('records', c.args);
      assert.equal(answer.columns.length, c.columns, c.name);
    }
  }
  const { answer } = await read('records', { handles, fields: ['name'], field_refs: [{ kind: 'property', name: 'rank' }] });
  assert.deepEqual(answer.columns.map((c) => c.field), [{ kind: 'property', name: 'name' }, { kind: 'property', name: 'rank' }]);
  assert.deepEqual(answer.rows[1].cells[1], { state: 'value', value: { type: 'int64', value: '2' } });
});

test('records: arguments that do not decode', async () => {
  const handle = (node_id) => [{ generation: 'g', node_id }];
  const cases = [
    { name: 'node_id too large', args: { handles: handle(4294967296) }, pattern: /4294967296/ },
    { name: 'node_id negative', args: { handles: handle(-1) }, pattern: /-1/ },
    { name: 'offset null', args: { offset: null }, pattern: /null/ },
    { name: 'limit fractional', args: { limit: 1.5 }, pattern: /1\.5/ },
    { name: 'fields not a list', args: { fields: 'name' }, pattern: /name/ },
  ];
  for (const c of cases) await malformed('records', c.args, c.pattern);
});

test('field_detail: arguments, the path depth and the text offset', async () => {
  await malformed('field_detail', {}, /missing field `handle`/);
  const doc = { generation: (await viewState()).stamp.generation, node_id: 0 };
  await malformed('field_detail', { handle: doc }, /missing field `field`/);
  await malformed('field_detail', { handle: doc, field: 'body', offset: null }, /null/);
  await malformed('field_detail', { handle: { ...doc, node_id: 4294967296 }, field: 'body' }, /4294967296/);
  const steps = (n) => Array.from({ length: n }, () => ({ kind: 'index', index: 0 }));
  assert.equal(await refused('field_detail', { handle: doc, field: 'nest', path: steps(9) },
    'field path exceeds depth 8'), 'field path exceeds depth 8');
  const { text, answer } = await read('field_detail', { handle: doc, field: 'nest', path: steps(8) });
  assert.ok(text.indexOf('"cell"') < text.indexOf('"field"'));
  assert.deepEqual(Object.keys(answer), ['cell', 'field', 'handle', 'page', 'path', 'stamp', 'subset_revision']);
  assert.equal(answer.path.length, 8);
  assert.deepEqual(answer.page.items, [{ state: 'value', value: { type: 'int64', value: '7' } }]);
  assertSortedKeys(answer);
  const boundary = 'text page offset must be a UTF-8 byte boundary within the value';
  for (const offset of [1, 2, 32767]) {
    assert.equal(await refused('field_detail', { handle: doc, field: 'body', offset }, boundary), boundary);
  }
});

test('field_detail: a long text comes in pages that chain to its end', async () => {
  const doc = { generation: (await viewState()).stamp.generation, node_id: 0 };
  let offset = 0;
  let text = '';
  const sizes = [];
  for (let calls = 0; offset !== null; ++calls) {
    assert.ok(calls < 10);
    const { answer } = await read('field_detail', { handle: doc, field: 'body', ...(offset ? { offset } : {}) });
    assert.equal(answer.page.kind, 'text');
    assert.equal(answer.page.offset, offset);
    assert.equal(answer.page.total_bytes, '100000');
    const bytes = Buffer.byteLength(answer.page.text, 'utf8');
    assert.ok(bytes <= 32768, `${bytes}`);
    sizes.push(bytes);
    text += answer.page.text;
    if (answer.page.next_offset !== null) assert.equal(answer.page.next_offset, offset + bytes);
    offset = answer.page.next_offset;
  }
  assert.deepEqual(sizes, [32766, 32766, 32766, 1702]);
  assert.equal(text, `${'\u20ac'.repeat(33333)}x`);
});

test('the attached browser received nothing from the reads', async () => {
  const summary = await accepted('browse_type', { node_type: 'Note', limit: 2 });
  assert.equal(summary.added.length, 2);
  for (const watcher of suite.watchers) assert.equal(watcher.pending(), 0);
});
