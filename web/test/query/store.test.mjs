import assert from 'node:assert/strict';
import { test } from 'node:test';

import { QueryStore } from '../../build/node/query/store.js';

globalThis.location = { protocol: 'http:', origin: 'http://127.0.0.1:5', pathname: '/' };

test('each store call posts its body to its path and resolves to the answer', async () => {
  const cases = [
    { name: 'save', call: (store) => store.saveQuery('n', 'RETURN 1'), url: 'api/queries/save', body: { name: 'n', query: 'RETURN 1' }, answer: { name: 'n', query: 'RETURN 1', saved_at: 7 } },
    { name: 'delete', call: (store) => store.deleteQuery('n'), url: 'api/queries/delete', body: { name: 'n' }, answer: { removed: true } },
    { name: 'record', call: (store) => store.recordQuery('RETURN 1'), url: 'api/queries/history', body: { query: 'RETURN 1' }, answer: { recorded: true } },
  ];
  for (const { name, call, url, body, answer } of cases) {
    let seen = null;
    const store = new QueryStore(async (u, init) => {
      seen = { url: u, method: init.method, body: JSON.parse(init.body) };
      return new Response(JSON.stringify(answer));
    });
    assert.deepEqual(await call(store), answer, name);
    assert.deepEqual(seen, { url: `http://127.0.0.1:5/${url}`, method: 'POST', body }, name);
  }
});

test('a refusal fails with the store own sentence, else with the status', async () => {
  const cases = [
    { name: 'sentence', respond: () => new Response('{"error":"the saved-query store holds at most 64 queries"}', { status: 400 }), expected: 'the saved-query store holds at most 64 queries' },
    { name: 'no error key', respond: () => new Response('{"message":"x"}', { status: 500 }), expected: 'the saved-query store answered 500' },
    { name: 'not JSON', respond: () => new Response('<html>', { status: 502 }), expected: 'the saved-query store answered 502' },
    { name: 'the page, not JSON, on a success', respond: () => new Response('<!doctype html>', { status: 200 }), expected: 'the saved-query store answered 200' },
  ];
  for (const { name, respond, expected } of cases) {
    const store = new QueryStore(async () => respond());
    await assert.rejects(store.deleteQuery('n'), { message: expected }, name);
    await assert.rejects(store.listQueries(), { message: expected }, `${name} (list)`);
  }
});
