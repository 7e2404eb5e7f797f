import assert from 'node:assert/strict';
import { test } from 'node:test';

import { buildHops, SchemaCache } from '../../build/node/query/schema.js';
import { hopLabel } from '../../build/node/query/path-probes.js';

const node = (slot, name) => ({ slot, name });
const edge = (source_slot, target_slot, name, count) => ({ source_slot, target_slot, name, count });

test('hop lists merge opposite directions, keep self-loops single and sort by count', () => {
  const cases = [
    {
      name: 'both ways',
      meta: { nodes: [node(0, 'A'), node(1, 'B')], edges: [edge(0, 1, 'R', 5), edge(1, 0, 'R', 7)] },
      expected: { A: ['R ↔ B (12)'], B: ['R ↔ A (12)'] },
    },
    {
      name: 'self-loop',
      meta: { nodes: [node(0, 'A')], edges: [edge(0, 0, 'K', 180)] },
      expected: { A: ['K ↔ A (180)'] },
    },
    {
      name: 'order and unknown slots',
      meta: {
        nodes: [node(0, 'A'), node(1, 'B'), node(2, 'C')],
        edges: [edge(0, 1, 'X', 3), edge(0, 2, 'Z', 3000), edge(0, 1, 'B_', 3), edge(0, 9, 'LOST', 99), edge(0, 1, 'X', 4)],
      },
      expected: { A: ['Z → C (3,000)', 'B_ → B (3)', 'X → B (3)'], B: ['B_ ← A (3)', 'X ← A (3)'], C: ['Z ← A (3,000)'] },
    },
  ];
  for (const { name, meta, expected } of cases) {
    const hops = buildHops(meta);
    const labelled = Object.fromEntries([...hops].map(([type, list]) => [type, list.map(hopLabel)]));
    assert.deepEqual(labelled, expected, name);
  }
});

const meta = { nodes: [node(0, 'Person'), node(1, 'Company')], edges: [edge(0, 1, 'WORKS_AT', 4), edge(0, 0, 'KNOWS', 2)] };

function fakeFetch(answers) {
  const calls = [];
  const fetcher = async (url, init) => {
    calls.push({ url, body: JSON.parse(init.body) });
    const answer = answers.shift();
    if (answer instanceof Error) throw answer;
    return new Response(JSON.stringify(answer.body ?? {}), { status: answer.status ?? 200 });
  };
  return { calls, fetcher };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('the cache lists labels in meta-graph order, relationship types sorted, and keeps hop lists', () => {
  const cache = new SchemaCache();
  let changes = 0;
  cache.onChange(() => (changes += 1));
  cache.setMetaGraph(meta);
  assert.equal(changes, 1);
  assert.deepEqual(cache.labels(), ['Person', 'Company']);
  assert.deepEqual(cache.relationshipTypes(), ['KNOWS', 'WORKS_AT']);
  assert.equal(cache.hopsFrom('Person'), cache.hopsFrom('Person'));
  assert.deepEqual(cache.hopsFrom('Nobody'), []);
});

test('a label is fetched once; a refusal caches nothing to show, a network failure caches nothing', async () => {
  globalThis.location = { protocol: 'http:', origin: 'http://127.0.0.1:5', pathname: '/x/' };
  const { calls, fetcher } = fakeFetch([
    { body: { properties: [{ name: 'name' }, { name: 'age' }] } },
    { status: 400, body: { error: 'unknown node type' } },
    new TypeError('network'),
    { body: { properties: [{ name: 'title' }] } },
  ]);
  const cache = new SchemaCache(fetcher);
  let changes = 0;
  cache.onChange(() => (changes += 1));
  assert.deepEqual(cache.propertiesFor('Person'), []);
  assert.deepEqual(cache.propertiesFor('Person'), []);
  await settle();
  assert.deepEqual(cache.propertiesFor('Person'), ['name', 'age']);
  assert.deepEqual(calls[0], { url: 'http://127.0.0.1:5/x/api/property-stats', body: { node_type: 'Person' } });
  assert.equal(changes, 1);
  cache.propertiesFor('Ghost');
  await settle();
  assert.deepEqual(cache.propertiesFor('Ghost'), []);
  cache.propertiesFor('Company');
  await settle();
  assert.equal(changes, 1);
  assert.deepEqual(cache.propertiesFor('Company'), []);
  await settle();
  assert.deepEqual(cache.propertiesFor('Company'), ['title']);
  assert.equal(changes, 2);
  assert.deepEqual(calls.map((call) => call.body.node_type), ['Person', 'Ghost', 'Company', 'Company']);
});
