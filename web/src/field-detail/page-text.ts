// What the field detail reader says about one answer: the note over a page, the labels of list
// items and map entries, and the exact text its copy button writes. Kept apart from the dialog so
// that every sentence can be checked without a page.
import type { FieldDetailPage, FieldPathSegment } from '../wire/replies.js';
import type { RecordCell } from '../wire/records.js';
import { recordText } from '../view/cells.js';

export const READING_NOTE = 'Reading value…';
export const EXPIRED_HANDLE = 'This source handle has expired. Select the record again.';
export const COPIED_SUFFIX = ' · copied displayed text';

const encoder = new TextEncoder();

/** Length of a text in UTF-8 bytes: the unit the server pages text in. */
export function utf8Length(text: string): number {
  return encoder.encode(text).length;
}

/** One entry of a list or map page: its label, its cell and the step that descends into it. */
export interface PageEntry {
  label: string;
  cell: RecordCell;
  segment: FieldPathSegment;
}

export function pageEntries(page: FieldDetailPage): PageEntry[] {
  if (page.kind === 'list') {
    return page.items.map((cell, index) => {
      const position = page.offset + index;
      return { label: String(position), cell, segment: { kind: 'index', index: position } };
    });
  }
  if (page.kind === 'map') return page.entries.map((entry) => ({ label: entry.key, cell: entry.cell, segment: { kind: 'key', key: entry.key } }));
  return [];
}

function partial(page: FieldDetailPage): boolean {
  return page.offset > 0 || page.next_offset !== null;
}

/** The note over an answer: which part of the value is shown. */
export function pageNote(cell: RecordCell, page: FieldDetailPage | null): string {
  if (page === null) return cell.state === 'truncated' ? 'Partial value; no expanded page is available.' : 'Bounded source value';
  if (page.kind === 'text') {
    const end = page.offset + utf8Length(page.text);
    return `Text bytes ${page.offset}–${end} / ${page.total_bytes}${partial(page) ? ' · partial page' : ' · complete value'}`;
  }
  const count = page.kind === 'list' ? page.items.length : page.entries.length;
  return `${page.kind} items ${page.offset}–${page.offset + count} / ${page.total_items}${partial(page) ? ' · partial page' : ''}`;
}

/** What "Copy displayed value" or "Copy current page" writes: exactly what the reader shows. */
export function pageCopy(cell: RecordCell, page: FieldDetailPage | null): string {
  if (page === null) return recordText(cell);
  if (page.kind === 'text') return page.text;
  return pageEntries(page)
    .map((entry) => `${entry.label}: ${recordText(entry.cell)}`)
    .join('\n');
}

/** The path bar's text for one segment: "[3]" for an index, the key itself for a key. */
export function segmentText(segment: FieldPathSegment): string {
  return segment.kind === 'index' ? `[${segment.index}]` : segment.key;
}
