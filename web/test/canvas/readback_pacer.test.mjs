import assert from 'node:assert/strict';
import { test } from 'node:test';

import { MAX_TICKS_BETWEEN_COPIES, PIXEL, ReadbackPacer } from '../../build/node/canvas/readback_pacer.js';

// The ticks, from 1, on which the pacer copies over `count` ticks, each copy landing before the
// next tick with the shown points having moved `speed` space units a tick.
function copiedTicks(pacer, count, speed, pixelsPerUnit) {
  const copied = [];
  let previous = null;
  for (let i = 1; i <= count; i += 1) {
    if (!pacer.due(pixelsPerUnit)) continue;
    const tick = pacer.asked();
    copied.push(tick);
    pacer.landed(previous === null ? null : speed * (tick - previous), previous === null ? 0 : tick - previous);
    previous = tick;
  }
  return copied;
}

test('every tick copies until two copies have been compared', () => {
  const pacer = new ReadbackPacer();
  assert.equal(pacer.due(1), true);
  pacer.asked();
  assert.equal(pacer.due(1), true, 'no copy has landed: the speed is unknown');
  pacer.asked();
  pacer.landed(null, 1);
  assert.equal(pacer.due(1), true, 'a copy of another list tells no speed');
});

test('points moving a pixel a tick or more are copied every tick', () => {
  assert.deepEqual(copiedTicks(new ReadbackPacer(), 6, 2, 1), [1, 2, 3, 4, 5, 6]);
  assert.deepEqual(copiedTicks(new ReadbackPacer(), 6, 1, 1), [1, 2, 3, 4, 5, 6]);
  // Half a unit a tick is a pixel a tick at twice the scale.
  assert.deepEqual(copiedTicks(new ReadbackPacer(), 6, 0.5, 2), [1, 2, 3, 4, 5, 6]);
});

test('slower points are copied once they may have moved a pixel since the last copy', () => {
  // A quarter of a pixel a tick: a copy every fourth tick, after the first two measured it.
  assert.deepEqual(copiedTicks(new ReadbackPacer(), 14, 0.25, 1), [1, 2, 6, 10, 14]);
  // The same points at a tenth of the scale move a fortieth of a pixel a tick: the longest gap.
  assert.deepEqual(copiedTicks(new ReadbackPacer(), 70, 0.25, 0.1), [1, 2, 2 + MAX_TICKS_BETWEEN_COPIES, 2 + 2 * MAX_TICKS_BETWEEN_COPIES]);
});

test('a zoom in between copies is counted at the scale of the tick', () => {
  const pacer = new ReadbackPacer();
  pacer.due(1);
  pacer.asked();
  pacer.due(1);
  pacer.asked();
  pacer.landed(0.2, 1);
  assert.equal(pacer.due(1), false, 'a fifth of a pixel');
  assert.equal(pacer.due(5), true, 'two ticks at five times the scale are two pixels');
});

test('no shown label, or points at rest, copy only at the longest gap', () => {
  const pacer = new ReadbackPacer();
  pacer.due(1);
  pacer.asked();
  pacer.due(1);
  const at = pacer.asked();
  pacer.landed(0, 1);
  let next = null;
  for (let i = 0; i < 2 * MAX_TICKS_BETWEEN_COPIES && next === null; i += 1) if (pacer.due(1)) next = pacer.asked();
  assert.equal(next, at + MAX_TICKS_BETWEEN_COPIES);
});

test('a reset copies at the next tick, and an unknown step counts as fast', () => {
  const pacer = new ReadbackPacer();
  pacer.due(1);
  pacer.asked();
  pacer.due(1);
  pacer.asked();
  pacer.landed(0.01, 1);
  assert.equal(pacer.due(1), false);
  pacer.reset();
  assert.equal(pacer.due(1), true);
  pacer.asked();
  pacer.landed(Number.NaN, 1);
  assert.equal(pacer.due(1), true, 'a point that became absent or present');
  assert.equal(PIXEL, 1);
});
