// The Cypher tokenizer: colours without a grammar. It tracks only whether a square bracket is
// open (a ":Name" inside one is a relationship type, outside a node label) and whether a block
// comment continues past the line. It never reports an error: an unknown character is unstyled.
import { StreamLanguage, type StreamParser, type StringStream } from '@codemirror/language';

export const CYPHER_KEYWORDS: readonly string[] = [
  'ALL', 'AND', 'AS', 'ASC', 'ASCENDING', 'BY', 'CALL', 'CASE', 'CONSTRAINT', 'CONTAINS', 'CREATE', 'CSV', 'DELETE',
  'DESC', 'DESCENDING', 'DETACH', 'DISTINCT', 'ELSE', 'END', 'ENDS', 'EXISTS', 'EXPLAIN', 'FOREACH', 'FROM', 'HEADERS',
  'IN', 'INDEX', 'IS', 'LIMIT', 'LOAD', 'MATCH', 'MERGE', 'NOT', 'ON', 'OPTIONAL', 'OR', 'ORDER', 'PROFILE', 'REMOVE',
  'RETURN', 'SET', 'SKIP', 'STARTS', 'UNION', 'UNIQUE', 'UNWIND', 'USING', 'WHEN', 'WHERE', 'WITH', 'XOR', 'YIELD',
];

const KEYWORDS = new Set(CYPHER_KEYWORDS);
const ATOMS = new Set(['NULL', 'TRUE', 'FALSE']);
const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*/;
const OPERATORS = ['<->', '<-', '->', '<>', '<=', '>=', '=~', '||'];

export interface CypherState {
  relationship: number;
  comment: boolean;
}

function blockComment(stream: StringStream, state: CypherState): string {
  state.comment = true;
  while (!stream.eol()) {
    if (stream.match('*/')) {
      state.comment = false;
      break;
    }
    stream.next();
  }
  return 'comment';
}

function quoted(stream: StringStream, quote: string): void {
  let escaped = false;
  while (!stream.eol()) {
    const ch = stream.next();
    if (escaped) escaped = false;
    else if (ch === '\\') escaped = true;
    else if (ch === quote) return;
  }
}

export const cypherParser: StreamParser<CypherState> = {
  name: 'cypher',
  startState: () => ({ relationship: 0, comment: false }),
  copyState: (state) => ({ ...state }),
  token(stream, state) {
    if (stream.eatSpace()) return null;
    if (state.comment) return blockComment(stream, state);
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.match('/*')) return blockComment(stream, state);
    const ch = stream.peek() ?? '';
    if (ch === '"' || ch === "'") {
      stream.next();
      quoted(stream, ch);
      return 'string';
    }
    if (ch === '`') {
      stream.next();
      quoted(stream, '`');
      return 'variableName';
    }
    if (/[0-9]/.test(ch) || stream.match(/^\.[0-9]/, false)) {
      stream.match(/^[0-9]*\.?[0-9]*([eE][+-]?[0-9]+)?/);
      return 'number';
    }
    if (ch === '$') {
      stream.next();
      if (stream.peek() === '`') {
        stream.next();
        quoted(stream, '`');
      } else {
        stream.match(IDENTIFIER);
      }
      return 'variableName.special';
    }
    if (ch === '.') {
      stream.next();
      return stream.match(IDENTIFIER) ? 'propertyName' : 'punctuation';
    }
    if (ch === ':') {
      stream.next();
      stream.eatSpace();
      if (!stream.match(IDENTIFIER)) return 'punctuation';
      return state.relationship > 0 ? 'labelName' : 'typeName';
    }
    if (ch === '[' || ch === ']') {
      stream.next();
      state.relationship = ch === '[' ? state.relationship + 1 : Math.max(state.relationship - 1, 0);
      return 'punctuation';
    }
    const word = stream.match(IDENTIFIER) as RegExpMatchArray | null;
    if (word) {
      const upper = word[0].toUpperCase();
      if (ATOMS.has(upper)) return 'atom';
      return KEYWORDS.has(upper) ? 'keyword' : 'variableName';
    }
    for (const operator of OPERATORS) if (stream.match(operator)) return 'operator';
    if (stream.eat(/[-+*/%^=<>|!]/)) return 'operator';
    if (stream.eat(/[(){},;]/)) return 'punctuation';
    stream.next();
    return null;
  },
};

export const cypherLanguage = StreamLanguage.define(cypherParser);
