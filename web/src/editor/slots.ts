// What the caret is naming, read from the text alone: a node label after "(n:", a relationship
// type after "[r:", a property after "alias.", or anything else. The editor has no grammar; these
// are the few shapes that completion needs.

export type CompletionSlot =
  | { kind: 'label'; from: number }
  | { kind: 'relationship'; from: number }
  | { kind: 'property'; from: number; alias: string }
  | { kind: 'general'; from: number };

const isWordChar = (ch: string | undefined) => ch !== undefined && /[A-Za-z0-9_]/.test(ch);
const isSpace = (ch: string | undefined) => ch === ' ' || ch === '\t' || ch === '\n' || ch === '\r';

function wordStart(text: string, end: number): number {
  let at = end;
  while (at > 0 && isWordChar(text[at - 1])) at -= 1;
  return at;
}

function spaceStart(text: string, end: number): number {
  let at = end;
  while (at > 0 && isSpace(text[at - 1])) at -= 1;
  return at;
}

export function slotAt(text: string, pos: number): CompletionSlot {
  const from = wordStart(text, pos);
  if (text[from - 1] === '.') {
    const alias = text.slice(wordStart(text, from - 1), from - 1);
    if (alias !== '' && !/^[0-9]/.test(alias)) return { kind: 'property', from, alias };
    return { kind: 'general', from };
  }
  const before = spaceStart(text, from);
  if (text[before - 1] === ':') {
    const opener = text[spaceStart(text, wordStart(text, spaceStart(text, before - 1))) - 1];
    if (opener === '[') return { kind: 'relationship', from };
    if (opener === '(' || opener === ',') return { kind: 'label', from };
  }
  return { kind: 'general', from };
}

const BINDING = /\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*:\s*([A-Za-z_][A-Za-z0-9_]*)/g;

/** The label an alias is bound to: the nearest binding before `pos`, else the first after it. */
export function labelForAlias(text: string, alias: string, pos: number): string | null {
  let before: string | null = null;
  let after: string | null = null;
  for (const match of text.matchAll(BINDING)) {
    if (match[1] !== alias) continue;
    const label = match[2] ?? null;
    if ((match.index ?? 0) < pos) before = label;
    else if (after === null) after = label;
  }
  return before ?? after;
}
