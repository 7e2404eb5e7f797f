import assert from 'node:assert/strict';
import { test } from 'node:test';

import { CountProbes, pathNote, probeCount, PROBE_DEBOUNCE_MS } from '../../build/node/query/path-probes.js';

function fakeTimers() {
  const pending = new Map();
  let next = 1;
  let now = 0;
  return {
    set(callback, ms) { const id = next++; pending.set(id, { at: now + ms, callback }); return id; },
    clear(id) { pending.delete(id); },
    advance(ms) {
      now += ms;
      for (const [id, entry] of [...pending]) if (entry.at <= now) { pending.delete(id); entry.callback(); }
    },
    get pending() { return pending.size; },
  };
}

const spec = (steps) => ({
  start: 'A', startFilter: null,
  steps: Array.from({ length: steps }, () => ({ relationship: 'R', direction: 'out', nodeType: 'A', filter: null })),
});

function deferred() {
  let resolve, reject;
  const promise = new Promise((a, b) => { resolve = a; reject = b; });
  return { promise, resolve, reject };
}

function harness() {
  const timers = fakeTimers();
  const asked = [];
  const shown = {};
  let last = null;
  const probes = new CountProbes(
    (query, params) => { const d = deferred(); asked.push({ query, params, ...d }); return d.promise; },
    { showCount: (depth, text) => (shown[depth] = text), lastCount: (count) => (last = count) },
    timers,
  );
  return { timers, asked, shown, probes, last: () => last };
}

const flush = () => new Promise((resolve) => setImmediate(resolve));

test('one batch of probes goes 400 ms after the last refresh', () => {
  const h = harness();
  for (let i = 0; i < 5; i += 1) { h.probes.reset(2, () => spec(2)); h.timers.advance(100); }
  assert.equal(h.asked.length, 0);
  assert.deepEqual(h.shown, { 1: '…', 2: '…' });
  h.timers.advance(PROBE_DEBOUNCE_MS - 101);
  assert.equal(h.asked.length, 0);
  h.timers.advance(1);
  assert.deepEqual(h.asked.map((a) => a.query), [
    'MATCH (n0:A)-[r1:R]->(n1:A)\nRETURN count(*) AS matches',
    'MATCH (n0:A)-[r1:R]->(n1:A)-[r2:R]->(n2:A)\nRETURN count(*) AS matches',
  ]);
});

test('answers of an older batch never land; a failed probe shows the ellipsis, never 0', async () => {
  const h = harness();
  h.probes.reset(2, () => spec(2));
  h.timers.advance(400);
  const [oldFirst, oldSecond] = h.asked;
  h.probes.reset(2, () => spec(2));
  h.timers.advance(400);
  const [first, second] = h.asked.slice(2);
  first.resolve(12000);
  second.reject(new Error('the count probe was refused (400)'));
  oldFirst.resolve(1);
  oldSecond.resolve(2);
  await flush();
  assert.deepEqual(h.shown, { 1: '12,000 rows', 2: '…' });
  assert.equal(h.last(), null);
});

test('the deepest answer becomes the last hop count', async () => {
  const h = harness();
  h.probes.reset(1, () => spec(1));
  h.timers.advance(400);
  h.asked[0].resolve(7);
  await flush();
  assert.equal(h.last(), 7);
  assert.deepEqual(h.shown, { 1: '7 rows' });
});

test('the note warns past the ceiling and otherwise explains the card', () => {
  const cases = [
    { args: [12345, 5000, 2], expected: { text: '12,345 rows — far past the 5,000 this server will return, and a question this size can take minutes before it is cut. Add a filter, or narrow the last hop.', warn: true } },
    { args: [5000, 5000, 1], expected: { text: 'the query above is exactly what Run sends, under the same row bound as any other', warn: false } },
    { args: [99999, 0, 1], expected: { text: 'the query above is exactly what Run sends, under the same row bound as any other', warn: false } },
    { args: [null, 5000, 3], expected: { text: '3 hops is as far as this card goes — past that, the Cypher box', warn: false } },
  ];
  for (const { args, expected } of cases) assert.deepEqual(pathNote(...args), expected, JSON.stringify(args));
});

test('the probe answer is the first cell of the first column', () => {
  assert.equal(probeCount(200, true, { data: [[42]] }), 42);
  assert.throws(() => probeCount(400, false, {}), /^Error: the count probe was refused \(400\)$/);
  for (const answer of [{ data: [['42']] }, { data: [] }, null, { data: [[null]] }]) {
    assert.throws(() => probeCount(200, true, answer), /^Error: the count probe answered no number$/);
  }
});
