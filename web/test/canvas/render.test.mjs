import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  axesFor, baseConfig, circleCorners, DETERMINISTIC_AXES, FORCE_AXES, FORCE_CONFIG, layoutModeFromSearch, mergePositions, STATIC_AXES, Surface,
  SEED_HALF_SPAN, SPACE_SIZE, spaceScaleFor, toRendererSpace, zoomFor,
} from '../../build/node/canvas/render.js';
import { InteractionState } from '../../build/node/canvas/interaction.js';

test('determinism is opted into with deterministic=1 only', () => {
  const cases = [['?deterministic=1', 'deterministic'], ['?deterministic=true', 'force'], ['?deterministic=0', 'force'], ['', 'force'], ['?a=1&deterministic=1', 'deterministic']];
  for (const [search, mode] of cases) assert.equal(layoutModeFromSearch(search), mode, search);
});

test('the three presets, each copied out', () => {
  assert.deepEqual(axesFor('force'), { mode: 'force', simulation: true, drag: true, seedAuthority: 'gpu' });
  assert.deepEqual(axesFor('deterministic'), { mode: 'deterministic', simulation: false, drag: false, seedAuthority: 'server' });
  assert.deepEqual(axesFor('static'), { mode: 'static', simulation: false, drag: false, seedAuthority: 'server' });
  assert.deepEqual(axesFor('other'), FORCE_AXES);
  assert.notEqual(axesFor('static'), STATIC_AXES);
  assert.notEqual(DETERMINISTIC_AXES, STATIC_AXES);
});

test('the zoom comes from the data: 620 px over twice the largest finite coordinate', () => {
  const cases = [
    { name: 'no points', positions: [], zoom: 1 },
    { name: 'all at the origin', positions: [0, 0, 0, 0], zoom: 1 },
    { name: 'extent 310', positions: [310, -20, 5, -310], zoom: 1 },
    { name: 'one point at (100, 50)', positions: [100, 50], zoom: 3.1 },
    { name: 'NaN pairs are skipped', positions: [100, 50, NaN, NaN, Infinity, 0], zoom: 3.1 },
  ];
  for (const { name, positions, zoom } of cases) assert.ok(Math.abs(zoomFor(new Float32Array(positions)) - zoom) < 1e-9, name);
});

test('a fit is given the corners of each drawn circle, absent slots left out', () => {
  const positions = [10, 20, NaN, NaN, -5, 0, 7, Infinity];
  const radius = (slot) => [3, 9, 0.5, 4][slot];
  assert.deepEqual(circleCorners(positions, [0, 1, 2, 3], radius), [7, 17, 13, 23, -5.5, -0.5, -4.5, 0.5]);
  assert.deepEqual(circleCorners(positions, [2], () => -1), [-5, 0, -5, 0], 'a negative radius counts as none');
  assert.deepEqual(circleCorners(positions, [], radius), []);
  assert.deepEqual(circleCorners(positions, [9], radius), [], 'a slot past the array');
});

test('server space becomes renderer space in a new array', () => {
  const server = new Float32Array([-30, 130, NaN, NaN]);
  const out = toRendererSpace(server);
  assert.deepEqual([...out.subarray(0, 2)], [2018, 1918]);
  assert.ok(Number.isNaN(out[2]) && Number.isNaN(out[3]));
  assert.deepEqual([...server.subarray(0, 2)], [-30, 130], 'the slot view keeps the server answer');
});

// The server's spiral places slot n about 70 × sqrt(n) units from the origin, 140 units a cell.
function spiral(count) {
  const out = [];
  let x = 0;
  let y = 0;
  let direction = 0;
  let run = 1;
  let taken = 0;
  let turns = 0;
  out.push(0, 0);
  while (out.length / 2 < count) {
    const [dx, dy] = [[1, 0], [0, 1], [-1, 0], [0, -1]][direction];
    x += dx;
    y += dy;
    out.push(140 * x, 140 * y);
    taken += 1;
    if (taken === run) {
      taken = 0;
      direction = (direction + 1) % 4;
      turns += 1;
      if (turns % 2 === 0) run += 1;
    }
  }
  return new Float32Array(out);
}

test('a view of any extent lands inside the renderer space, scaled only when it would not fit', () => {
  const cases = [
    { name: '5 slots', count: 5, scale: 1 },
    { name: '600 slots', count: 600, scale: 1 },
    { name: '1,000 slots', count: 1000 },
    { name: '5,000 slots', count: 5000 },
    { name: '20,000 slots', count: 20000 },
  ];
  for (const { name, count, scale } of cases) {
    const server = spiral(count);
    const out = toRendererSpace(server);
    const used = spaceScaleFor(server);
    if (scale !== undefined) assert.equal(used, scale, name);
    else assert.ok(used < 1, name);
    for (let i = 0; i < out.length; i += 1) {
      assert.ok(out[i] > 0 && out[i] < SPACE_SIZE, `${name}: coordinate ${i} at ${out[i]}`);
      assert.ok(Math.abs(out[i] - SPACE_SIZE / 2) <= SEED_HALF_SPAN + 1e-3, `${name}: coordinate ${i} within the seed span`);
    }
    // The same zoom frames the payload as the renderer holds it: 620 px over its extent.
    let extent = 0;
    for (let i = 0; i < out.length; i += 1) extent = Math.max(extent, Math.abs(out[i] - SPACE_SIZE / 2));
    assert.ok(Math.abs(zoomFor(server) - 620 / (2 * extent)) < 1e-6, `${name}: zoom`);
  }
  const tombstoned = new Float32Array([NaN, NaN, 5000, -5000]);
  const out = toRendererSpace(tombstoned);
  assert.ok(Number.isNaN(out[0]) && Number.isNaN(out[1]), 'NaN stays NaN');
  assert.deepEqual([...out.subarray(2)], [SPACE_SIZE / 2 + SEED_HALF_SPAN, SPACE_SIZE / 2 + SEED_HALF_SPAN]);
});

test('resolving positions by authority', () => {
  const seeded = () => new Float32Array([1, 1, 2, 2, NaN, NaN, 4, 4, 5, 5]);
  const live = [10, 10, 20, NaN, 30, 30, 40, 40];
  assert.deepEqual([...mergePositions(seeded(), live, 'server')].slice(0, 4), [1, 1, 2, 2]);
  const merged = [...mergePositions(seeded(), live, 'gpu')];
  assert.deepEqual(merged.slice(0, 2), [10, 10], 'a slot the GPU holds keeps its GPU position');
  assert.deepEqual(merged.slice(2, 4), [2, 2], 'a GPU position that is not finite takes the server seed');
  assert.ok(Number.isNaN(merged[4]) && Number.isNaN(merged[5]), 'a server tombstone wins over a GPU position');
  assert.deepEqual(merged.slice(6, 8), [40, 40]);
  assert.deepEqual(merged.slice(8, 10), [5, 5], 'a slot past the GPU array takes the server seed');
  assert.deepEqual([...mergePositions(seeded(), null, 'gpu')].slice(0, 2), [1, 1]);
});

test('the construction configuration carries the force settings only with the simulation', () => {
  const force = baseConfig(FORCE_AXES, 2);
  assert.equal(force.simulationDecay, 300);
  assert.equal(force.initialZoomLevel, 2);
  assert.equal(force.rescalePositions, false);
  assert.equal(force.pointSamplingDistance, 24);
  const fixed = baseConfig(STATIC_AXES, 1);
  assert.equal(fixed.simulationDecay, undefined);
  assert.equal(fixed.enableDrag, false);
});

function recordingGraph() {
  const calls = [];
  const graph = new Proxy(
    {},
    {
      get: (_, name) => (...args) => {
        calls.push([name, ...args]);
        if (name === 'getPointPositions') return [];
        return undefined;
      },
    },
  );
  return { graph, calls };
}

test('force to static switches simulation and drag off before the upload; back to force rebuilds', () => {
  const { graph, calls } = recordingGraph();
  const surface = new Surface(graph, axesFor('force'));
  surface.setAxes(axesFor('static'));
  surface.upload({ positions: new Float32Array([1, 2]), links: new Float32Array(0) }, { colors: new Float32Array(4), sizes: new Float32Array(1), linkWidths: new Float32Array(0) });
  assert.deepEqual(calls[0], ['setConfigPartial', { enableSimulation: false, enableDrag: false }]);
  assert.deepEqual(calls.slice(1).map(([name]) => name), ['getPointPositions', 'setPointPositions', 'setLinks', 'setPointSizes', 'setPointColors', 'setLinkWidths']);
  assert.equal(calls[2][2], true, 'positions are set without rescaling');
  calls.length = 0;
  surface.reheat();
  assert.deepEqual(calls, [], 'reheat with the simulation off does nothing');
  surface.setAxes(axesFor('force'));
  assert.deepEqual(calls[0], ['setConfigPartial', { enableSimulation: true, enableDrag: true, ...FORCE_CONFIG }]);
  surface.setAxes(axesFor('force'));
  assert.deepEqual(calls[1], ['setConfigPartial', { enableDrag: true }]);
  surface.reheat(0.5);
  assert.deepEqual(calls[2], ['start', 0.5]);
});

test('interaction channels: emphasis from hover, never an empty list, hidden slots removed', () => {
  const renderer = {
    getNeighboringPointIndices: (slot) => (slot === 1 ? [0, 2] : []),
    getConnectedLinkIndices: (slot) => (slot === 1 ? [0, 1] : []),
  };
  const state = new InteractionState();
  assert.deepEqual(state.toConfig(), { focusedPointIndex: undefined, highlightedPointIndices: undefined, highlightedLinkIndices: undefined, outlinedPointIndices: undefined });
  assert.equal(state.hover(renderer, 1), true);
  assert.equal(state.hover(renderer, 1), false, 'the same slot changes nothing');
  assert.deepEqual(state.toConfig().highlightedPointIndices, [1, 0, 2]);
  assert.deepEqual(state.toConfig().highlightedLinkIndices, [0, 1]);
  assert.equal(state.toConfig().focusedPointIndex, 1);
  state.setSelected([2, 5]);
  state.setHidden(new Set([0, 1, 2]));
  assert.deepEqual(state.toConfig(), { focusedPointIndex: undefined, highlightedPointIndices: undefined, highlightedLinkIndices: undefined, outlinedPointIndices: [5] }, 'the filter hides every emphasised slot');
  assert.deepEqual(state.allSelectedSlots, [2, 5]);
  state.setHidden(new Set());
  assert.deepEqual(state.selectedSlots, [2, 5], 'clearing the filter gives the selection back');
  assert.equal(state.hover(renderer, null), true);
  assert.equal(state.toConfig().highlightedPointIndices, undefined);
  const sent = [];
  state.apply({ setConfigPartial: (config) => sent.push(config) });
  assert.equal(sent.length, 1);
});
