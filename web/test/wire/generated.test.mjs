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
