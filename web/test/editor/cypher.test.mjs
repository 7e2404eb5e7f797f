import assert from 'node:assert/strict';
import { test } from 'node:test';

import { StringStream } from '@codemirror/language';
import { CYPHER_KEYWORDS, cypherParser } from '../../build/node/editor/cypher.js';

/** Every styled token of the text, line by line, as [text, style]. */
function tokens(text) {
  const state = cypherParser.startState(2);
  const out = [];
  for (const line of text.split('\n')) {
    const stream = new StringStream(line, 2, 2);
    while (!stream.eol()) {
      const style = cypherParser.token(stream, state);
      const piece = stream.current();
      if (style !== null) out.push([piece.trim(), style]);
      stream.start = stream.pos;
    }
  }
  return out;
}

const styleOf = (text, piece) => tokens(text).find(([t]) => t === piece)?.[1] ?? null;

test('labels, relationship types, properties, parameters, keywords and atoms take their roles', () => {
  const query = 'match (p:Person)-[r:WORKS_AT]->(c:Company) WHERE p.title = $name AND c.x <> null RETURN count(p)';
  const cases = [
    [':Person', 'typeName'], [':Company', 'typeName'], [':WORKS_AT', 'labelName'], ['.title', 'propertyName'],
    ['$name', 'variableName.special'], ['match', 'keyword'], ['WHERE', 'keyword'], ['null', 'atom'], ['count', 'variableName'],
    ['->', 'operator'], ['<>', 'operator'], ['(', 'punctuation'], ['[', 'punctuation'],
  ];
  for (const [piece, style] of cases) assert.equal(styleOf(query, piece), style, piece);
});

test('numbers, strings, escaped names and comments', () => {
  const cases = [
    ['RETURN 2.5', '2.5', 'number'], ['RETURN .5', '.5', 'number'], ['RETURN 1e-3', '1e-3', 'number'], ['RETURN n.1', '.1', 'number'],
    ["RETURN 'it\\'s'", "'it\\'s'", 'string'], ['RETURN "a"', '"a"', 'string'], ['RETURN `odd name`', '`odd name`', 'variableName'],
    ['RETURN 1 // note', '// note', 'comment'], ['RETURN <->', '<->', 'operator'], ['RETURN a =~ b', '=~', 'operator'],
  ];
  for (const [text, piece, style] of cases) assert.equal(styleOf(text, piece), style, text);
});

test('an unterminated block comment colours the following lines until it ends', () => {
  assert.deepEqual(tokens('MATCH /* open\nstill comment\nend */ RETURN'), [
    ['MATCH', 'keyword'], ['/* open', 'comment'], ['still comment', 'comment'], ['end */', 'comment'], ['RETURN', 'keyword'],
  ]);
});

test('an unmatched "]" leaves the bracket count at 0, so a later name is a node label', () => {
  assert.equal(styleOf('] MATCH (n:Person)', ':Person'), 'typeName');
  assert.equal(styleOf('[[x]] (n:Person)', ':Person'), 'typeName');
  assert.equal(styleOf('[ :KNOWS', ':KNOWS'), 'labelName');
});

test('the keyword list holds its 52 words in order, without function names', () => {
  assert.equal(CYPHER_KEYWORDS.length, 52);
  assert.equal(CYPHER_KEYWORDS[0], 'ALL');
  assert.equal(CYPHER_KEYWORDS.at(-1), 'YIELD');
  assert.deepEqual([...CYPHER_KEYWORDS].sort(), [...CYPHER_KEYWORDS]);
  assert.equal(CYPHER_KEYWORDS.includes('COUNT'), false);
});
