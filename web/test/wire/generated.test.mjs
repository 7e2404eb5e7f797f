import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { defaultRepoRoot, driftedFiles, generateProtocolSources } from '../../scripts/generate-protocol.mjs';
import * as constants from '../../build/node/generated/protocol-constants.js';

const read = (relative) => readFileSync(join(defaultRepoRoot, relative), 'utf8');

test('the generated protocol files match the C++ definitions', () => {
  assert.deepEqual(driftedFiles(generateProtocolSources()), []);
});

test('the client speaks protocol version 10 with its header, flag and nineteen message types', () => {
  assert.equal(constants.PROTOCOL_VERSION, 10);
  assert.equal(constants.HEADER_BYTES, 24);
  assert.equal(constants.FLAG_TERMINAL, 1);
  assert.equal(Object.keys(constants.MessageType).length, 19);
  assert.equal(constants.MessageType.SHARED_UPDATE, 18);
  assert.equal(constants.MessageType.FIELD_DETAIL, 19);
});

test('a change on the C++ side shows up as drift', () => {
  const altered = (relative) => {
    const text = read(relative);
    return relative.endsWith('message_type.h')
      ? text.replace('FieldDetail = 19,', 'FieldDetail = 19,\n  Heartbeat = 20,').replace('kProtocolVersion = 10', 'kProtocolVersion = 11')
      : text;
  };
  const files = generateProtocolSources(altered);
  assert.deepEqual(driftedFiles(files), ['src/generated/protocol-constants.ts']);
  assert.match(files['src/generated/protocol-constants.ts'], /HEARTBEAT: 20,/);
  assert.match(files['src/generated/protocol-constants.ts'], /PROTOCOL_VERSION = 11;/);
});

test('a definition the generator cannot read fails it', () => {
  const cases = [
    { name: 'entry without a number', file: 'message_type.h', from: 'FieldDetail = 19,', to: 'FieldDetail,', message: /cannot read the MessageType entry "FieldDetail"/ },
    { name: 'missing constant', file: 'message_type.h', from: 'kHeaderBytes', to: 'kHeaderSize', message: /defines no integer constant kHeaderBytes/ },
    { name: 'name count', file: 'meta_graph.cpp', from: '"top-types", ', to: '', message: /declares 4 names but lists 3/ },
  ];
  for (const { name, file, from, to, message } of cases) {
    const altered = (relative) => (relative.endsWith(file) ? read(relative).replace(from, to) : read(relative));
    assert.throws(() => generateProtocolSources(altered), message, name);
  }
});

test('the request kinds come from the core kind table: 22 in order, 15 changing the view, a reply each', async () => {
  const kinds = await import('../../build/node/generated/request-kinds.js');
  assert.equal(kinds.REQUEST_KINDS.length, 22);
  assert.equal(kinds.REQUEST_KINDS[0], 'calculate');
  assert.equal(kinds.REQUEST_KINDS[12], 'records');
  assert.equal(kinds.REQUEST_KINDS[21], 'layout');
  assert.equal(kinds.VIEW_CHANGING_KINDS.size, 15);
  assert.ok(kinds.VIEW_CHANGING_KINDS.has('style'));
  for (const read of ['field-detail', 'cypher', 'records', 'preview', 'node-detail', 'search', 'property-stats']) {
    assert.equal(kinds.VIEW_CHANGING_KINDS.has(read), false, read);
  }
  assert.equal(kinds.REPLY_OF_KIND.records, constants.MessageType.RECORDS);
  assert.equal(kinds.REPLY_OF_KIND.cypher, constants.MessageType.QUERY_TABLE);
  assert.equal(kinds.REPLY_OF_KIND.expand, constants.MessageType.SHARED_UPDATE);
});

test('a changed kind table shows up as drift in the request kinds alone', () => {
  const altered = (relative) =>
    relative.endsWith('request_kinds.h')
      ? read(relative).replace('{RequestKind::Style, "style", true,', '{RequestKind::Style,   "style",false,')
      : read(relative);
  const files = generateProtocolSources(altered);
  assert.deepEqual(driftedFiles(files), ['src/generated/request-kinds.ts']);
  assert.doesNotMatch(files['src/generated/request-kinds.ts'].split('VIEW_CHANGING_KINDS')[1].split(']);')[0], /"style"/);
});

test('a kind table the generator cannot read whole fails it', () => {
  const row = '    {RequestKind::Layout, "layout", true, MessageType::SharedUpdate},\n';
  const cases = [
    { name: 'no table', from: 'kRequestKinds =', to: 'kKinds =', message: /defines no kind table kRequestKinds/ },
    { name: 'a row short', from: row, to: '', message: /lists 21 kinds, not 22/ },
    { name: 'a row more', from: row, to: row + row.replace(/Layout/g, 'Relayout').replace('layout', 'relayout'), message: /lists 23 kinds, not 22/ },
    { name: 'a row of another form', from: '"layout", true,', to: '"layout", 1,', message: /holds a row that is not/ },
    { name: 'an unknown reply', from: 'true, MessageType::SharedUpdate},\n}};', to: 'true, MessageType::Update},\n}};', message: /answers with MessageType::Update/ },
  ];
  for (const { name, from, to, message } of cases) {
    const altered = (relative) => (relative.endsWith('request_kinds.h') ? read(relative).replace(from, to) : read(relative));
    assert.notEqual(altered('visual-core/protocol/request_kinds.h'), read('visual-core/protocol/request_kinds.h'), name);
    assert.throws(() => generateProtocolSources(altered), message, name);
  }
});
