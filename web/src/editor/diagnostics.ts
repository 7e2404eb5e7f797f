// Places the server parser's findings in the document: a finding names a 1-based line and
// column, or nothing; out-of-range positions are clamped in, and a word at the column is marked
// whole so the underline is visible.
import type { Diagnostic as LintDiagnostic } from '@codemirror/lint';
import type { Text } from '@codemirror/state';
import type { Diagnostic } from './contract.js';

export function rangeFor(doc: Text, found: Diagnostic): { from: number; to: number } {
  if (found.line === null || found.col === null) return { from: 0, to: doc.length };
  const line = doc.line(Math.min(Math.max(found.line, 1), doc.lines));
  const column = Math.min(Math.max(found.col - 1, 0), line.length);
  const rest = line.text.slice(column);
  const word = /^[A-Za-z0-9_]+/.exec(rest);
  if (word !== null) return { from: line.from + column, to: line.from + column + word[0].length };
  if (column < line.length) return { from: line.from + column, to: line.from + column + 1 };
  if (line.length > 0) return { from: line.to - 1, to: line.to };
  return { from: line.from, to: line.to };
}

export function toLintDiagnostic(doc: Text, found: Diagnostic): LintDiagnostic {
  return { ...rangeFor(doc, found), severity: found.severity, message: found.message };
}
