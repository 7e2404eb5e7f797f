import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SharedState } from '../../build/node/view/shared.js';
import { atom } from '../../build/node/view/state.js';
import { rendersGraph } from '../../build/node/view/tiers.js';

const snap = (revision, generation = 'g1') => ({ stamp: { generation, revision } });

function holding(revision) {
  const gate = new SharedState();
  gate.begin('g1');
  assert.equal(gate.accept(snap(revision)), true);
  return gate;
}

test('the gate takes snapshots in revision order', () => {
  const cases = [
    { name: 'next', offered: '8', accepted: true, resync: false },
    { name: 'repeated', offered: '7', accepted: false, resync: false },
    { name: 'stale', offered: '6', accepted: false, resync: false },
    { name: 'gap', offered: '9', accepted: false, resync: true },
    { name: 'not digits', offered: '12a', accepted: false, resync: false },
    { name: 'empty', offered: '', accepted: false, resync: false },
    { name: 'negative', offered: '-3', accepted: false, resync: false },
    { name: 'fraction', offered: '8.0', accepted: false, resync: false },
  ];
  for (const { name, offered, accepted, resync } of cases) {
    const gate = holding('7');
    assert.equal(gate.accept(snap(offered)), accepted, name);
    assert.equal(gate.needsResync, resync, name);
    assert.equal(gate.stamp().revision, accepted ? offered : '7', name);
  }
});

test('after a gap nothing is accepted until begin', () => {
  const gate = holding('7');
  assert.equal(gate.accept(snap('9')), false);
  assert.equal(gate.accept(snap('8')), false);
  gate.begin('g1');
  assert.equal(gate.needsResync, false);
  assert.equal(gate.stamp(), null);
  assert.equal(gate.accept(snap('12')), true, 'the first snapshot after begin is the baseline');
  assert.equal(gate.accept(snap('13')), true);
});

test('revisions beyond 2^53 compare exactly', () => {
  const gate = holding('9007199254740992');
  assert.equal(gate.accept(snap('9007199254740992')), false);
  assert.equal(gate.accept(snap('9007199254740993')), true);
  assert.equal(gate.accept(snap('9007199254740995')), false);
  assert.equal(gate.needsResync, true);
});

test('another generation, or none, is refused', () => {
  const gate = new SharedState();
  assert.equal(gate.accept(snap('1')), false, 'before the first begin');
  gate.begin('g1');
  assert.equal(gate.accept(snap('1', 'g0')), false);
  assert.equal(gate.accept(snap('1')), true);
  assert.equal(gate.accept(snap('2', 'g2')), false);
  assert.equal(gate.needsResync, false);
});

test('matches compares generation and revision text', () => {
  const gate = holding('7');
  assert.equal(gate.matches({ generation: 'g1', revision: '7' }), true);
  assert.equal(gate.matches({ generation: 'g1', revision: '07' }), false);
  assert.equal(gate.matches({ generation: 'g2', revision: '7' }), false);
  assert.equal(new SharedState().matches({ generation: 'g1', revision: '7' }), false);
});

test('atoms store only a different value, by identity', () => {
  const a = atom({ n: 1 });
  const seen = [];
  a.subscribe((v) => seen.push(v));
  const held = a.get();
  a.set(held);
  assert.equal(seen.length, 0);
  a.set({ n: 1 });
  assert.equal(seen.length, 1);
  assert.notEqual(a.get(), held);
  const flag = atom(false);
  flag.set(true);
  assert.equal(flag.get(), true);
});

test('only the summary tier draws no graph', () => {
  for (const tier of ['full', 'compact', 'top-types']) assert.equal(rendersGraph(tier), true, tier);
  assert.equal(rendersGraph('summary'), false);
});
