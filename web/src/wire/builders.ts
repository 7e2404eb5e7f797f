// The requests this page sends, one typed body per kind it uses and one builder each. A request
// is the JSON object written to the socket without its envelope: the ledger (requests.ts) adds
// "request_id" and "expected". The panels' request actions are built here too, so that a click
// in a card becomes its request beside the wire and nowhere else.
import type { RequestKind } from '../generated/request-kinds.js';
import type { FieldRef, LayoutKernelName, NodeHandle, PresentationSettings, SubsetFilter } from './records.js';

/** A relationship a query row names, by the handles of its two ends. */
export interface RelationshipEnds {
  source: NodeHandle;
  target: NodeHandle;
}

export type Request =
  | { type: 'cypher'; query: string; params: Record<string, unknown>; limit: number | null; as_graph: boolean }
  | { type: 'expand'; slot: number; relationship: string; direction: 'out' | 'in'; limit: number | null }
  | { type: 'collapse' | 'preview' | 'node-detail'; slot: number }
  | { type: 'browse-type'; node_type: string; limit: number | null }
  | { type: 'search'; query: string; node_type: string | null; property: string; mode: 'contains'; limit: number | null }
  | { type: 'load-nodes'; handles: NodeHandle[] }
  | { type: 'load-entities'; nodes: NodeHandle[]; relationships: RelationshipEnds[] }
  | { type: 'appearance'; color_field: FieldRef | null; size_field: FieldRef | null }
  | { type: 'caption'; caption_by: string | null }
  | ({ type: 'presentation' } & PresentationSettings)
  | { type: 'highlight'; concept: 'selected' | 'highlighted'; slots: number[] }
  | { type: 'property-stats'; node_type: string }
  | { type: 'layout'; kernel: string; seed_slot: number | null }
  | { type: 'records'; handles: NodeHandle[]; fields: string[]; offset: number; limit: number }
  | { type: 'subset'; predicates: SubsetFilter[] }
  | { type: 'calculate'; kind: string; calculation_id?: string };

// Every body names one of the core's kinds: a misspelt "type" fails to compile.
type Holds<T extends true> = T;
export type RequestKindsChecked = Holds<Request['type'] extends RequestKind ? true : false>;

export const build = {
  cypher: (query: string, asGraph: boolean): Request => ({ type: 'cypher', query, params: {}, limit: null, as_graph: asGraph }),
  expand: (slot: number, relationship: string, direction: 'out' | 'in', limit: number | null): Request => ({
    type: 'expand',
    slot,
    relationship,
    direction,
    limit: limit ?? null,
  }),
  collapse: (slot: number): Request => ({ type: 'collapse', slot }),
  preview: (slot: number): Request => ({ type: 'preview', slot }),
  nodeDetail: (slot: number): Request => ({ type: 'node-detail', slot }),
  browseType: (nodeType: string, limit: number | null): Request => ({ type: 'browse-type', node_type: nodeType, limit: limit ?? null }),
  /** The source search: titles that contain the text, at the server's own limit. */
  search: (query: string, nodeType: string | null): Request => ({
    type: 'search',
    query,
    node_type: nodeType ?? null,
    property: 'title',
    mode: 'contains',
    limit: null,
  }),
  loadNodes: (handles: NodeHandle[]): Request => ({ type: 'load-nodes', handles }),
  loadEntities: (nodes: NodeHandle[], relationships: RelationshipEnds[]): Request => ({ type: 'load-entities', nodes, relationships }),
  appearance: (colorField: FieldRef | null, sizeField: FieldRef | null): Request => ({
    type: 'appearance',
    color_field: colorField ?? null,
    size_field: sizeField ?? null,
  }),
  caption: (property: string | null): Request => ({ type: 'caption', caption_by: property ?? null }),
  presentation: (settings: PresentationSettings): Request => ({ type: 'presentation', ...settings }),
  /** Replaces the shared selection with these slots. */
  select: (slots: number[]): Request => ({ type: 'highlight', concept: 'selected', slots }),
  propertyStats: (nodeType: string): Request => ({ type: 'property-stats', node_type: nodeType }),
  layout: (kernel: string, seedSlot: number | null): Request => ({ type: 'layout', kernel, seed_slot: seedSlot }),
  /** Replaces the shared subset's filter list. */
  subset: (predicates: SubsetFilter[]): Request => ({ type: 'subset', predicates }),
  /** A frozen calculation over the visible subset; an id recomputes that one in place. */
  calculate: (kind: string, id: string | null): Request => (id === null ? { type: 'calculate', kind } : { type: 'calculate', kind, calculation_id: id }),
  /** One page of one field's values for these nodes. */
  records: (handles: NodeHandle[], property: string, offset: number, limit: number): Request => ({
    type: 'records',
    handles,
    fields: [property],
    offset,
    limit,
  }),
};

/** The card actions that are nothing but a request. */
export interface RequestActions {
  runQuery: (query: string, showInGraph: boolean) => void;
  expand: (slot: number, relationship: string, direction: 'out' | 'in', limit: number | null) => void;
  collapse: (slot: number) => void;
  browseType: (nodeType: string, limit: number | null) => void;
  search: (query: string, nodeType: string | null) => void;
  loadHits: (handles: NodeHandle[]) => void;
  setColorBy: (field: FieldRef | null) => void;
  setSizeBy: (field: FieldRef | null) => void;
  setCaptionBy: (nodeType: string, property: string | null) => void;
  setLayoutKernel: (kernel: LayoutKernelName) => void;
}

/** The shared appearance channels a colour or size choice keeps the other of. */
export type HeldChannels = () => { color_field: FieldRef | null; size_field: FieldRef | null } | null;

/**
 * The request actions over one `send`. A blank query or search sends nothing; a colour or size
 * choice keeps the other channel as the shared view holds it; a layout goes through `layout`,
 * which knows the selection that seeds it.
 */
export function requestActions(send: (request: Request) => unknown, held: HeldChannels, layout: (kernel: LayoutKernelName) => void): RequestActions {
  return {
    runQuery: (query, asGraph) => {
      if (query.trim() !== '') send(build.cypher(query, asGraph));
    },
    expand: (slot, relationship, direction, limit) => send(build.expand(slot, relationship, direction, limit)),
    collapse: (slot) => send(build.collapse(slot)),
    browseType: (nodeType, limit) => send(build.browseType(nodeType, limit)),
    search: (query, nodeType) => {
      if (query.trim() !== '') send(build.search(query, nodeType));
    },
    loadHits: (handles) => send(build.loadNodes(handles)),
    setColorBy: (field) => send(build.appearance(field ?? null, held()?.size_field ?? null)),
    setSizeBy: (field) => send(build.appearance(held()?.color_field ?? null, field ?? null)),
    setCaptionBy: (_type, property) => send(build.caption(property ?? null)),
    setLayoutKernel: layout,
  };
}
