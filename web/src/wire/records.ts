// The server's JSON records as the client reads them: only the fields some client module uses.
// The name sets (tiers, value kinds, cell states, kernels) come from the generated definitions.
import type {
  DetailTier,
  LayoutKernelName,
  RecordCellState,
  TypedValueKind,
} from '../generated/wire-types.js';

export type { DetailTier, LayoutKernelName, RecordCellState, TypedValueKind };

export interface BoundInfo {
  returned: number;
  total: number;
  truncated: boolean;
}

/** A revision is decimal digits of any length: compared as an integer, never as a float. */
export interface RevisionStamp {
  generation: string;
  revision: string;
}

export interface RevisionConflict {
  code: string;
  expected: RevisionStamp;
  actual: RevisionStamp;
  message: string;
}

export interface NodeHandle {
  generation: string;
  node_id: number;
}

export type TypedValue =
  | { type: 'unique-id' | 'int64'; value: string }
  | { type: 'float64'; value: number }
  | { type: 'string' | 'date' | 'timestamp'; value: string }
  | { type: 'boolean'; value: boolean }
  | { type: 'point'; value: { lat: number; lon: number } }
  | { type: 'duration'; value: { months: number; days: number; seconds: number } }
  | { type: 'list'; value: TypedValue[] }
  | { type: 'map'; value: Array<[string, TypedValue]> }
  | { type: 'null'; value?: undefined };

export type RecordCell =
  | { state: 'value'; value: TypedValue }
  | { state: 'null' }
  | { state: 'missing' }
  | { state: 'unavailable'; reason: string }
  | { state: 'truncated'; preview: string; reason: string };

export type FieldRef =
  | { kind: 'property'; name: string }
  | { kind: 'derived'; calculation_id: string; column: string };

export type ViewReference = { kind: 'node'; handle: NodeHandle } | { kind: 'type'; name: string };

export interface SessionInfo {
  generation: string;
  protocol_version: number;
  core_version: string;
  graph: string;
  tier: DetailTier;
  max_expansion_nodes: number;
  max_query_rows: number;
  query_timeout_secs: number;
  stats: { node_count: number; edge_count: number; node_type_count: number };
  request_id?: string | null;
}

export interface MetaGraphNode {
  slot: number;
  name: string;
  count: number;
  capabilities: string[];
  supporting: boolean;
}

export interface MetaGraphEdge {
  source_slot: number;
  target_slot: number;
  name: string;
  count: number;
}

export interface MetaGraphMeta {
  protocol_version: number;
  tier: DetailTier;
  stats: {
    node_count: number;
    edge_count: number;
    node_type_count: number;
    relationship_type_count: number;
    core_type_count: number;
  };
  nodes: MetaGraphNode[];
  edges: MetaGraphEdge[];
  node_bound: BoundInfo;
  edge_bound: BoundInfo;
}

export interface SliceNode {
  slot: number;
  node_id: number;
  node_type: string;
  title: string;
  key?: unknown;
  handle: NodeHandle;
}

export interface ViewEdge {
  meta: boolean;
  edge_id: number | null;
}

export interface GraphSliceMeta {
  first_slot: number;
  nodes: SliceNode[];
  tombstones: number[];
  edges: ViewEdge[];
  bound: BoundInfo;
  link_bound: BoundInfo;
}

export interface CalculationField {
  field: FieldRef;
  label: string;
  value_type: string;
}

export interface CalculationMeta {
  id: string;
  kind: string;
  input_stamp: RevisionStamp;
  input_subset_revision: string;
  node_count: number;
  edge_count: number;
  fields: CalculationField[];
  semantics: string;
}

/** One filter of the shared subset: its id, whether it is in force, and what it keeps. */
export interface SubsetFilter {
  id: string;
  enabled: boolean;
  predicate: SubsetPredicate;
}

export type SubsetPredicate =
  | { kind: 'type'; node_types: string[] }
  | { kind: 'relation'; names: string[] }
  | { kind: 'hide-isolated' }
  | { kind: 'missing'; field: FieldRef; include_null: boolean; include_missing: boolean }
  | { kind: 'numeric-range'; field: FieldRef; include_null: boolean; include_missing: boolean; min: TypedValue | null; max: TypedValue | null }
  | { kind: 'category'; field: FieldRef; include_null: boolean; include_missing: boolean; values: TypedValue[] };

/** How one filter's field is spread over its input nodes, as the server counted it. */
export interface SubsetDistribution {
  scope: string;
  matching_nodes: number;
  input_nodes: number;
  null: number;
  missing: number;
  unavailable: number;
  categories: { value: TypedValue; count: number }[];
  min: TypedValue | null;
  max: TypedValue | null;
  other_values: number;
}

/** The shared subset: the filters in force, what they leave visible and their distributions. */
export interface SubsetSnapshot {
  predicates: SubsetFilter[];
  counts: { visible_nodes: number; loaded_nodes: number; visible_edges: number; loaded_edges: number };
  distributions: SubsetDistribution[];
  visible_nodes: NodeHandle[];
  visible_edge_ids: number[];
}

export type ViewStorage = 'durable' | 'session';

/** The named saved view this exploration is; `dirty` once the view moved past the save. */
export interface SavedViewMarker {
  storage: ViewStorage;
  name: string;
  content_revision: string;
  dirty: boolean;
  selected: ViewReference[];
}

/** What one recovery checkpoint's change was; members that do not apply are null. */
export interface HistoryAction {
  kind: string;
  label: string | null;
  node_type: string | null;
  relationship: string | null;
  direction: string | null;
  query: string | null;
  query_truncated: boolean;
  nodes: BoundInfo | null;
  relations: BoundInfo | null;
}

export interface HistoryEntry {
  id: string;
  before: RevisionStamp;
  after: RevisionStamp;
  action: HistoryAction;
}

/** The shared recovery checkpoints, oldest first; the eviction count is decimal text. */
export interface ViewHistory {
  entries: HistoryEntry[];
  oldest_available?: string | null;
  evicted_count: string;
}

/** One named view of a catalog; `saved_at` is Unix time in seconds. */
export interface CatalogEntry {
  storage: ViewStorage;
  name: string;
  saved_at: number;
}

/** The answer of the saved-view list: the views and where a save would go now. */
export interface ViewCatalog {
  views: CatalogEntry[];
  save_storage: ViewStorage;
  eligibility: { storage: ViewStorage; reason: string | null; verification_required: boolean };
  limits: {
    durable: { max_views: number; max_bytes: number };
    session: { max_views: number; max_bytes: number };
    max_view_bytes: number;
  };
}

/** The answer of a save: whether the current view is now associated with the saved name. */
export interface SaveResult {
  saved: CatalogEntry;
  marker_applied: boolean;
  dirty: boolean;
}

export interface SharedSnapshotMeta {
  stamp: RevisionStamp;
  topology_revision: string;
  subset_revision: string;
  slice: GraphSliceMeta;
  // `banner` is the server's own wording of the cut (rows for a query answer, nodes otherwise).
  last_slice: { kind?: string; bound: BoundInfo; link_bound: BoundInfo; banner?: string | null } | null;
  subset: SubsetSnapshot | null;
  selected: ViewReference[];
  highlighted: ViewReference[];
  appearance: { color_field: FieldRef | null; size_field: FieldRef | null; color_by: string | null };
  appearance_mapping: unknown;
  presentation: unknown;
  calculations: CalculationMeta[];
  caption_by: string | null;
  layout: unknown;
  layout_kernel: LayoutKernelName;
  history: ViewHistory;
  saved_view: SavedViewMarker | null;
}

export interface SharedWireMeta {
  restored: boolean;
  compacted: boolean;
  request_id: string | null;
  focus: { slots: number[] } | null;
  mutation_kind: string | null;
  snapshot: SharedSnapshotMeta;
}

/** The shared readability settings. */
export interface PresentationSettings {
  label_density: number;
  prioritize_selected_labels: boolean;
  prioritize_hovered_labels: boolean;
  edge_opacity: number;
  node_size_min: number;
  node_size_max: number;
  legend_visible: boolean;
}
