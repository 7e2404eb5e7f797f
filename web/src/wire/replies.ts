// The private replies the inspector panels read, with only the fields they use.
import type { BoundInfo, NodeHandle, RevisionStamp } from './records.js';

export interface PreviewRelationship {
  name: string;
  direction: 'out' | 'in';
  other_type: string;
  count: number;
}

export interface ExpansionPreviewReply {
  scope: 'type' | 'node';
  slot: number;
  node_type: string;
  title: string;
  relationships: PreviewRelationship[];
  total_edges: number;
  max_nodes: number;
}

export interface NodeDetailReply {
  slot: number;
  node_type: string;
  /** Key and value pairs; a value is plain JSON or a record cell's JSON form. */
  properties: Array<[string, unknown]>;
}

export interface SearchHit {
  label: string;
  node_type: string;
  handle: NodeHandle | null;
  slot: number | null;
}

export interface SearchReply {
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

export interface PropertyStatsReply {
  node_type: string;
  node_count: number;
  properties: PropertyStatReply[];
  categorical_candidates: string[];
  numeric_candidates: string[];
  caption_candidate: string | null;
  sampled: boolean;
  exact_scan_ceiling: number;
}
