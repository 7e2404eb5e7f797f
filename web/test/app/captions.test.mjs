import assert from 'node:assert/strict';
import { test } from 'node:test';

import { captionScalar } from '../../build/node/app/captions.js';

test('a caption is the scalar of a value cell', () => {
  const cases = [
    { name: 'string', cell: { state: 'value', value: { type: 'string', value: 'Ada' } }, expected: 'Ada' },
    { name: 'safe int', cell: { state: 'value', value: { type: 'int64', value: '42' } }, expected: 42 },
    { name: 'big int', cell: { state: 'value', value: { type: 'int64', value: '9007199254740993' } }, expected: '9007199254740993' },
    { name: 'null type', cell: { state: 'value', value: { type: 'null' } }, expected: undefined },
    { name: 'missing', cell: { state: 'missing' }, expected: undefined },
    { name: 'no cell', cell: undefined, expected: undefined },
  ];
  for (const { name, cell, expected } of cases) assert.equal(captionScalar(cell), expected, name);
});
