import assert from 'node:assert/strict';
import { test } from 'node:test';

import { MAX_TRAIL_ENTRIES, TrailLog, trailTitle } from '../../build/node/trail/trail.js';

const bound = (returned, total, truncated) => ({ returned, total, truncated });
const update = (requestId, lastSlice = { bound: bound(0, 0, false), link_bound: bound(0, 0, false) }) => ({ request_id: requestId, snapshot: { last_slice: lastSlice } });
const handle = (nodeId) => ({ generation: 'g', node_id: nodeId });

test('titles name each recorded request, and the trail ignores the others', () => {
  const cases = [
    { name: 'expand with a target', request: { type: 'expand', slot: 3, relationship: 'KNOWS', direction: 'in', limit: null }, target: 'Ann', expected: 'Expand Ann · in · KNOWS' },
    { name: 'expand without a target', request: { type: 'expand', slot: 3, relationship: '', direction: 'out', limit: null }, target: null, expected: 'Expand slot 3 · out · all relationships' },
    { name: 'collapse', request: { type: 'collapse', slot: 7 }, target: 'Person', expected: 'Collapse Person' },
    { name: 'collapse without a target', request: { type: 'collapse', slot: 7 }, target: null, expected: 'Collapse slot 7' },
    { name: 'browse', request: { type: 'browse-type', node_type: 'City', limit: 10 }, target: null, expected: 'Browse City instances' },
    { name: 'load nodes', request: { type: 'load-nodes', handles: [handle(1), handle(2)] }, target: null, expected: 'Load 2 source node references' },
    { name: 'load entities', request: { type: 'load-entities', nodes: [handle(1)], relationships: [{ source: handle(1), target: handle(2) }, { source: handle(2), target: handle(3) }] }, target: null, expected: 'Load 1 node and 2 relationship references' },
    { name: 'graph query', request: { type: 'cypher', query: 'MATCH (n) RETURN n', params: {}, limit: null, as_graph: true }, target: null, expected: 'Query graph' },
    { name: 'plain query', request: { type: 'cypher', query: 'RETURN 1', params: {}, limit: null, as_graph: false }, target: null, expected: null },
    { name: 'reset', request: { type: 'reset' }, target: null, expected: 'Reset exploration' },
    { name: 'preview', request: { type: 'preview', slot: 1 }, target: 'Ann', expected: null },
    { name: 'layout', request: { type: 'layout', kernel: 'radial', seed_slot: null }, target: null, expected: null },
  ];
  for (const { name, request, target, expected } of cases) assert.equal(trailTitle(request, target), expected, name);
});

test('an acknowledged expansion reads what entered, left and was omitted', () => {
  const log = new TrailLog();
  log.begin('g');
  log.request('r1', { type: 'expand', slot: 3, relationship: '', direction: 'out', limit: null }, 'Ann');
  assert.equal(log.acknowledge(update('r1', { bound: bound(12, 40, true), link_bound: bound(0, 0, false) }), 12, 0), true);
  assert.deepEqual(log.texts, ['Expand Ann · out · all relationships · 12 admitted · 0 removed · at least 28 nodes omitted']);
  log.request('r2', { type: 'browse-type', node_type: 'City', limit: 5 }, null);
  log.acknowledge(update('r2', { bound: bound(5, 9, true), link_bound: bound(4, 10, true) }), 5, 1);
  log.request('r3', { type: 'collapse', slot: 3 }, 'Ann');
  log.acknowledge(update('r3', null), 0, 12);
  assert.deepEqual(log.texts, [
    'Collapse Ann · 0 admitted · 12 removed · 0 nodes omitted',
    'Browse City instances · 5 admitted · 1 removed · at least 4 nodes omitted · up to 6 relationships omitted',
    'Expand Ann · out · all relationships · 12 admitted · 0 removed · at least 28 nodes omitted',
  ]);
});

test('only pending titles enter: unknown ids, refusals, plain queries and updates without an id stay out', () => {
  const log = new TrailLog();
  log.begin('g');
  log.request('q', { type: 'cypher', query: 'RETURN 1', params: {}, limit: null, as_graph: false }, null);
  log.request('x', { type: 'collapse', slot: 1 }, null);
  log.refuse('x');
  for (const id of ['q', 'x', 'never-sent', null]) assert.equal(log.acknowledge(update(id), 1, 0), false, String(id));
  log.request('y', { type: 'collapse', slot: 1 }, null);
  log.acknowledge(update('y'), 0, 0);
  assert.equal(log.acknowledge(update('y'), 0, 0), false, 'an id enters once');
  assert.equal(log.texts.length, 1);
});

test('the 21st entry pushes out the oldest', () => {
  const log = new TrailLog();
  log.begin('g');
  for (let i = 1; i <= MAX_TRAIL_ENTRIES + 1; i += 1) {
    log.request(`r${i}`, { type: 'browse-type', node_type: `T${i}`, limit: null }, null);
    log.acknowledge(update(`r${i}`), i, 0);
  }
  assert.equal(MAX_TRAIL_ENTRIES, 20);
  assert.equal(log.texts.length, 20);
  assert.match(log.texts[0], /^Browse T21 instances/);
  assert.match(log.texts[19], /^Browse T2 instances/);
});

test('a reset empties the trail before its own entry; a new generation empties it, a reconnect keeps it', () => {
  const log = new TrailLog();
  assert.equal(log.begin('g1'), false);
  log.request('a', { type: 'browse-type', node_type: 'City', limit: null }, null);
  log.acknowledge(update('a'), 3, 0);
  log.request('pending', { type: 'collapse', slot: 1 }, null);
  assert.equal(log.begin('g1'), false, 'a reconnect of the same session keeps the entries');
  assert.equal(log.texts.length, 1);
  assert.equal(log.acknowledge(update('pending'), 0, 0), false, 'a reconnect forgets pending requests');
  log.request('b', { type: 'reset' }, null);
  log.acknowledge(update('b'), 0, 3);
  assert.deepEqual(log.texts, ['Reset exploration · 0 admitted · 3 removed · 0 nodes omitted']);
  assert.equal(log.begin('g2'), true);
  assert.deepEqual(log.texts, []);
});
