// The editor's dark theme and highlight style, in the page's own colours.
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import type { Extension } from '@codemirror/state';
import { tags } from '@lezer/highlight';

export const CHROME = {
  background: '#0d1117',
  text: '#e6edf3',
  muted: '#8b949e',
  border: '#30363d',
  selection: '#1f6feb55',
  cursor: '#58a6ff',
  keyword: '#ff7b72',
  string: '#a5d6ff',
  number: '#79c0ff',
  comment: '#6e7681',
  label: '#7ee787',
  relationship: '#d2a8ff',
  property: '#ffa657',
  parameter: '#f0883e',
  error: '#f85149',
  warn: '#d29922',
} as const;

const chrome = EditorView.theme(
  {
    '&': {
      backgroundColor: CHROME.background,
      color: CHROME.text,
      border: `1px solid ${CHROME.border}`,
      borderRadius: '4px',
      fontSize: '12px',
    },
    '.cm-scroller': { fontFamily: 'ui-monospace, SFMono-Regular, monospace', lineHeight: '1.5', maxHeight: '200px' },
    '.cm-content': { padding: '4px 0', caretColor: CHROME.cursor },
    '.cm-line': { padding: '0 6px' },
    '&.cm-focused': { outline: `1px solid ${CHROME.cursor}` },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: CHROME.cursor },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': { backgroundColor: CHROME.selection },
    '.cm-tooltip': {
      backgroundColor: '#161b22',
      border: `1px solid ${CHROME.border}`,
      borderRadius: '4px',
      color: CHROME.text,
      fontFamily: 'ui-sans-serif, system-ui, sans-serif',
    },
    '.cm-tooltip-autocomplete > ul > li': { padding: '2px 6px' },
    '.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: '#1f6feb', color: '#ffffff' },
    '.cm-completionDetail': { color: CHROME.muted, fontStyle: 'normal', marginLeft: '8px' },
    '.cm-diagnostic': { padding: '4px 8px', borderLeft: '4px solid' },
    '.cm-diagnostic-error': { borderLeftColor: CHROME.error },
    '.cm-diagnostic-warning': { borderLeftColor: CHROME.warn },
    '.cm-lintRange-error': { backgroundImage: 'none', textDecoration: `underline wavy ${CHROME.error}` },
    '.cm-lintRange-warning': { backgroundImage: 'none', textDecoration: `underline wavy ${CHROME.warn}` },
    '.cm-panels': { backgroundColor: '#161b22', color: CHROME.text },
  },
  { dark: true },
);

const highlight = HighlightStyle.define([
  { tag: tags.keyword, color: CHROME.keyword },
  { tag: tags.atom, color: CHROME.number },
  { tag: tags.string, color: CHROME.string },
  { tag: tags.number, color: CHROME.number },
  { tag: tags.comment, color: CHROME.comment, fontStyle: 'italic' },
  { tag: tags.typeName, color: CHROME.label },
  { tag: tags.labelName, color: CHROME.relationship },
  { tag: tags.propertyName, color: CHROME.property },
  { tag: tags.special(tags.variableName), color: CHROME.parameter },
  { tag: tags.variableName, color: CHROME.text },
  { tag: tags.operator, color: CHROME.muted },
  { tag: tags.punctuation, color: CHROME.muted },
]);

export const cypherTheme: Extension = [chrome, syntaxHighlighting(highlight)];
