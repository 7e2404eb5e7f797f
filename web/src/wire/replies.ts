// The private replies, each declared once with the fields the client reads: the answers to
// preview, node-detail, search, property-stats, cypher, records and field-detail requests. The
// assembler (protocol.ts) hands them out typed; nothing downstream casts them.
import type { BoundInfo, FieldRef, NodeHandle, RecordCell, RevisionStamp } from './records.js';

export interface PreviewRelationship {
  name: string;
  direction: 'out' | 'in';
  other_type: string;
  count: number;
}

export interface ExpansionPreview {
  scope: 'type' | 'node';
  slot: number;
  node_type: string;
  title: string;
  relationships: PreviewRelationship[];
  total_edges: number;
  max_nodes: number;
}

export interface NodeDetail {
  slot: number;
  node_type: string;
  /** Key and value pairs; a value is plain JSON or a record cell's JSON form. */
  properties: Array<[string, unknown]>;
}

export interface SearchHit {
  label: string;
  node_type: string;
  handle: NodeHandle | null;
}

export interface SearchResponse {
  stamp: RevisionStamp | null;
  property: string;
  bound: BoundInfo;
  hits: SearchHit[];
}

export interface PropertyStatReply {
  name: string;
  value_type: string;
  non_null: number;
  unique: number;
  approx: boolean;
}

export interface PropertyStatsResponse {
  node_type: string;
  node_count: number;
  properties: PropertyStatReply[];
  categorical_candidates: string[];
  numeric_candidates: string[];
  caption_candidate: string | null;
  sampled: boolean;
  exact_scan_ceiling: number;
}

export type { QueryTable } from './query-table.js';

export interface RecordColumn {
  field: FieldRef;
  name: string;
  types: string[];
}

export interface RecordRow {
  handle: NodeHandle;
  slot: number | null;
  visible: boolean;
  /** One cell per column, in column order. */
  cells: RecordCell[];
}

/** One page of records: a row per asked node, a cell per asked field. */
export interface RecordTable {
  stamp: RevisionStamp;
  subset_revision: string;
  generation: string;
  columns: RecordColumn[];
  rows: RecordRow[];
  bound: BoundInfo;
  /** Where the next page starts; null on the last page. */
  next_offset: number | null;
  missing_semantics: string;
}

/** One step into a list item or a map entry of a source value. */
export type FieldPathSegment = { kind: 'index'; index: number } | { kind: 'key'; key: string };

/** A page of the value at a path: bytes of a text, items of a list or entries of a map. */
export type FieldDetailPage =
  | { kind: 'text'; offset: number; text: string; total_bytes: string | number; next_offset: number | null }
  | { kind: 'list'; offset: number; items: RecordCell[]; total_items: number; next_offset: number | null }
  | { kind: 'map'; offset: number; entries: Array<{ key: string; cell: RecordCell }>; total_items: number; next_offset: number | null };

/** One field of one node opened further: the cell at the path and, when it has one, a page. */
export interface FieldDetailResponse {
  stamp: RevisionStamp;
  handle: NodeHandle;
  cell: RecordCell;
  page: FieldDetailPage | null;
}
