// One read of the records lane: every page of POST api/records for the lane's handles, from
// offset 0 until the server says there is no next page. Each awaited answer is checked against
// the lane before it is used (a newer read, another generation or other rows own the lane then,
// and the read ends without a word); the answers' text is counted and the read stops at 16 MiB.
import { fieldKey } from '../view/fields.js';
import type { FieldRef, NodeHandle, RecordCell } from '../wire/records.js';
import type { RecordTable } from '../wire/replies.js';
import { type LaneRow, MAX_BATCH_BYTES, RECORDS_PAGE_LIMIT } from './records-model.js';

export const PARTIAL_BYTES_NOTE = 'Partial records: the 16 MiB Data limit was reached. Choose fewer fields to read more rows.';
export const STALLED_PAGES = 'Records pagination did not advance.';
const NO_FIELD = 'The response did not include this field.';
const NO_CELL = 'The response did not include this cell.';

/** The body of one page's request. */
export interface RecordsBody {
  handles: NodeHandle[];
  fields: string[];
  field_refs: FieldRef[];
  offset: number;
  limit: number;
  request_id: string;
}

/** An answer as the network gave it: its status and its whole text. */
export interface RawAnswer {
  ok: boolean;
  status: number;
  text: string;
}

export interface ReadPorts {
  post: (body: RecordsBody) => Promise<RawAnswer>;
  /** False once this read no longer owns the lane (a newer token, another generation or membership). */
  owns: (table: RecordTable) => boolean;
  /** Called before each page with the rows read so far. */
  progress: (rows: number) => void;
}

export interface ReadResult {
  rows: LaneRow[];
  note: string | null;
}

/** Answer cells in the order of the chosen fields, by field key. */
export function cellsInFieldOrder(table: RecordTable, fields: readonly FieldRef[], cells: readonly RecordCell[]): RecordCell[] {
  const columns = new Map<string, number>();
  (table.columns ?? []).forEach((column, index) => {
    const key = fieldKey(column.field);
    if (!columns.has(key)) columns.set(key, index);
  });
  return fields.map((field) => {
    const index = columns.get(fieldKey(field));
    if (index === undefined) return { state: 'unavailable', reason: NO_FIELD };
    return cells[index] ?? { state: 'unavailable', reason: NO_CELL };
  });
}

/**
 * Reads every page. Resolves to the rows and the note about partial results, or to null when the
 * read stopped because it no longer owns the lane; rejects with the sentence for the status line.
 */
export async function readRecords(token: number, handles: readonly NodeHandle[], fields: readonly FieldRef[], ports: ReadPorts): Promise<ReadResult | null> {
  const names = fields.flatMap((field) => (field.kind === 'property' ? [field.name] : []));
  const refs = fields.filter((field) => field.kind === 'derived');
  const encoder = new TextEncoder();
  const rows: LaneRow[] = [];
  let note: string | null = null;
  let bytes = 0;
  let offset: number | null = 0;
  while (offset !== null && handles.length > 0) {
    ports.progress(rows.length);
    const answer = await ports.post({
      handles: [...handles],
      fields: names,
      field_refs: refs,
      offset,
      limit: RECORDS_PAGE_LIMIT,
      request_id: `records-${token}-${offset}`,
    });
    if (!answer.ok) throw new Error(`Records read refused (${answer.status}): ${answer.text}`);
    const table = JSON.parse(answer.text) as RecordTable;
    if (!ports.owns(table)) return null;
    bytes += encoder.encode(answer.text).length;
    if (bytes > MAX_BATCH_BYTES) {
      note = PARTIAL_BYTES_NOTE;
      break;
    }
    for (const row of table.rows ?? []) {
      rows.push({ handle: row.handle, slot: row.slot ?? null, visible: row.visible, cells: cellsInFieldOrder(table, fields, row.cells ?? []), position: rows.length });
    }
    const next: number | null = table.next_offset ?? null;
    if (next !== null && next <= offset) throw new Error(STALLED_PAGES);
    offset = next;
    if (table.bound?.truncated && next === null) note = `Partial records: ${table.bound.returned} / ${table.bound.total} returned.`;
  }
  return { rows, note };
}
