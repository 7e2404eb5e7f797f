import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  countsTooltip, destinationForKey, graphDisplayName, scopeLabelText, sourceCountText,
} from '../../build/node/shell/workspace-model.js';

test('the graph name is the last path component, or the whole path when that is empty', () => {
  const cases = [
    { name: 'windows path', input: 'C:\\data\\g.trn', expected: 'g.trn' },
    { name: 'posix path', input: '/srv/graphs/demo.trn', expected: 'demo.trn' },
    { name: 'bare name', input: 'demo.trn', expected: 'demo.trn' },
    { name: 'trailing separator', input: '/srv/graphs/', expected: '/srv/graphs/' },
    { name: 'trailing backslash', input: 'C:\\data\\', expected: 'C:\\data\\' },
  ];
  for (const { name, input, expected } of cases) assert.equal(graphDisplayName(input), expected, name);
});

test('tab-list keys wrap among the three destinations', () => {
  const cases = [
    { from: 'explore', key: 'ArrowLeft', expected: 'query' },
    { from: 'query', key: 'ArrowRight', expected: 'explore' },
    { from: 'explore', key: 'ArrowRight', expected: 'data' },
    { from: 'data', key: 'ArrowLeft', expected: 'explore' },
    { from: 'data', key: 'Home', expected: 'explore' },
    { from: 'data', key: 'End', expected: 'query' },
    { from: 'data', key: 'Enter', expected: null },
  ];
  for (const { from, key, expected } of cases) assert.equal(destinationForKey(from, key), expected, `${from} ${key}`);
});

test('the scope label follows the destination, then the graph scope', () => {
  assert.equal(scopeLabelText('query', 'schema', 'Data · visible records'), 'Query · source scope');
  assert.equal(scopeLabelText('data', 'instances', 'Data · 3 rows'), 'Data · 3 rows');
  assert.equal(scopeLabelText('explore', 'schema', 'x'), 'Schema · types and relationships');
  assert.equal(scopeLabelText('explore', 'instances', 'x'), 'Instances · loaded exploration');
});

test('the source count groups digits the US English way', () => {
  assert.equal(sourceCountText({ graph: 'g', stats: { node_count: 1234567, edge_count: 12 } }), 'Source 1,234,567 nodes · 12 relations');
});

test('the counts tooltip mentions hidden selected instances only when there are some', () => {
  const counts = { loaded: 4, visible: 3, selected: 2, hiddenSelected: 0, types: 7, hasSelection: true, canFocus: true };
  assert.equal(countsTooltip(counts), 'Instance counts; 7 schema types are counted separately');
  assert.equal(countsTooltip({ ...counts, hiddenSelected: 2 }), 'Instance counts; 7 schema types are counted separately; 2 selected instances are hidden');
});

test('a zoom step multiplies the current zoom at once, without waking the layout', async () => {
  const { zoomCamera, ZOOM_STEP } = await import('../../build/node/shell/workspace-model.js');
  const calls = [];
  const camera = { getZoomLevel: () => 2, zoom: (...args) => calls.push(args) };
  zoomCamera(camera, ZOOM_STEP);
  zoomCamera(camera, 1 / ZOOM_STEP);
  assert.deepEqual(calls, [[2.5, 0, false], [1.6, 0, false]]);
});
