import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KeptParameters } from '../../build/node/shell/panels/query-params.js';

const generated = 'MATCH (n0:Person)\nWHERE toLower(toString(n0.name)) CONTAINS $p0\nRETURN n0';

test('a generated query keeps its values while the box holds its text unchanged', () => {
  // [step, text, values loaded with it or expected to go out with Run]
  const cases = [
    { load: [generated, { p0: 'ada' }], runs: [[generated, { p0: 'ada' }], [generated, { p0: 'ada' }]] },
    { load: [generated, { p0: 'ada' }], runs: [[`${generated} LIMIT 1`, {}], [generated, {}]] },
    { load: [generated, {}], runs: [[generated, {}]] },
    { load: [generated, null], runs: [[generated, {}]] },
  ];
  for (const { load, runs } of cases) {
    const kept = new KeptParameters();
    kept.load(...load);
    for (const [text, values] of runs) assert.deepEqual(kept.take(text), values, `${JSON.stringify(load)} then ${text}`);
  }
});

test('another text put in the box forgets the values', () => {
  const kept = new KeptParameters();
  kept.load(generated, { p0: 'ada' });
  assert.equal(kept.holds(generated), true);
  kept.load('RETURN 1');
  assert.equal(kept.holds(generated), false);
  assert.deepEqual(kept.take(generated), {});
  kept.load(generated, { p0: 'ada', p1: 3 });
  const taken = kept.take(generated);
  taken.p0 = 'changed';
  assert.deepEqual(kept.take(generated), { p0: 'ada', p1: 3 }, 'a run cannot change the kept values');
});
