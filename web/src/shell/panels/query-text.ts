// The texts of the query card and the query results: status lines, the plan's estimates, the
// profile's bars, the pager's range and the recent-query entries. Pure, so each reads the same
// in a unit test as on the page.
import { grouped } from '../dom.js';
import { compareCells } from '../../view/cells.js';
import type { RecordCell } from '../../wire/records.js';
import type { ClauseProfile, QueryTable } from '../../wire/query-table.js';

export const INITIAL_QUERY = 'MATCH (p:Person)-[:WORKS_AT]->(c:Company)\nRETURN c.title AS company, count(p) AS staff\nORDER BY staff DESC';
export const RESULTS_IDLE = 'No source query result yet. Run a query in Query; loaded properties are in Records.';
export const NO_STORE = 'saved queries are unavailable: this machine has no config directory';
export const SCALAR_ROW = 'Scalar values · no graph reference';
export const PARTIAL_REFERENCES = 'Graph references are partial; actions use only the available entity references.';
export const CSV_FILE_NAME = 'query-returned-rows.csv';
export const RECENT_LIMIT = 120;
export const PAGE_SIZES = [100, 250, 500] as const;
export const MISSING_CELL: RecordCell = { state: 'missing' };
export const NOT_RETURNED: RecordCell = { state: 'unavailable', reason: 'typed query value not returned' };

export type NoteStyle = 'plain' | 'warn' | 'error';

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

/** The number of rows: the length of the first data column. */
export function rowCount(table: Pick<QueryTable, 'columns' | 'data'>): number {
  return table.columns.length === 0 ? 0 : (table.data[0]?.length ?? 0);
}

export function isPlan(table: Pick<QueryTable, 'explain' | 'columns'>): boolean {
  return table.explain === true && table.columns.includes('operation');
}

export function planStatus(steps: number): string {
  return `query plan — ${grouped.format(steps)} ${plural(steps, 'step', 'steps')}, not executed`;
}

export function tableStatus(table: Pick<QueryTable, 'bound' | 'elapsed_ms'>): { text: string; style: NoteStyle } {
  const { returned, total, truncated } = table.bound;
  if (truncated) {
    return { text: `showing ${grouped.format(returned)} of ${grouped.format(total)} rows in ${table.elapsed_ms} ms`, style: 'warn' };
  }
  return { text: `${grouped.format(total)} ${plural(total, 'row', 'rows')} in ${table.elapsed_ms} ms`, style: 'plain' };
}

/** A plan step's estimate: "~{}" only for a number, else nothing. */
export function estimateText(value: unknown): string | null {
  return typeof value === 'number' && Number.isFinite(value) ? `~${grouped.format(value)}` : null;
}

export interface ProfileRowView {
  clause: string;
  rows: string;
  /** The bar's width in percent. */
  width: number;
  micros: string;
}

export function profileView(profile: readonly ClauseProfile[]): { header: string; rows: ProfileRowView[] } {
  const total = profile.reduce((sum, clause) => sum + clause.elapsed_us, 0);
  const slowest = profile.reduce((max, clause) => Math.max(max, clause.elapsed_us), 0);
  const header = `profile — ${grouped.format(profile.length)} ${plural(profile.length, 'clause', 'clauses')}, ${grouped.format(total)} µs in the engine`;
  const rows = profile.map((clause) => ({
    clause: clause.clause_name,
    rows: `${grouped.format(clause.rows_in)} → ${grouped.format(clause.rows_out)}`,
    width: Math.max(slowest > 0 ? (100 * clause.elapsed_us) / slowest : 0, 1.5),
    micros: `${grouped.format(clause.elapsed_us)} µs`,
  }));
  return { header, rows };
}

export function pageRange(page: number, size: number, rows: number): string {
  const first = rows === 0 ? 0 : page * size + 1;
  const last = Math.min((page + 1) * size, rows);
  return `${grouped.format(first)}–${grouped.format(last)} of ${grouped.format(rows)}`;
}

export function hasNextPage(page: number, size: number, rows: number): boolean {
  return (page + 1) * size < rows;
}

export interface Sort {
  column: number;
  descending: boolean;
}

/** The rows in shown order: the engine's, or by one column's cells with ties by position. */
export function rowOrder(cells: ReadonlyArray<ReadonlyArray<RecordCell | undefined>>, rows: number, sort: Sort | null): number[] {
  const order = Array.from({ length: rows }, (_, index) => index);
  if (sort === null) return order;
  const column = cells[sort.column] ?? [];
  return order.sort((a, b) => compareCells(column[a] ?? MISSING_CELL, column[b] ?? MISSING_CELL, sort.descending) || a - b);
}

export function graphResultText(nodes: number, added: number): string {
  return `${grouped.format(nodes)} ${plural(nodes, 'node', 'nodes')} in the result — ${grouped.format(added)} new on screen`;
}

export function csvButtonText(rows: number): string {
  return `Download ${grouped.format(rows)} returned query rows CSV`;
}

export function csvDoneText(rows: number, truncated: boolean): string {
  const done = `Downloaded ${grouped.format(rows)} returned query rows in current sort order; each field includes cell state, value type and detail columns; partial previews stay partial.`;
  return truncated ? `${done} The source query result is partial.` : done;
}

/** A recent query on one line: white space collapsed, cut to its first 120 characters. */
export function recentText(query: string): string {
  return query.replace(/\s+/g, ' ').slice(0, RECENT_LIMIT);
}

export interface SavedListing {
  store: string | null;
  graph_label: string;
  saved: Array<{ name: string; query: string; saved_at?: string }>;
  history: Array<{ query: string; ran_at?: string }>;
  max_saved: number;
  max_history: number;
}

export function savedNote(listing: SavedListing): string {
  if (listing.store === null) return NO_STORE;
  return `${listing.saved.length} of ${listing.max_saved} saved for ${listing.graph_label}`;
}
