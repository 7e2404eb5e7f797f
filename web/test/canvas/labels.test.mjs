import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  BADGE_TITLES, CELL_HEIGHT, CELL_WIDTH, CHIP_HEIGHT, chipIsClear, chooseLabels, columnRange, estimateWidth, formatCount, NUDGES, rowRange,
} from '../../build/node/canvas/labels.js';

test('the grid, chip and nudge constants match the picture renderer', () => {
  assert.deepEqual([CELL_WIDTH, CELL_HEIGHT, CHIP_HEIGHT], [130, 30, 20]);
  assert.deepEqual(NUDGES.map(([dx, dy]) => `${dx},${dy}`), ['0,-1', '0,1', '0,-2', '0,2', '-1,0', '1,0', '-1,-1', '1,-1', '-1,1', '1,1']);
  assert.equal(BADGE_TITLES.geo, 'has WKT geometry');
});

const ordinary = (slot, x, y, weight = 1, extra = {}) => ({ slot, x, y, weight, ...extra });

test('placing labels on the grid', async (t) => {
  const cases = [
    {
      name: 'equal weights in one cell: the lower slot wins whatever the sampler order',
      run: () => chooseLabels([ordinary(7, 60, 5), ordinary(3, 60, 5)]),
      expected: [{ slot: 3, x: 60, y: 5 }],
    },
    {
      name: 'same, the other order',
      run: () => chooseLabels([ordinary(3, 60, 5), ordinary(7, 60, 5)]),
      expected: [{ slot: 3, x: 60, y: 5 }],
    },
    {
      name: 'a pinned weight-1 candidate goes before an unpinned weight-1000 one',
      run: () => chooseLabels([ordinary(1, 60, 5, 1000), ordinary(2, 60, 5, 1, { pinned: true })]),
      expected: [{ slot: 2, x: 60, y: 5 }],
    },
    {
      name: 'density 0.5 of ten ordinary candidates considers the first five in order; schema always',
      run: () =>
        chooseLabels(
          [...Array.from({ length: 10 }, (_, i) => ordinary(i, 65 + 260 * i, 500, 10 - i)), ordinary(20, 65, 5, 1, { schema: true }), ordinary(21, 325, 5, 1, { pinned: true })],
          false,
          0.5,
        ).map((label) => label.slot),
      expected: [0, 1, 2, 3, 4, 20, 21],
    },
    {
      name: 'density 0 shows no ordinary label',
      run: () => chooseLabels([ordinary(0, 65, 5), ordinary(1, 65, 5, 1, { schema: true })], false, 0).map((l) => l.slot),
      expected: [1],
    },
    {
      name: 'density above 1 thins nothing',
      run: () => chooseLabels([ordinary(0, 65, 5), ordinary(1, 325, 5)], false, 3).map((l) => l.slot),
      expected: [0, 1],
    },
    { name: 'a chip whose top is at y 10 occupies row 0 only', run: () => rowRange(10), expected: [0, 0] },
    { name: 'at y 15 it occupies rows 0 and 1', run: () => rowRange(15), expected: [0, 1] },
    { name: 'a chip ending exactly on a row boundary stays out of the row below', run: () => rowRange(40), expected: [1, 1] },
    { name: 'a 200 px candidate centred at x 100 occupies columns 0 and 1', run: () => columnRange(100, 200), expected: [0, 1] },
    {
      name: 'a candidate without a width is taken as 130 px',
      run: () => chooseLabels([ordinary(0, 100, 5, 2, { width: 20 }), ordinary(1, 150, 5)]).map((l) => l.slot),
      expected: [0],
    },
    {
      name: 'the result is in ascending slot order',
      run: () => chooseLabels([ordinary(9, 65, 5, 100), ordinary(2, 325, 5, 1)]).map((l) => l.slot),
      expected: [2, 9],
    },
    { name: 'a count of 1051 is written 1,051', run: () => formatCount(1051), expected: '1,051' },
    {
      name: 'the width estimate counts text, grouped count and badges',
      run: () => Math.round(estimateWidth({ text: 'Person', badges: ['ts', 'geo'], weight: 1051 }) * 1000) / 1000,
      expected: Math.round((14 + 6.9 * 6 + 6 + 6.3 * 5 + 68) * 1000) / 1000,
    },
    {
      name: 'no count term when the count is not shown',
      run: () => estimateWidth({ text: 'Ada', badges: [], weight: 1, showCount: false }),
      expected: 14 + 6.9 * 3,
    },
  ];
  for (const { name, run, expected } of cases) {
    await t.test(name, () => assert.deepEqual(run(), expected));
  }
});

test('a pinned label that collides is nudged, never dropped; an unpinned one is dropped', () => {
  const placed = chooseLabels([ordinary(0, 65, 35, 5), ordinary(1, 65, 35), ordinary(2, 65, 35, 1, { pinned: true })]);
  // The pinned slot 2 goes first and takes the place; slot 0 (weight 5) is dropped, as is slot 1.
  assert.deepEqual(placed, [{ slot: 2, x: 65, y: 35 }]);
});

test('a meta-graph-only view nudges through the ten cells in order, then overlaps in place', () => {
  // Eleven labels at one point, each 130 px wide and aligned to one column: the first takes its
  // own cell, the next ten take the nudges in order, the last overlaps at its own place.
  const candidates = Array.from({ length: 12 }, (_, slot) => ordinary(slot, 195, 65, 1, { width: 100 }));
  const placed = chooseLabels(candidates, true);
  const offsets = placed.map(({ x, y }) => `${(x - 195) / CELL_WIDTH},${(y - 65) / CELL_HEIGHT}`);
  assert.deepEqual(offsets, ['0,0', ...NUDGES.map(([dx, dy]) => `${dx},${dy}`), '0,0']);
});

test('a chip is drawn only wholly inside the clear area and off the cards over the canvas', () => {
  // A 1000 × 600 canvas: a bar 40 px deep over its top, one 50 px deep under it, a legend card in
  // the top left corner of the clear area.
  const clearance = { area: { left: 0, top: 40, right: 1000, bottom: 550 }, covered: [{ left: 10, top: 48, right: 150, bottom: 80 }] };
  const cases = [
    { name: 'in the open', x: 500, y: 300, width: 100, clear: true },
    { name: 'under the top bar', x: 500, y: 30, width: 100, clear: false },
    { name: 'reaching into the bottom bar', x: 500, y: 530, width: 100, clear: false },
    { name: 'touching the bottom bar', x: 500, y: 527, width: 100, clear: true },
    { name: 'across the left edge', x: 40, y: 300, width: 100, clear: false },
    { name: 'over the legend card', x: 170, y: 60, width: 100, clear: false },
    { name: 'beside the legend card', x: 210, y: 60, width: 100, clear: true },
  ];
  for (const { name, x, y, width, clear } of cases) assert.equal(chipIsClear(x, y, width, clearance), clear, name);
  assert.equal(chipIsClear(-500, -500, 10, null), true, 'no clearance known: nothing is held back');
});
