import assert from 'node:assert/strict';
import { test } from 'node:test';

import { GenerationError, identifier, isIdentifier, pathCountQuery, pathQuery } from '../../build/node/query/generate.js';

const works = { relationship: 'WORKS_AT', direction: 'out', nodeType: 'Company', filter: null };

test('the Person and Ann path gives its three lines and a lower-cased parameter', () => {
  const spec = { start: 'Person', startFilter: { property: 'name', operator: 'contains', value: 'Ann' }, steps: [works] };
  assert.deepEqual(pathQuery(spec), {
    query: 'MATCH (n0:Person)-[r1:WORKS_AT]->(n1:Company)\nWHERE toLower(toString(n0.name)) CONTAINS $p0\nRETURN n0, r1, n1',
    params: { p0: 'ann' },
  });
});

test('identifiers are plain names only', () => {
  const cases = [
    ['name', true], ['_x1', true], ['A_b_9', true], ['', false], ['1abc', false], ['first-name', false], ['a b', false], ['ä', false],
  ];
  for (const [name, expected] of cases) assert.equal(isIdentifier(name), expected, name);
  assert.equal(identifier('Person', 'node type'), 'Person');
});

test('refused names and values say why, in the user terms', () => {
  const cases = [
    {
      name: 'property with a dash',
      spec: { start: 'Person', startFilter: { property: 'first-name', operator: '=', value: 'x' }, steps: [] },
      message: 'property "first-name" is not a plain identifier (letters, digits and underscore only), so this query cannot be generated. Write it by hand in the Cypher box.',
    },
    {
      name: 'comparison against text',
      spec: { start: 'Person', startFilter: { property: 'age', operator: '>', value: 'abc' }, steps: [] },
      message: '"abc" is not a number, so n0.age > it would compare as text. Use "contains" for a text match.',
    },
    {
      name: 'relationship type with a blank',
      spec: { start: 'Person', startFilter: null, steps: [{ ...works, relationship: 'WORKS AT' }] },
      message: 'relationship type "WORKS AT" is not a plain identifier (letters, digits and underscore only), so this query cannot be generated. Write it by hand in the Cypher box.',
    },
    {
      name: 'start type',
      spec: { start: 'Big Co', startFilter: null, steps: [] },
      message: 'node type "Big Co" is not a plain identifier (letters, digits and underscore only), so this query cannot be generated. Write it by hand in the Cypher box.',
    },
  ];
  for (const { name, spec, message } of cases) {
    assert.throws(() => pathQuery(spec), (error) => error instanceof GenerationError && error.message === message, name);
  }
});

test('an equality binds a boolean, a number or the text as typed', () => {
  const cases = [
    ['code', '007', 7], ['flag', 'true', true], ['flag', 'false', false], ['name', 'Ann', 'Ann'], ['hex', '0x10', 16],
    ['size', ' 2.5 ', 2.5], ['blank', ' ', ' '], ['inf', 'Infinity', 'Infinity'],
  ];
  for (const [property, value, expected] of cases) {
    const generated = pathQuery({ start: 'T', startFilter: { property, operator: '=', value }, steps: [] });
    assert.deepEqual(generated.params, { p0: expected }, value);
    assert.equal(generated.query, `MATCH (n0:T)\nWHERE n0.${property} = $p0\nRETURN n0`);
  }
});

test('filters bind p0, p1 in path order, joined by AND lines', () => {
  const spec = {
    start: 'Person',
    startFilter: { property: 'age', operator: '<', value: '40' },
    steps: [{ relationship: 'KNOWS', direction: 'both', nodeType: 'Person', filter: null },
      { relationship: 'OWNS', direction: 'in', nodeType: 'Car', filter: { property: 'brand', operator: '=', value: 'Volvo' } }],
  };
  assert.deepEqual(pathQuery(spec), {
    query: 'MATCH (n0:Person)-[r1:KNOWS]-(n1:Person)<-[r2:OWNS]-(n2:Car)\nWHERE n0.age < $p0\n  AND n2.brand = $p1\nRETURN n0, r1, n1, r2, n2',
    params: { p0: 40, p1: 'Volvo' },
  });
  assert.deepEqual(pathCountQuery(spec, 1), {
    query: 'MATCH (n0:Person)-[r1:KNOWS]-(n1:Person)\nWHERE n0.age < $p0\nRETURN count(*) AS matches',
    params: { p0: 40 },
  });
});

test('an empty property or value adds no filter', () => {
  for (const filter of [null, { property: '', operator: '=', value: 'x' }, { property: 'age', operator: '>', value: '' }]) {
    assert.deepEqual(pathQuery({ start: 'A', startFilter: filter, steps: [] }), { query: 'MATCH (n0:A)\nRETURN n0', params: {} });
  }
});
