// The answer to a plain read-only query, as the server writes it: column-major cells and JSON
// values bounded in rows, the graph entities each row refers to, and how far the result was cut.
import type { BoundInfo, NodeHandle, RecordCell, RevisionStamp } from './records.js';

/** One edge a returned row refers to. */
export interface RelationReference {
  generation: string;
  edge_id: number;
  source: NodeHandle;
  target: NodeHandle;
}

/** The graph entities of one returned row; `truncated` when they were cut. */
export interface QueryRowReferences {
  nodes: NodeHandle[];
  relationships: RelationReference[];
  truncated: boolean;
}

export interface QueryRelationship {
  edge_id: number;
  source_id: number;
  target_id: number;
  name: string;
}

/** One clause of a profiled query; `elapsed_us` may exceed 2^53 only in theory. */
export interface ClauseProfile {
  clause_name: string;
  rows_in: number;
  rows_out: number;
  elapsed_us: number;
}

/**
 * The rows returned are `bound.returned`; `cells[c][r]` and `data[c][r]` are column c at row r.
 */
export interface QueryTable {
  cells: RecordCell[][];
  stamp: RevisionStamp | null;
  row_references: QueryRowReferences[];
  graph_references_truncated: boolean;
  protocol_version: number;
  columns: string[];
  data: unknown[][];
  bound: BoundInfo;
  elapsed_ms: number;
  node_ids: number[];
  relationships: QueryRelationship[];
  explain: boolean;
  warnings: string[];
  profile: ClauseProfile[] | null;
  request_id?: string;
}
