import assert from 'node:assert/strict';
import { test } from 'node:test';

import { CAPTION_PAGE, CaptionReader } from '../../build/node/app/captions.js';

const stamp = { generation: 'g1', revision: '7' };
const handle = (id) => ({ generation: 'g1', node_id: id });
const text = (value) => ({ state: 'value', value: { type: 'string', value } });

// A page of `count` Person instances at slots 10, 11, ...; the socket is a list of sent requests
// that the test answers by hand.
function page(count, { connected = true } = {}) {
  const labels = new Map();
  for (let i = 0; i < count; i += 1) labels.set(10 + i, { handle: handle(i), nodeType: 'Person' });
  labels.set(5, { handle: handle(900), nodeType: 'Company' });
  const sent = [];
  const failures = [];
  let redraws = 0;
  let held = stamp;
  const host = {
    view: { labels, slotForHandle: (h) => (h.node_id === 900 ? 5 : h.node_id < count ? 10 + h.node_id : undefined) },
    gate: { snapshot: null, stamp: () => held, matches: (s) => s.generation === held.generation && s.revision === held.revision },
    send: (request) => {
      sent.push({ id: `b-${sent.length + 1}`, request });
      return `b-${sent.length}`;
    },
    connected: () => connected,
    redraw: async () => {
      redraws += 1;
    },
    fail: (message) => failures.push(message),
  };
  const reader = new CaptionReader(host);
  return {
    reader,
    sent,
    failures,
    redraws: () => redraws,
    moveRevision: (revision) => {
      held = { ...stamp, revision };
    },
  };
}

const table = (request, cells, nextOffset = null, tableStamp = stamp) => ({
  stamp: tableStamp,
  subset_revision: '0',
  generation: 'g1',
  columns: [{ field: { kind: 'property', name: 'name' }, name: 'name', types: ['string'] }],
  rows: request.handles.slice(request.offset).map((h, i) => ({ handle: h, slot: null, visible: true, cells: [cells(h.node_id, i)] })),
  bound: { returned: request.handles.length, total: request.handles.length, truncated: false },
  next_offset: nextOffset,
  missing_semantics: '',
});

// Lets the reader's queued promises run.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test('a type\'s values are read with records requests and kept for the slots as text', async () => {
  const { reader, sent, failures, redraws } = page(3);
  const done = reader.requestValues('name', 'Person');
  await settle();
  assert.equal(sent.length, 1);
  const { id, request } = sent[0];
  assert.deepEqual(request, { type: 'records', handles: [handle(0), handle(1), handle(2)], fields: ['name'], offset: 0, limit: CAPTION_PAGE });
  const cells = (node) => (node === 1 ? { state: 'value', value: { type: 'int64', value: '4' } } : node === 2 ? { state: 'missing' } : text('Ada'));
  assert.equal(reader.receive(table(request, cells), 'someone-else'), false, 'another id is not this reader\'s page');
  assert.equal(reader.receive(table(request, cells), id), true);
  await done;
  assert.equal(reader.caption(10), 'Ada');
  assert.equal(reader.caption(11), undefined, 'a number leaves the title');
  assert.equal(reader.caption(12), undefined, 'a missing cell leaves the title');
  assert.equal(redraws(), 1);
  assert.deepEqual(failures, []);
});

test('handles go in groups of 500, one page in flight at a time, and a cut page is continued', async () => {
  const { reader, sent } = page(CAPTION_PAGE + 100);
  const done = reader.requestValues('name', 'Person');
  await settle();
  assert.equal(sent.length, 1);
  const first = sent[0];
  assert.equal(first.request.handles.length, CAPTION_PAGE);
  reader.receive(table(first.request, (node) => text(`n${node}`), 200), first.id);
  await settle();
  assert.equal(sent.length, 2);
  assert.deepEqual({ ...sent[1].request, handles: sent[1].request.handles.length }, { ...first.request, offset: 200, handles: CAPTION_PAGE });
  reader.receive(table(sent[1].request, (node) => text(`n${node}`)), sent[1].id);
  await settle();
  assert.equal(sent.length, 3);
  assert.equal(sent[2].request.handles.length, 100);
  assert.equal(sent[2].request.handles[0].node_id, CAPTION_PAGE);
  reader.receive(table(sent[2].request, (node) => text(`n${node}`)), sent[2].id);
  await done;
  assert.equal(reader.caption(10), 'n0');
  assert.equal(reader.caption(10 + CAPTION_PAGE + 99), `n${CAPTION_PAGE + 99}`);
});

test('a page of another revision, a newer read, a refusal and a closed socket each end a read', async () => {
  const cases = [
    {
      name: 'another revision',
      act: (state, { id, request }) => state.reader.receive(table(request, () => text('Ada'), null, { ...stamp, revision: '6' }), id),
      failures: [],
    },
    {
      name: 'revision moved',
      act: (state, { id, request }) => {
        state.moveRevision('8');
        state.reader.receive(table(request, () => text('Ada')), id);
      },
      failures: [],
    },
    { name: 'refused', act: (state, { id }) => state.reader.refused(id, 'records allow at most 5000 handles and 32 fields'), failures: ['records allow at most 5000 handles and 32 fields'] },
    { name: 'socket closed', act: (state) => state.reader.abandon(), failures: [] },
    {
      name: 'cancelled by a newer read',
      act: (state, { id, request }) => {
        state.reader.revisionMoved();
        state.reader.receive(table(request, () => text('Ada')), id);
      },
      failures: [],
    },
  ];
  for (const { name, act, failures } of cases) {
    const state = page(2);
    state.reader.adopt('Person', { caption_candidate: 'name' });
    await settle();
    assert.equal(state.sent.length, 1, name);
    act(state, state.sent[0]);
    await settle();
    assert.equal(state.reader.caption(10), undefined, name);
    assert.equal(state.redraws(), 0, name);
    assert.deepEqual(state.failures, failures, name);
    // The line is free again: the next read is sent.
    state.reader.refetch();
    await settle();
    assert.equal(state.sent.length, 2, name);
  }
});

test('a closed socket sends nothing, and a type keeps the property it was given first', async () => {
  const { reader, sent } = page(2, { connected: false });
  reader.adopt('Person', { caption_candidate: 'name' });
  reader.adopt('Person', { caption_candidate: 'other' });
  await settle();
  assert.equal(reader.propertyOf('Person'), 'name');
  assert.equal(reader.propertyOf('Company'), null);
  assert.deepEqual(sent, []);
});

test('a view that drops its caption property gives every type on screen its titles back', async () => {
  const { reader, sent } = page(2, { connected: false });
  const snapshot = (caption_by, topology_revision = '1') => ({ caption_by, topology_revision });
  reader.adopt('Person', { caption_candidate: 'name' });
  reader.applySnapshot(snapshot('nickname'), snapshot(null), false, () => ['Person', 'Company']);
  assert.equal(reader.propertyOf('Person'), 'nickname');
  assert.equal(reader.propertyOf('Company'), 'nickname');
  // Back to titles: the choice sticks through later updates and statistics arriving again.
  reader.applySnapshot(snapshot(null), snapshot('nickname'), false, () => ['Person', 'Company']);
  reader.applySnapshot(snapshot(null), snapshot(null), true, () => ['Person', 'Company']);
  reader.adopt('Person', { caption_candidate: 'name' });
  reader.refetch();
  await settle();
  assert.equal(reader.propertyOf('Person'), null);
  assert.equal(reader.propertyOf('Company'), null);
  assert.deepEqual(sent, []);
});
