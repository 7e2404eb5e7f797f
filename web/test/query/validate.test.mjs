import assert from 'node:assert/strict';
import { test } from 'node:test';

import { validateQuery } from '../../build/node/query/validate.js';

globalThis.location = { protocol: 'http:', origin: 'http://127.0.0.1:5', pathname: '/' };

test('validation answers the findings, and an empty list on any refusal', async () => {
  const finding = { line: 1, col: 7, severity: 'error', message: 'unexpected token' };
  const cases = [
    { name: 'findings', respond: () => new Response(JSON.stringify({ diagnostics: [finding, { line: null, col: null, severity: 'warning', message: 'w' }] })), expected: [finding, { line: null, col: null, severity: 'warning', message: 'w' }] },
    { name: 'refused', respond: () => new Response('{"error":"x"}', { status: 400 }), expected: [] },
    { name: 'the page, not JSON', respond: () => new Response('<!doctype html>', { status: 200 }), expected: [] },
    { name: 'network failure', respond: () => { throw new TypeError('failed to fetch'); }, expected: [] },
  ];
  for (const { name, respond, expected } of cases) {
    let seen = null;
    const result = await validateQuery('MATCH (n) RETURN', async (url, init) => {
      seen = { url, body: JSON.parse(init.body), method: init.method };
      return respond();
    });
    assert.deepEqual(result, expected, name);
    assert.deepEqual(seen, { url: 'http://127.0.0.1:5/api/validate', body: { query: 'MATCH (n) RETURN' }, method: 'POST' }, name);
  }
});
