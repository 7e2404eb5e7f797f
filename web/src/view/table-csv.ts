// The typed CSV form of a table of record cells: every cell's state, value type and detail travel
// beside its text, so a reader can tell an empty string from a missing cell or a cut preview.
// The whole file is counted as it is built and refused past the browser's download ceiling.
import type { RecordCell } from '../wire/records.js';
import { recordText } from './cells.js';

export const MAX_DOWNLOAD_BYTES = 16 * 1024 * 1024;
export const CSV_TOO_LARGE = 'CSV exceeds the 16 MiB browser limit. Choose fewer records or fields.';

const MISSING: RecordCell = { state: 'missing' };

function csvLine(values: readonly string[]): string {
  return `${values.map((value) => `"${value.replaceAll('"', '""')}"`).join(',')}\r\n`;
}

/** Makes names unique in order of use: "a", "a (2)", "a (3)", the first free one winning. */
function uniqueNamer(): (name: string) => string {
  const used = new Set<string>();
  return (name) => {
    let candidate = name;
    for (let n = 2; used.has(candidate); n += 1) candidate = `${name} (${n})`;
    used.add(candidate);
    return candidate;
  };
}

export function csvHeader(headers: readonly string[]): string[] {
  const unique = uniqueNamer();
  const names = headers.map(unique);
  return names.flatMap((name) => [name, unique(`${name} [cell state]`), unique(`${name} [value type]`), unique(`${name} [detail]`)]);
}

export function csvCells(cell: RecordCell): string[] {
  const type = cell.state === 'value' ? cell.value.type : '';
  const detail = cell.state === 'truncated' || cell.state === 'unavailable' ? cell.reason : '';
  return [recordText(cell), cell.state, type, detail];
}

/** The table as CSV lines; fails with the ceiling's message past `maxBytes`. */
export function tableCsvText(headers: readonly string[], rows: ReadonlyArray<ReadonlyArray<RecordCell | undefined>>, maxBytes = MAX_DOWNLOAD_BYTES): string[] {
  const encoder = new TextEncoder();
  const lines: string[] = [];
  let total = 0;
  const add = (line: string) => {
    total += encoder.encode(line).length;
    if (total > maxBytes) throw new Error(CSV_TOO_LARGE);
    lines.push(line);
  };
  add(csvLine(csvHeader(headers)));
  for (const row of rows) add(csvLine(headers.flatMap((_, index) => csvCells(row[index] ?? MISSING))));
  return lines;
}

export function tableCsv(headers: readonly string[], rows: ReadonlyArray<ReadonlyArray<RecordCell | undefined>>, maxBytes = MAX_DOWNLOAD_BYTES): Blob {
  return new Blob(tableCsvText(headers, rows, maxBytes), { type: 'text/csv;charset=utf-8' });
}
