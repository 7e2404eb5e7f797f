// What the explore controller asks of the parts around it: the workspace shell, the inspector
// panels, the cards that take refusals, snapshots and the selection, the query cards, the trail
// and the saved views card. main.ts builds the parts; the controller sees them only through these.
import type { Panels } from '../shell/panels.js';
import type { Workspace } from '../shell/workspace.js';
import type { LayoutMode } from '../canvas/render.js';
import type { Request } from '../wire/builders.js';
import type {
  CalculationMeta,
  MetaGraphMeta,
  NodeHandle,
  PresentationSettings,
  SessionInfo,
  SharedSnapshotMeta,
  SharedWireMeta,
  SubsetSnapshot,
} from '../wire/records.js';
import type { QueryTable } from '../wire/replies.js';
import type { Transport } from '../wire/transport.js';

/** What the controller asks of the workspace shell. */
export type WorkspacePort = Pick<
  Workspace,
  | 'graphHost'
  | 'canvasHost'
  | 'canvasInsets'
  | 'status'
  | 'showGraphScope'
  | 'setSession'
  | 'setConnected'
  | 'setTypes'
  | 'setCounts'
  | 'setNotices'
  | 'setInspectedType'
  | 'openInspector'
  | 'navigate'
>;

/** What the controller asks of the inspector panels. */
export type PanelsPort = Pick<
  Panels,
  | 'clearSelection'
  | 'showPreview'
  | 'setNodeTypes'
  | 'showSearch'
  | 'refreshSearch'
  | 'loadedHitSlots'
  | 'setInstanceCounts'
  | 'showPropertyStats'
  | 'setAppearanceSelection'
  | 'setCalculations'
  | 'setCaptionSelection'
  | 'hideLayoutPicker'
  | 'setGeoAvailable'
  | 'showLayoutKernel'
  | 'showLayoutError'
>;

/** The cards that answer a refusal of their own request. */
export interface RefusalSinks {
  filters(message: string): void;
  presentation(message: string): void;
  calculations(message: string): void;
  queryError(message: string): void;
}

/**
 * The query cards: the results card takes plain query answers, the note that a query drew a
 * graph and the selection its row checkboxes follow; the schema and path card the meta-graph.
 */
export interface QueryPort {
  showQueryTable(table: QueryTable): void;
  showGraphResult(nodes: number, added: number): void;
  setRecordSelection(handles: readonly NodeHandle[]): void;
  metaGraph(meta: MetaGraphMeta): void;
  session(session: SessionInfo): void;
}

/** The cards every accepted snapshot is handed to, and the records lane the selection goes to. */
export interface SnapshotCards {
  filters: {
    setSchema(types: readonly string[], relations: readonly string[]): void;
    setCalculations(calculations: readonly CalculationMeta[]): void;
    update(subset: SubsetSnapshot): void;
  };
  calculations: { update(snapshot: SharedSnapshotMeta, requestId: string | null): void; disconnected(): void };
  records: { update(snapshot: SharedSnapshotMeta): void; setSelection(handles: readonly NodeHandle[]): void };
}

export interface ControllerParts {
  root: HTMLElement;
  workspace: WorkspacePort;
  panels: PanelsPort;
  transport: Transport;
  startupMode: LayoutMode;
  requestPrefix: string;
  sinks: RefusalSinks;
  query?: QueryPort;
  presentation?: { update(settings: PresentationSettings, requestId: string | null): void; disconnected(): void };
  cards?: SnapshotCards;
  exports?: { setLoaded(instances: number): void; update(snapshot: SharedSnapshotMeta): void };
  trail?: TrailPort;
  savedViews?: SavedViewsPort;
}

/** The exploration trail: every request sent, its refusal, and the update that accepts it. */
export interface TrailPort {
  begin(generation: string): void;
  request(id: string, request: Request, target: string | null): void;
  refuse(id: string | undefined): void;
  acknowledge(meta: SharedWireMeta, admitted: number, removed: number): void;
}

/** The saved views card: every accepted snapshot, and every change of this page's selection. */
export interface SavedViewsPort {
  update(snapshot: SharedSnapshotMeta): void;
  updateSelection(): void;
}
