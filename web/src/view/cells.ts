// Typed values and record cells as text, as table cells, and in sort order. The server already
// bounded and typed every value: this module only shows it so that a person can tell an empty
// string from a missing cell, and never rounds an integer.
import type { RecordCell, TypedValue } from '../wire/records.js';

/** Longest cell text shown before it is cut. */
export const CELL_TEXT_LIMIT = 120;

const numberLike = /^[+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$/;
const keywordLike = /^(true|false|null)$/i;

// A string that could be misread as something else (empty, blank, a number, a keyword) is shown
// as a JSON string literal.
function stringText(text: string): string {
  if (text.trim() === '' || numberLike.test(text) || keywordLike.test(text)) return JSON.stringify(text);
  return text;
}

export function typedText(value: TypedValue): string {
  switch (value.type) {
    case 'null':
      return 'null';
    case 'string':
      return stringText(value.value);
    case 'point':
      return `${value.value.lat}, ${value.value.lon}`;
    case 'duration':
      return `${value.value.months} months, ${value.value.days} days, ${value.value.seconds} seconds`;
    case 'list':
      return `[${value.value.map(typedText).join(', ')}]`;
    case 'map':
      return `{${value.value.map(([key, item]) => `${key}: ${typedText(item)}`).join(', ')}}`;
    default:
      return String(value.value);
  }
}

export function recordText(cell: RecordCell): string {
  switch (cell.state) {
    case 'value':
      return typedText(cell.value);
    case 'null':
      return 'null';
    case 'missing':
      return 'missing';
    case 'unavailable':
      return `unavailable: ${cell.reason}`;
    case 'truncated':
      return `${cell.preview}… [partial: ${cell.reason}]`;
  }
}

const stateOrder: Record<RecordCell['state'], number> = {
  value: 0,
  null: 1,
  missing: 2,
  truncated: 3,
  unavailable: 4,
};

const kindOrder: Record<TypedValue['type'], number> = {
  'unique-id': 0,
  int64: 1,
  float64: 2,
  boolean: 3,
  date: 4,
  timestamp: 5,
  string: 6,
  point: 7,
  duration: 8,
  list: 9,
  map: 10,
  null: 11,
};

// Compares an exact integer with a float without rounding the integer: the float is split into
// its integer part (exact in a bigint) and its fraction.
function compareBigWithFloat(a: bigint, b: number): number {
  if (Number.isNaN(b)) return -1;
  if (b === Infinity) return -1;
  if (b === -Infinity) return 1;
  const whole = Math.floor(b);
  const wholeBig = BigInt(whole);
  if (a !== wholeBig) return a < wholeBig ? -1 : 1;
  return b > whole ? -1 : 0;
}

function sign(x: number): number {
  return x < 0 ? -1 : x > 0 ? 1 : 0;
}

function numericCompare(a: TypedValue, b: TypedValue): number | null {
  const exact = (v: TypedValue) => v.type === 'int64' || v.type === 'unique-id';
  const numeric = (v: TypedValue) => exact(v) || v.type === 'float64';
  if (!numeric(a) || !numeric(b)) return null;
  try {
    if (exact(a) && exact(b)) {
      const x = BigInt(a.value as string);
      const y = BigInt(b.value as string);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    if (exact(a)) return compareBigWithFloat(BigInt(a.value as string), b.value as number);
    if (exact(b)) return -compareBigWithFloat(BigInt(b.value as string), a.value as number);
  } catch {
    return null;
  }
  const x = a.value as number;
  const y = b.value as number;
  if (Number.isNaN(x) || Number.isNaN(y)) return Number.isNaN(x) ? (Number.isNaN(y) ? 0 : 1) : -1;
  return sign(x - y);
}

/**
 * Sort order of two cells. A non-value sorts after every value whatever the direction; callers
 * break ties by the rows' positions before sorting.
 */
export function compareCells(a: RecordCell, b: RecordCell, descending = false): number {
  if (a.state !== b.state) return stateOrder[a.state] - stateOrder[b.state];
  if (a.state !== 'value' || b.state !== 'value') return 0;
  let result = numericCompare(a.value, b.value);
  if (result === null) {
    result =
      a.value.type !== b.value.type
        ? kindOrder[a.value.type] - kindOrder[b.value.type]
        : typedText(a.value).localeCompare(typedText(b.value));
  }
  return descending ? -result : result;
}

/** The shown text: cut to its first 120 characters and "…" when longer. */
export function cutText(text: string): string {
  const chars = Array.from(text);
  return chars.length > CELL_TEXT_LIMIT ? `${chars.slice(0, CELL_TEXT_LIMIT).join('')}…` : text;
}

function isLong(text: string): boolean {
  return Array.from(text).length > CELL_TEXT_LIMIT;
}

/**
 * A table cell's content element. Text enters only as text, never as markup. `inspect` opens
 * the field detail reader for values too long or too deep to show here.
 */
export function recordCell(cell: RecordCell, inspect?: () => void, doc: Document = document): HTMLElement {
  const span = doc.createElement('span');
  span.dataset.cellState = cell.state;
  span.className = `trnv-record-cell trnv-cell-${cell.state}`;
  const text = recordText(cell);
  if (cell.state === 'value') span.title = cell.value.type;
  const long = isLong(text);
  if (inspect === undefined) {
    if (long) {
      const details = doc.createElement('details');
      const summary = doc.createElement('summary');
      summary.textContent = cutText(text);
      const full = doc.createElement('pre');
      full.textContent = text;
      details.append(summary, full);
      span.append(details);
    } else {
      span.textContent = text;
    }
    return span;
  }
  span.textContent = cutText(text);
  const nested = cell.state === 'value' && (cell.value.type === 'list' || cell.value.type === 'map');
  if (long || cell.state === 'truncated' || nested) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'trnv-button trnv-button-small';
    button.textContent = 'Inspect value';
    button.addEventListener('click', () => inspect());
    span.append(' ', button);
  }
  return span;
}
