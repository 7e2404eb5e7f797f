import assert from 'node:assert/strict';
import { test } from 'node:test';

import { selectionKey } from '../../build/node/views/keys.js';
import {
  catalogRowText, errorText, geometryNote, historyEntryText, historyHeadline, markerState, refusalText, saveMessage, storageNote,
} from '../../build/node/views/texts.js';

const node = (generation, nodeId) => ({ kind: 'node', handle: { generation, node_id: nodeId } });
const type = (name) => ({ kind: 'type', name });

const catalog = (fields) => ({
  views: [],
  save_storage: 'session',
  eligibility: { storage: 'session', reason: 'The source graph was opened from bytes.', verification_required: false },
  limits: { durable: { max_views: 20, max_bytes: 41943040 }, session: { max_views: 20, max_bytes: 41943040 }, max_view_bytes: 4194304 },
  ...fields,
});

test('the storage note names where saves go and the limits in whole MiB', () => {
  const cases = [
    {
      name: 'session with a reason',
      input: catalog({}),
      expected: 'Session only — saved views are lost when this server closes. The source graph was opened from bytes. Limit: 20 views / 40 MiB; 4 MiB per view.',
    },
    {
      name: 'session without a reason',
      input: catalog({ eligibility: { storage: 'session', reason: null, verification_required: false } }),
      expected: 'Session only — saved views are lost when this server closes.  Limit: 20 views / 40 MiB; 4 MiB per view.',
    },
    {
      name: 'durable, its own limits, rounded',
      input: catalog({
        save_storage: 'durable',
        limits: { durable: { max_views: 64, max_bytes: 1572864 * 3 }, session: { max_views: 20, max_bytes: 41943040 }, max_view_bytes: 1572864 },
      }),
      expected: 'Durable candidate — source identity is checked on save; the result may be session only. Limit: 64 views / 5 MiB; 2 MiB per view.',
    },
  ];
  for (const { name, input, expected } of cases) assert.equal(storageNote(input), expected, name);
});

test('selections with the same references in any order or repeated have equal keys', () => {
  const a = [type('Person'), node('g1', 4), node('g1', 12)];
  const cases = [
    { name: 'reordered', other: [node('g1', 12), type('Person'), node('g1', 4)], equal: true },
    { name: 'duplicated', other: [type('Person'), node('g1', 4), node('g1', 4), node('g1', 12), type('Person')], equal: true },
    { name: 'another generation', other: [type('Person'), node('g2', 4), node('g1', 12)], equal: false },
    { name: 'a type for a node', other: [type('Person'), type('4'), node('g1', 12)], equal: false },
    { name: 'one fewer', other: [type('Person'), node('g1', 4)], equal: false },
  ];
  for (const { name, other, equal } of cases) assert.equal(selectionKey(a) === selectionKey(other), equal, name);
  assert.equal(selectionKey(a), '["node:g1:12","node:g1:4","type:Person"]');
  assert.equal(selectionKey([]), '[]');
});

test('the marker names the saved view, its storage and whether the view moved since', () => {
  const marker = (fields) => ({ storage: 'durable', name: 'Ann', content_revision: '4', dirty: false, selected: [node('g', 1), type('City')], ...fields });
  const cases = [
    { name: 'unsaved', marker: null, current: [], expected: { text: 'Unsaved exploration', title: null, dirty: false, storage: null } },
    { name: 'clean durable', marker: marker({}), current: [type('City'), node('g', 1)], expected: { text: 'Ann · saved', title: 'durable / Ann', dirty: false, storage: 'durable' } },
    { name: 'clean session', marker: marker({ storage: 'session' }), current: [node('g', 1), type('City')], expected: { text: 'Ann · session only', title: 'session / Ann', dirty: false, storage: 'session' } },
    { name: 'dirty by the server', marker: marker({ dirty: true }), current: [node('g', 1), type('City')], expected: { text: 'Ann · saved · unsaved changes', title: 'durable / Ann', dirty: true, storage: 'durable' } },
    { name: 'dirty by the selection', marker: marker({}), current: [node('g', 1)], expected: { text: 'Ann · saved · unsaved changes', title: 'durable / Ann', dirty: true, storage: 'durable' } },
  ];
  for (const { name, marker: m, current, expected } of cases) assert.deepEqual(markerState(m, current), expected, name);
});

test('a save reads clean only when the marker holds, the view is clean and nothing moved here', () => {
  const result = (fields) => ({ saved: { name: 'Tour', storage: 'durable', saved_at: 1 }, marker_applied: true, dirty: false, ...fields });
  const moved = 'Saved “Tour” (durable), but the current view changed. Its saved copy is intact; current changes remain unsaved.';
  const cases = [
    { name: 'clean', input: result({}), local: false, expected: 'Saved “Tour” (durable).' },
    { name: 'session', input: result({ saved: { name: 'Tour', storage: 'session', saved_at: 1 } }), local: false, expected: 'Saved “Tour” (session only; lost when this server closes).' },
    { name: 'selection changed here', input: result({}), local: true, expected: moved },
    { name: 'view dirty', input: result({ dirty: true }), local: false, expected: moved },
    { name: 'marker not applied', input: result({ marker_applied: false }), local: false, expected: moved },
  ];
  for (const { name, input, local, expected } of cases) assert.equal(saveMessage(input, local), expected, name);
});

test('a refusal reads in the server own words, a conflict says the view changed', () => {
  const cases = [
    { name: 'conflict', status: 409, body: '{"error":"revision conflict: expected 3, found 4"}', expected: 'Shared view changed. Review the current state before retrying. revision conflict: expected 3, found 4' },
    { name: 'message key', status: 400, body: '{"message":"bad name"}', expected: 'Request refused (400): bad name' },
    { name: 'error wins over message', status: 400, body: '{"error":"e","message":"m"}', expected: 'Request refused (400): e' },
    { name: 'not JSON', status: 502, body: 'Bad Gateway', expected: 'Request refused (502): Bad Gateway' },
    { name: 'JSON without either key', status: 500, body: '{"x":1}', expected: 'Request refused (500): {"x":1}' },
  ];
  for (const { name, status, body, expected } of cases) assert.equal(refusalText(status, body), expected, name);
  assert.equal(errorText(new Error(refusalText(409, '{"error":"x"}'))), 'Error: Shared view changed. Review the current state before retrying. x');
  assert.equal(errorText('plain'), 'Error: plain');
});

test('history entries show the action, the revisions and what the change returned', () => {
  const action = (fields) => ({ kind: 'layout', label: 'radial', node_type: null, relationship: null, direction: null, query: null, query_truncated: false, nodes: null, relations: null, ...fields });
  const entry = (fields) => ({ id: 'c1', before: { generation: 'g', revision: '4' }, after: { generation: 'g', revision: '5' }, action: action(fields) });
  const cases = [
    { name: 'kind and label only', input: entry({}), expected: { action: 'layout · radial', detail: ' · revision 4 → 5' } },
    {
      name: 'expansion, cut',
      input: entry({ kind: 'expand', label: null, node_type: 'Person', relationship: 'KNOWS', direction: 'out', nodes: { returned: 12, total: 40, truncated: true }, relations: { returned: 30, total: 31, truncated: true } }),
      expected: { action: 'expand · Person · KNOWS · out', detail: ' · revision 4 → 5 · 12 nodes returned / at least 40 found · 30 relationships returned / up to 31 found' },
    },
    {
      name: 'whole answer',
      input: entry({ kind: 'browse-type', label: null, node_type: 'City', nodes: { returned: 3, total: 3, truncated: false } }),
      expected: { action: 'browse-type · City', detail: ' · revision 4 → 5 · 3 nodes returned' },
    },
  ];
  for (const { name, input, expected } of cases) assert.deepEqual(historyEntryText(input), expected, name);
  assert.equal(historyHeadline(2, '21'), '2 retained checkpoints · 21 evicted. Up to 20 checkpoints / 16 MiB are retained in this session.');
});

test('the geometry note and catalog rows', () => {
  assert.equal(geometryNote('simulation'), 'Live layout: restoration recomputes geometry. The current camera position is not saved.');
  assert.equal(geometryNote('radial'), 'Static layout: server positions are saved. Framing uses the restore option below; the current camera position is not saved.');
  assert.equal(catalogRowText({ name: 'A', storage: 'session', saved_at: 0 }), 'A · session only');
  assert.equal(catalogRowText({ name: 'B', storage: 'durable', saved_at: 0 }), 'B · durable');
});
