import assert from 'node:assert/strict';
import { test } from 'node:test';

import { MessageType } from '../../build/node/generated/protocol-constants.js';
import { assertLittleEndian, decodeFrame } from '../../build/node/wire/frames.js';
import { fnv1a, ResponseAssembler } from '../../build/node/wire/protocol.js';
import { f32Bytes, frame } from '../frames.mjs';

test('decodeFrame refuses malformed frames with their texts', () => {
  const cases = [
    { name: 'shorter than the header', buffer: new ArrayBuffer(23), expected: 'frame is 23 bytes, shorter than the 24-byte header' },
    { name: 'empty', buffer: new ArrayBuffer(0), expected: 'frame is 0 bytes, shorter than the 24-byte header' },
    {
      name: 'other version, whatever the other words hold',
      buffer: frame(0xffffffff, { version: 9, declared: 0xffffffff }),
      expected: 'protocol version mismatch: this client speaks v10, the server sent v9',
    },
    {
      name: 'payload longer than the frame',
      buffer: frame(MessageType.POINTS, { payload: new Uint8Array(10), declared: 100 }),
      expected: 'frame declares a 100-byte payload but carries 12',
    },
  ];
  for (const { name, buffer, expected } of cases) {
    assert.throws(() => decodeFrame(buffer), (error) => {
      assert.equal(error.name, 'ProtocolError', name);
      assert.equal(error.message, expected, name);
      return true;
    }, name);
  }
});

test('decodeFrame reports the carried bytes of a 34-byte frame declaring 100', () => {
  const buffer = new ArrayBuffer(34);
  const view = new DataView(buffer);
  [10, MessageType.POINTS, 0, 0, 100, 0].forEach((word, i) => view.setUint32(i * 4, word, true));
  assert.throws(() => decodeFrame(buffer), { message: 'frame declares a 100-byte payload but carries 10' });
});

test('decodeFrame reads the header words and views the payload in place', () => {
  const buffer = frame(MessageType.LINKS, { seq: 3, terminal: true, offset: 16, payload: f32Bytes([1, 2]) });
  const decoded = decodeFrame(buffer);
  assert.deepEqual(
    { msgType: decoded.msgType, seq: decoded.seq, terminal: decoded.terminal, payloadLength: decoded.payloadLength, payloadOffset: decoded.payloadOffset },
    { msgType: 3, seq: 3, terminal: true, payloadLength: 8, payloadOffset: 16 },
  );
  assert.equal(decoded.payload.buffer, buffer);
  assert.equal(decoded.payload.byteOffset, 24);
  assert.equal(decoded.buffer, buffer);
});

test('an unknown message type fails the frame and keeps what the message gathered', () => {
  const assembler = new ResponseAssembler();
  assembler.push(decodeFrame(frame(MessageType.SESSION_INFO, { payload: '{"generation":"g"}' })));
  assert.throws(() => assembler.push(decodeFrame(frame(8, { seq: 1 }))), { message: 'unknown message type 8' });
  assert.equal(assembler.lastSeq, 1);
  const done = assembler.push(decodeFrame(frame(MessageType.POINTS, { seq: 2, terminal: true })));
  assert.equal(done.kind, 'session');
  assert.deepEqual(done.value, { generation: 'g' });
});

test('a message of only array frames ends without carrying anything, and leaves nothing behind', () => {
  const assembler = new ResponseAssembler();
  assembler.push(decodeFrame(frame(MessageType.POINTS, { payload: f32Bytes([5, 6]) })));
  assert.throws(
    () => assembler.push(decodeFrame(frame(MessageType.POINTS, { seq: 1, terminal: true, offset: 8, payload: f32Bytes([7, 8]) }))),
    { message: 'a response ended without carrying anything' },
  );
  const meta = JSON.stringify({ protocol_version: 10, nodes: [], edges: [] });
  assembler.push(decodeFrame(frame(MessageType.META_GRAPH_META, { payload: meta })));
  const done = assembler.push(decodeFrame(frame(MessageType.POINTS, { seq: 1, terminal: true })));
  assert.equal(done.kind, 'meta-graph');
  assert.deepEqual([...done.value.points], []);
});

function metaGraphMessage(chunks, order) {
  const frames = [frame(MessageType.META_GRAPH_META, { payload: '{"protocol_version":10,"request_id":null}' })];
  for (const index of order) {
    const { offset, values } = chunks[index];
    frames.push(frame(MessageType.POINTS, { offset, payload: f32Bytes(values) }));
  }
  frames.push(frame(MessageType.LINKS, { payload: f32Bytes([0, 1]) }));
  return frames.map((buffer, seq) => {
    const view = new DataView(buffer);
    view.setUint32(8, seq, true);
    if (seq === frames.length - 1) view.setUint32(12, 1, true);
    return buffer;
  });
}

test('array chunks are placed by their offset, never by arrival', () => {
  const chunks = [
    { offset: 0, values: [1, 2, 3, 4] },
    { offset: 16, values: [5, 6, 7, 8] },
    { offset: 32, values: [9, NaN] },
  ];
  const results = [];
  for (const order of [[0, 1, 2], [2, 1, 0], [1, 2, 0]]) {
    const assembler = new ResponseAssembler();
    let done = null;
    for (const buffer of metaGraphMessage(chunks, order)) done = assembler.push(decodeFrame(buffer)) ?? done;
    assert.equal(done.kind, 'meta-graph');
    assert.equal(done.request_id, undefined);
    results.push(Array.from(done.value.points));
    assert.deepEqual(Array.from(done.value.links), [0, 1]);
  }
  assert.deepEqual(results[0], [1, 2, 3, 4, 5, 6, 7, 8, 9, NaN]);
  assert.deepEqual(results[1], results[0]);
  assert.deepEqual(results[2], results[0]);
});

test('bytes that no chunk covered stay zero', () => {
  const assembler = new ResponseAssembler();
  assembler.push(decodeFrame(frame(MessageType.SHARED_UPDATE, { payload: '{"snapshot":{}}' })));
  const done = assembler.push(decodeFrame(frame(MessageType.POINTS, { seq: 1, terminal: true, offset: 8, payload: f32Bytes([3, 4]) })));
  assert.equal(done.kind, 'shared-update');
  assert.deepEqual(Array.from(done.value.points), [0, 0, 3, 4]);
  assert.deepEqual(Array.from(done.value.links), []);
});

test('an error among a shared update\'s frames makes the message an error with its conflict', () => {
  const conflict = {
    code: 'revision-conflict',
    expected: { generation: 'g', revision: '3' },
    actual: { generation: 'g', revision: '4' },
    message: 'shared view changed; refresh and apply the action against the current revision',
    request_id: 'browser-1',
  };
  const assembler = new ResponseAssembler();
  assembler.push(decodeFrame(frame(MessageType.SHARED_UPDATE, { payload: '{"request_id":"browser-1","snapshot":{}}' })));
  assembler.push(decodeFrame(frame(MessageType.POINTS, { seq: 1, payload: f32Bytes([1, 2]) })));
  assembler.push(decodeFrame(frame(MessageType.ERROR, { seq: 2, payload: JSON.stringify(conflict) })));
  const done = assembler.push(decodeFrame(frame(MessageType.LINKS, { seq: 3, terminal: true })));
  assert.equal(done.kind, 'error');
  assert.equal(done.value, conflict.message);
  assert.equal(done.request_id, 'browser-1');
  assert.equal(done.conflict.code, 'revision-conflict');
  assert.deepEqual(done.conflict.expected, conflict.expected);
  assert.deepEqual(done.conflict.actual, conflict.actual);
});

test('an ordinary error carries no conflict, and no request id when it had none', () => {
  const assembler = new ResponseAssembler();
  const done = assembler.push(decodeFrame(frame(MessageType.ERROR, { terminal: true, payload: '{"message":"boom","request_id":null}' })));
  assert.deepEqual(done, { kind: 'error', value: 'boom' });
});

test('each JSON kind completes as its own kind, with its request id', () => {
  const cases = [
    ['session', MessageType.SESSION_INFO],
    ['query-table', MessageType.QUERY_TABLE],
    ['records', MessageType.RECORDS],
    ['field-detail', MessageType.FIELD_DETAIL],
    ['preview', MessageType.EXPANSION_PREVIEW],
    ['node-detail', MessageType.NODE_DETAIL],
    ['search', MessageType.SEARCH_RESULT],
    ['property-stats', MessageType.PROPERTY_STATS],
  ];
  for (const [kind, type] of cases) {
    const assembler = new ResponseAssembler();
    const done = assembler.push(decodeFrame(frame(type, { terminal: true, payload: '{"request_id":"r-7","x":1}' })));
    assert.equal(done.kind, kind, kind);
    assert.equal(done.request_id, 'r-7', kind);
    assert.equal(done.value.x, 1, kind);
  }
});

test('a JSON parse failure is reported with the parser\'s own message', () => {
  const assembler = new ResponseAssembler();
  assert.throws(() => assembler.push(decodeFrame(frame(MessageType.SESSION_INFO, { terminal: true, payload: '{"a":' }))), SyntaxError);
});

test('fnv1a hashes the array bytes in memory order', () => {
  const cases = [
    { values: [], expected: '811c9dc5' },
    { values: [0.0], expected: '4b95f515' },
    { values: [1.0, -2.5], expected: '787d66f8' },
  ];
  for (const { values, expected } of cases) assert.equal(fnv1a(new Float32Array(values)), expected, JSON.stringify(values));
  const big = new Float32Array([9, 1.0, -2.5]);
  assert.equal(fnv1a(big.subarray(1)), '787d66f8');
});

test('this host is little-endian', () => {
  assert.doesNotThrow(() => assertLittleEndian());
});
