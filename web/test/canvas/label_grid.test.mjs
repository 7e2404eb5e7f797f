// The label grid keeps its cells under packed number keys. These tests run the placement on fixed
// sets of points next to a plain reference that keys cells by their "column,row" text, the way
// the grid was first written, and require the same labels at the same places.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { CELL_HEIGHT, CELL_WIDTH, chooseLabels, columnRange, NUDGES, rowRange } from '../../build/node/canvas/labels.js';

function referencePlacement(candidates, placeAll = false, density = 1) {
  const ordered = [...candidates].sort(
    (a, b) => Number(Boolean(b.pinned)) - Number(Boolean(a.pinned)) || b.weight - a.weight || a.slot - b.slot,
  );
  const ordinary = ordered.filter((c) => !c.pinned && !c.schema).length;
  let budget = density >= 1 ? Infinity : Math.floor(ordinary * Math.max(0, density));
  const taken = new Set();
  const free = (cols, rows) => {
    for (let c = cols[0]; c <= cols[1]; c += 1) for (let r = rows[0]; r <= rows[1]; r += 1) if (taken.has(`${c},${r}`)) return false;
    return true;
  };
  const claim = (cols, rows) => {
    for (let c = cols[0]; c <= cols[1]; c += 1) for (let r = rows[0]; r <= rows[1]; r += 1) taken.add(`${c},${r}`);
  };
  const placed = [];
  for (const candidate of ordered) {
    if (!candidate.pinned && !candidate.schema) {
      if (budget <= 0) continue;
      budget -= 1;
    }
    const cols = columnRange(candidate.x, candidate.width ?? CELL_WIDTH);
    const rows = rowRange(candidate.y);
    if (free(cols, rows)) {
      claim(cols, rows);
      placed.push({ slot: candidate.slot, x: candidate.x, y: candidate.y });
      continue;
    }
    if (!placeAll && !candidate.pinned) continue;
    let done = false;
    for (const [dx, dy] of NUDGES) {
      const shiftedCols = [cols[0] + dx, cols[1] + dx];
      const shiftedRows = [rows[0] + dy, rows[1] + dy];
      if (!free(shiftedCols, shiftedRows)) continue;
      claim(shiftedCols, shiftedRows);
      placed.push({ slot: candidate.slot, x: candidate.x + CELL_WIDTH * dx, y: candidate.y + CELL_HEIGHT * dy });
      done = true;
      break;
    }
    if (!done) placed.push({ slot: candidate.slot, x: candidate.x, y: candidate.y });
  }
  return placed.sort((a, b) => a.slot - b.slot);
}

// A fixed pseudo-random sequence (mulberry32), so every run places the same points.
function sequence(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function scatter(seed, count, { left, top, width, height, pinnedShare = 0.05, schemaShare = 0.05 }) {
  const next = sequence(seed);
  const points = [];
  for (let slot = 0; slot < count; slot += 1) {
    const candidate = {
      slot: (slot * 7919) % 100003,
      x: left + next() * width,
      y: top + next() * height,
      weight: Math.floor(next() * 6),
      width: 40 + next() * 300,
    };
    const kind = next();
    if (kind < pinnedShare) candidate.pinned = true;
    else if (kind < pinnedShare + schemaShare) candidate.schema = true;
    points.push(candidate);
  }
  return points;
}

const SETTINGS = [
  [false, 1],
  [true, 1],
  [false, 0.4],
  [true, 0.25],
  [true, 0],
];

function assertSamePlacement(candidates, name) {
  for (const [placeAll, density] of SETTINGS) {
    const expected = referencePlacement(candidates, placeAll, density);
    assert.deepEqual(chooseLabels(candidates, placeAll, density), expected, `${name}, placeAll ${placeAll}, density ${density}`);
  }
}

test('a window of scattered points gets the reference placement, crowded or sparse', () => {
  assertSamePlacement(scatter(1, 400, { left: 0, top: 0, width: 1280, height: 800 }), 'a 1280x800 window');
  assertSamePlacement(scatter(2, 2000, { left: 0, top: 0, width: 1280, height: 800, pinnedShare: 0.2 }), 'a crowded window');
  assertSamePlacement(scatter(3, 300, { left: 200, top: 200, width: 260, height: 90 }), 'a knot of points');
  assertSamePlacement(scatter(4, 500, { left: -900, top: -700, width: 1800, height: 1400 }), 'across the origin');
});

test('cells at the edges of the packed keys and far beyond them are told apart', () => {
  const edge = 2 ** 25;
  const candidates = [];
  let slot = 0;
  // Columns and rows just inside and just outside the packed range, on both sides, and points a
  // whole packed stride apart, which a packing without room for the row would put in one cell.
  for (const column of [-edge - 1, -edge, -edge + 1, -1, 0, 1, edge - 1, edge, edge + 1]) {
    for (const row of [-edge - 1, -edge, -edge + 1, -(2 ** 26), -1, 0, 1, 2 ** 26, edge - 1, edge]) {
      for (const weight of [1, 2]) {
        candidates.push({ slot: (slot += 1), x: column * CELL_WIDTH + 10, y: row * CELL_HEIGHT + 3, weight, width: 60 });
      }
    }
  }
  candidates.push({ slot: (slot += 1), x: 5e12, y: -7e11, weight: 3, pinned: true });
  candidates.push({ slot: (slot += 1), x: 5e12, y: -7e11, weight: 2, pinned: true });
  assertSamePlacement(candidates, 'edge cells');
  // A point one column to the right and a power of two rows up from another keeps its own label:
  // a packing of column and row that left too few bits for the row would give both one key.
  for (const power of [8, 16, 20, 24]) {
    const apart = chooseLabels([
      { slot: 1, x: 10, y: 3, weight: 1, width: 60 },
      { slot: 2, x: 10 + CELL_WIDTH, y: 3 - 2 ** power * CELL_HEIGHT, weight: 1, width: 60 },
    ]);
    assert.deepEqual(apart.map((label) => label.slot), [1, 2], `rows 2^${power} apart`);
  }
});

test('chips lying exactly on cell boundaries get the reference placement', () => {
  const candidates = [];
  let slot = 0;
  for (let column = -3; column <= 3; column += 1) {
    for (let row = -3; row <= 3; row += 1) {
      candidates.push({ slot: (slot += 1), x: column * CELL_WIDTH, y: row * CELL_HEIGHT, weight: (column * 7 + row * 3 + 50) % 4 });
      candidates.push({ slot: (slot += 1), x: column * CELL_WIDTH + CELL_WIDTH / 2, y: row * CELL_HEIGHT + 10, weight: 2, width: CELL_WIDTH });
    }
  }
  assertSamePlacement(candidates, 'boundary chips');
});
