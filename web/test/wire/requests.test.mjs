import assert from 'node:assert/strict';
import { test } from 'node:test';

import { isMutation, RequestLedger } from '../../build/node/wire/requests.js';
import { requestNonce } from '../../build/node/wire/request-id.js';

const stamp = { generation: 'g1', revision: '4' };

test('request ids share the page prefix and count up from 1', () => {
  const prefix = `browser-${requestNonce()}`;
  const ledger = new RequestLedger(prefix);
  const ids = [ledger.issue({ type: 'preview', slot: 1 }, stamp).id, ledger.issue({ type: 'expand', slot: 1 }, stamp).id, ledger.issue({ type: 'search', query: 'a' }, null).id];
  assert.deepEqual(ids, [`${prefix}-1`, `${prefix}-2`, `${prefix}-3`]);
  assert.match(prefix, /^browser-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.ok(new TextEncoder().encode(`${prefix}-999999999`).length < 128);
});

test('a mutation carries the held stamp as expected, a private request null', () => {
  const ledger = new RequestLedger('browser-x');
  const cases = [
    { name: 'expand', request: { type: 'expand', slot: 0, relationship: 'WORKS_AT', direction: 'out', limit: null }, expected: stamp, mutation: true },
    { name: 'highlight', request: { type: 'highlight', concept: 'selected', slots: [] }, expected: stamp, mutation: true },
    { name: 'graph query', request: { type: 'cypher', query: 'q', params: {}, limit: null, as_graph: true }, expected: stamp, mutation: true },
    { name: 'table query', request: { type: 'cypher', query: 'q', params: {}, limit: null, as_graph: false }, expected: null, mutation: false },
    { name: 'preview', request: { type: 'preview', slot: 2 }, expected: null, mutation: false },
    { name: 'search', request: { type: 'search', query: 'a' }, expected: null, mutation: false },
  ];
  for (const { name, request, expected, mutation } of cases) {
    const out = ledger.issue(request, stamp);
    const sent = JSON.parse(out.text);
    assert.equal(out.mutation, mutation, name);
    assert.equal(isMutation(request), mutation, name);
    assert.deepEqual(sent.expected, expected, name);
    assert.equal(sent.request_id, out.id, name);
    assert.equal(sent.type, request.type, name);
    assert.deepEqual(Object.keys(sent).slice(-2), ['request_id', 'expected'], name);
  }
  assert.equal(JSON.parse(ledger.issue({ type: 'collapse', slot: 1 }, null).text).expected, null, 'no snapshot yet');
});

test('of two requests in a lane only the later answer is taken', () => {
  const ledger = new RequestLedger('b');
  const first = ledger.issue({ type: 'search', query: 'a' }, null).id;
  const second = ledger.issue({ type: 'search', query: 'b' }, null).id;
  const query = ledger.issue({ type: 'cypher', query: 'q', as_graph: false }, null).id;
  const cases = [
    { name: 'first search', kind: 'search', id: first, stale: true },
    { name: 'second search', kind: 'search', id: second, stale: false },
    { name: 'query table', kind: 'query-table', id: query, stale: false },
    { name: 'query table of a search id', kind: 'query-table', id: second, stale: true },
    { name: 'preview never asked', kind: 'preview', id: 'b-99', stale: true },
    { name: 'shared update', kind: 'shared-update', id: first, stale: false },
    { name: 'no id', kind: 'search', id: undefined, stale: false },
  ];
  for (const { name, kind, id, stale } of cases) assert.equal(ledger.superseded(kind, id), stale, name);
});

test('refusals reach their request, and foreign or superseded ids are dropped', () => {
  const ledger = new RequestLedger('b');
  const expand = ledger.issue({ type: 'expand', slot: 0 }, stamp).id;
  const olderSearch = ledger.issue({ type: 'search', query: 'a' }, null).id;
  const search = ledger.issue({ type: 'search', query: 'b' }, null).id;
  assert.deepEqual(ledger.refusal('someone-else-1'), { drop: true });
  assert.deepEqual(ledger.refusal(olderSearch), { drop: true });
  assert.deepEqual(ledger.refusal(search), { drop: false, kind: 'search', shared: false });
  assert.deepEqual(ledger.refusal(expand), { drop: false, kind: 'expand', shared: true });
  assert.deepEqual(ledger.refusal(expand), { drop: true }, 'a refusal is taken once');
  assert.deepEqual(ledger.refusal(undefined), { drop: false, kind: null, shared: false });
});

test('a shared update acknowledges its request once', () => {
  const ledger = new RequestLedger('b');
  const id = ledger.issue({ type: 'collapse', slot: 3 }, stamp).id;
  assert.equal(ledger.acknowledge(id), 'collapse');
  assert.equal(ledger.acknowledge(id), null);
  assert.equal(ledger.acknowledge(null), null);
});

test('the lists come from the core kind table: style changes the view, records is a lane of its own', () => {
  const cases = [
    { request: { type: 'style', appearance: null, presentation: null }, mutation: true },
    { request: { type: 'calculate', kind: 'degree' }, mutation: true },
    { request: { type: 'records', handles: [], fields: ['name'], offset: 0, limit: 500 }, mutation: false },
    { request: { type: 'field-detail', handle: null, field: 'name' }, mutation: false },
    { request: { type: 'property-stats', node_type: 'Person' }, mutation: false },
  ];
  for (const { request, mutation } of cases) assert.equal(isMutation(request), mutation, request.type);
  const ledger = new RequestLedger('b');
  const older = ledger.issue({ type: 'records', handles: [], fields: ['name'], offset: 0, limit: 500 }, null).id;
  const newer = ledger.issue({ type: 'records', handles: [], fields: ['name'], offset: 500, limit: 500 }, null).id;
  const detail = ledger.issue({ type: 'field-detail', field: 'name' }, null).id;
  assert.equal(ledger.superseded('records', older), true);
  assert.equal(ledger.superseded('records', newer), false);
  assert.equal(ledger.superseded('field-detail', detail), false);
  assert.equal(ledger.superseded('field-detail', newer), true);
});

test('the builders write each body with its keys in the order the page always sent them', async () => {
  const { build } = await import('../../build/node/wire/builders.js');
  const handle = { generation: 'g', node_id: 4 };
  const cases = [
    [build.expand(3, 'KNOWS', 'out', undefined), '{"type":"expand","slot":3,"relationship":"KNOWS","direction":"out","limit":null}'],
    [build.search('ad', null), '{"type":"search","query":"ad","node_type":null,"property":"title","mode":"contains","limit":null}'],
    [build.cypher('MATCH (n) RETURN n', true), '{"type":"cypher","query":"MATCH (n) RETURN n","params":{},"limit":null,"as_graph":true}'],
    [build.appearance(null, { kind: 'property', name: 'age' }), '{"type":"appearance","color_field":null,"size_field":{"kind":"property","name":"age"}}'],
    [build.select([]), '{"type":"highlight","concept":"selected","slots":[]}'],
    [build.layout('radial', null), '{"type":"layout","kernel":"radial","seed_slot":null}'],
    [build.records([handle], 'name', 0, 500), '{"type":"records","handles":[{"generation":"g","node_id":4}],"fields":["name"],"offset":0,"limit":500}'],
  ];
  for (const [request, text] of cases) assert.equal(JSON.stringify(request), text);
});
