import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Text, EditorState } from '@codemirror/state';
import { CompletionContext } from '@codemirror/autocomplete';
import { labelForAlias, slotAt } from '../../build/node/editor/slots.js';
import { rangeFor, toLintDiagnostic } from '../../build/node/editor/diagnostics.js';
import { cypherCompletions } from '../../build/node/editor/completions.js';

test('the slot at the caret: label, relationship type, property or general', () => {
  const cases = [
    ['MATCH (p:', { kind: 'label', from: 9 }],
    ['MATCH (p:Pe', { kind: 'label', from: 9 }],
    ['MATCH (:Pe', { kind: 'label', from: 8 }],
    ['MATCH (a), (b : Pe', { kind: 'label', from: 16 }],
    ['MATCH (a)-[r:WOR', { kind: 'relationship', from: 13 }],
    ['MATCH (a)-[:', { kind: 'relationship', from: 12 }],
    ['RETURN p.', { kind: 'property', from: 9, alias: 'p' }],
    ['RETURN p.ti', { kind: 'property', from: 9, alias: 'p' }],
    ['RETURN 1.', { kind: 'general', from: 9 }],
    ['RETURN {a: b', { kind: 'general', from: 11 }],
    ['RETURN ', { kind: 'general', from: 7 }],
    ['RETU', { kind: 'general', from: 0 }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(slotAt(text, text.length), expected, text);
});

test('an alias resolves to its nearest earlier binding, else the first later one', () => {
  const text = 'MATCH (n:Person) WHERE n. MATCH (n:Company) RETURN n.';
  assert.equal(labelForAlias(text, 'n', text.length), 'Company');
  assert.equal(labelForAlias(text, 'n', text.indexOf('WHERE') + 8), 'Person');
  assert.equal(labelForAlias('RETURN m. MATCH ( m : City )', 'm', 9), 'City');
  assert.equal(labelForAlias('MATCH (n:Person) RETURN x.', 'x', 26), null);
});

test('a finding is placed on a word, a character, the last character or the whole text', () => {
  const doc = Text.of(['MATCH (n)', 'RETURN nn']);
  const cases = [
    [{ line: 3, col: 1 }, { from: 10, to: 16 }],
    [{ line: 2, col: 8 }, { from: 17, to: 19 }],
    [{ line: 1, col: 7 }, { from: 6, to: 7 }],
    [{ line: 1, col: 10 }, { from: 8, to: 9 }],
    [{ line: 1, col: 99 }, { from: 8, to: 9 }],
    [{ line: 0, col: 0 }, { from: 0, to: 5 }],
    [{ line: null, col: 3 }, { from: 0, to: 19 }],
  ];
  for (const [position, expected] of cases) {
    assert.deepEqual(rangeFor(doc, { ...position, severity: 'error', message: 'x' }), expected, JSON.stringify(position));
  }
  assert.deepEqual(rangeFor(Text.of(['a', '']), { line: 2, col: 1, severity: 'error', message: 'x' }), { from: 2, to: 2 });
  assert.deepEqual(toLintDiagnostic(doc, { line: 1, col: 1, severity: 'warning', message: 'first\nsecond' }), {
    from: 0, to: 5, severity: 'warning', message: 'first\nsecond',
  });
});

const schema = {
  labels: () => ['Person', 'Company'],
  relationshipTypes: () => ['KNOWS', 'WORKS_AT'],
  propertiesFor: (label) => (label === 'Person' ? ['name', 'age'] : []),
  onChange: () => undefined,
};

function complete(text, explicit = false) {
  const state = EditorState.create({ doc: text });
  const result = cypherCompletions(schema)(new CompletionContext(state, text.length, explicit));
  return result === null ? null : { from: result.from, labels: result.options.map((o) => `${o.label}:${o.type}${o.detail ? `:${o.detail}` : ''}`) };
}

test('completion lists follow the slot', () => {
  assert.deepEqual(complete('MATCH (p:'), { from: 9, labels: ['Person:class', 'Company:class'] });
  assert.deepEqual(complete('MATCH (a)-[:'), { from: 12, labels: ['KNOWS:type', 'WORKS_AT:type'] });
  assert.deepEqual(complete('MATCH (p:Person) RETURN p.'), { from: 26, labels: ['name:property:Person', 'age:property:Person'] });
  assert.equal(complete('MATCH (p:Person) RETURN x.'), null);
  assert.equal(complete('MATCH (p:Person) '), null);
  const general = complete('MATCH (p:Person) ', true);
  assert.equal(general.labels.length, 52 + 2 + 2);
  assert.deepEqual(general.labels.slice(-4), ['Person:class', 'Company:class', 'KNOWS:type', 'WORKS_AT:type']);
  assert.equal(complete('MAT').labels[0], 'ALL:keyword');
});
