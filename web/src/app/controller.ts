// The explore controller: connects the socket, turns user actions into requests, and routes every
// completed message to the state and the cards it changes. Messages are handled strictly one
// after another on one queue, the renderer's asynchronous mount included. Everything shown about
// the shared view comes from the server's answer, never from the click that asked for it.
import { handleKey } from '../view/data.js';
import { debugState } from '../debug.js';
import { markRendererMounted } from '../bench.js';
import { type CanvasHandlers, ExploreCanvas } from '../canvas/explore.js';
import { calculationInputKey, fieldLabel } from '../view/fields.js';
import type { AppearanceMapping } from '../canvas/mapping.js';
import { DEFAULT_PRESENTATION, type PresentationSettings } from '../view/presentation.js';
import { type Completed, fnv1a, ResponseAssembler } from '../wire/protocol.js';
import type { LayoutMode } from '../canvas/render.js';
import { type Request, RequestLedger } from '../wire/requests.js';
import { SharedState } from '../view/shared.js';
import { connectedAtom } from '../view/state.js';
import { conflictText, notices, statusLines, statusMarkup, summaryHeading, truncationBanner, grouped } from '../shell/status.js';
import type { ExpansionPreviewReply, NodeDetailReply, Panels, PropertyStatsReply, SearchReply } from '../shell/panels.js';
import { rendersGraph } from '../view/tiers.js';
import type { Transport, TransportHandlers } from '../wire/transport.js';
import { apiUrl } from '../wire/urls.js';
import { SlotView } from '../view/view.js';
import type { GraphScope, Workspace } from '../shell/workspace.js';
import type {
  BoundInfo,
  ExpansionPreview,
  FieldRef,
  LayoutKernelName,
  MetaGraphMeta,
  NodeDetail,
  NodeHandle,
  PropertyStatsResponse,
  RevisionStamp,
  SearchResponse,
  SessionInfo,
  SharedSnapshotMeta,
  SharedWireMeta,
  ViewReference,
} from '../wire/records.js';

export type { GraphScope };

/** What the controller asks of the workspace shell. */
export type WorkspacePort = Pick<
  Workspace,
  | 'graphHost'
  | 'canvasHost'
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

export interface ControllerParts {
  root: HTMLElement;
  workspace: WorkspacePort;
  panels: PanelsPort;
  transport: Transport;
  startupMode: LayoutMode;
  requestPrefix: string;
  sinks: RefusalSinks;
  presentation?: { update(settings: PresentationSettings, requestId: string | null): void; disconnected(): void };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function referenceKey(reference: ViewReference): string {
  return reference.kind === 'type' ? `type:${reference.name}` : handleKey(reference.handle);
}

interface PreviewRecord {
  slot?: number;
  scope?: string;
  node_type?: string;
}

export class ExploreController {
  readonly view = new SlotView();
  readonly gate = new SharedState();
  readonly ledger: RequestLedger;
  readonly canvas: ExploreCanvas;
  private readonly root: HTMLElement;
  private readonly workspace: WorkspacePort;
  private readonly panels: PanelsPort;
  private readonly transport: Transport;
  private readonly sinks: RefusalSinks;
  private readonly startupMode: LayoutMode;
  private readonly presentationControls: ControllerParts['presentation'];
  private incoming: Promise<void> = Promise.resolve();
  private assembler = new ResponseAssembler();

  private layoutKernel = 'simulation';
  private pendingLayoutKernel: string | null = null;
  private pendingGraphFocus: string | null = null;
  private receivedShared = false;
  private resyncing = false;
  private lastMeta: MetaGraphMeta | null = null;
  private lastPreview: ExpansionPreview | null = null;
  private lastDetail: NodeDetail | null = null;
  private lastStats: PropertyStatsResponse | null = null;
  private readonly captionByType = new Map<string, string | null>();
  private captionValues = new Map<number, string>();
  private readonly valueTokens = new Map<string, number>();
  private sharedPositionHash: string | null = null;
  private sharedSelected: number[] = [];
  private sharedHighlighted: number[] = [];
  private searchHighlighted: number[] = [];
  private fitOnSettle = true;

  private readonly localHandles = new Map<string, NodeHandle>();
  private localSelectionEpoch = 0;
  private remoteInspectorSlot: number | null = null;
  readonly pendingRestores = new Map<string, number>();
  private graphScope: GraphScope = 'schema';
  private schemaContext = false;
  private filterHiddenSlots = new Set<number>();
  private hiddenSlots = new Set<number>();
  private truncation: { returned: number; total: number; truncated: boolean } | null = null;
  private banner: string | null = null;
  private failure: string | null = null;
  private summary: HTMLElement | null = null;

  constructor(parts: ControllerParts) {
    this.root = parts.root;
    this.workspace = parts.workspace;
    this.panels = parts.panels;
    this.transport = parts.transport;
    this.sinks = parts.sinks;
    this.startupMode = parts.startupMode;
    this.presentationControls = parts.presentation;
    this.ledger = new RequestLedger(parts.requestPrefix);
    const handlers: CanvasHandlers = {
      select: (slot) => this.selectSlot(slot),
      clear: () => this.clearSelection(),
      redrawn: () => this.afterRedraw(),
      settled: () => this.settled(),
    };
    this.canvas = new ExploreCanvas(parts.workspace.graphHost, parts.startupMode, (message) => this.fail(message), handlers, parts.workspace.canvasHost);
    this.canvas.caption = (slot) => this.captionValues.get(slot);
    if (parts.startupMode === 'deterministic') this.panels.hideLayoutPicker();
  }

  // ---- wire ------------------------------------------------------------------------------

  connect(): void {
    // Every connection starts with a fresh assembler: a message cut off by a close must not merge
    // into the next connection's first.
    this.assembler = new ResponseAssembler();
    const handlers: TransportHandlers = {
      onFrame: (frame) => {
        let completed: Completed | null = null;
        try {
          completed = this.assembler.push(frame);
        } catch (error) {
          this.fail(messageOf(error));
        }
        debugState.lastMessageSeq = this.assembler.lastSeq;
        if (completed === null) return;
        const message = completed;
        this.incoming = this.incoming.then(() => this.handle(message)).catch((error: unknown) => this.fail(messageOf(error)));
      },
      onStatus: (connected) => {
        connectedAtom.set(connected);
        this.workspace.setConnected(connected);
        if (!connected) this.presentationControls?.disconnected();
        this.renderStatus();
      },
      onError: (message) => this.fail(message),
    };
    this.transport.connect(handlers);
  }

  /** Sends one request; returns the id it used. */
  send(request: Request): string {
    const outgoing = this.ledger.issue(request, this.gate.stamp());
    this.transport.send(outgoing.text);
    return outgoing.id;
  }

  // ---- routing -----------------------------------------------------------------------------

  async handle(message: Completed): Promise<void> {
    if (this.ledger.superseded(message.kind, message.request_id)) return;
    switch (message.kind) {
      case 'session':
        return this.onSession(message.value);
      case 'meta-graph':
        return this.onMetaGraph(message.value.meta, message.value.points, message.value.links);
      case 'shared-update':
        return this.applySharedUpdate(message.value.meta, message.value.points, message.value.links);
      case 'preview':
        return this.onPreview(message.value);
      case 'node-detail':
        return this.onNodeDetail(message.value);
      case 'search':
        return this.onSearch(message.value);
      case 'property-stats':
        return this.onPropertyStats(message.value);
      case 'query-table':
        return this.onQueryTable(message.value, message.request_id);
      case 'error':
        return this.onError(message.value, message.request_id, message.conflict !== undefined);
      default:
        return undefined;
    }
  }

  private onSession(session: SessionInfo): void {
    this.pendingRestores.clear();
    this.gate.begin(session.generation);
    this.resyncing = false;
    debugState.protocolVersion = session.protocol_version;
    debugState.tier = session.tier;
    this.workspace.setSession(session);
    this.renderStatus();
  }

  private async onMetaGraph(meta: MetaGraphMeta, points: Float32Array, links: Float32Array): Promise<void> {
    this.lastMeta = meta;
    // After a shared update the slot view is the snapshot's: a later meta-graph never reseeds it.
    if (!this.receivedShared) this.view.setMetaGraph(meta, points, links);
    debugState.tier = meta.tier;
    debugState.protocolVersion = meta.protocol_version;
    debugState.positionsHash = fnv1a(points);
    const names = meta.nodes.map((node) => node.name);
    this.panels.setNodeTypes(names);
    this.workspace.setTypes(meta.nodes.map((node) => ({ slot: node.slot, name: node.name })));
    this.renderStatus();
    if (this.receivedShared) return;
    if (!rendersGraph(meta.tier)) {
      this.showSummaryPanel(meta);
      this.syncCounts();
      debugState.ready = true;
      return;
    }
    if (!this.canvas.mounted) {
      if (!debugState.deviceFeatures.webgl2) {
        // Without WebGL2 the renderer cannot build its device; nothing else is tried.
        this.fail('the renderer could not start: this browser gives no WebGL2 context');
        debugState.ready = true;
        return;
      }
      this.recomputeProjection();
      await this.canvas.redraw(this.view, { topologyChanged: true });
      if (!this.canvas.mounted) {
        debugState.ready = true;
        return;
      }
      this.canvas.fitToVisible();
      debugState.simRunning = this.canvas.surface?.axes.simulation ?? false;
      markRendererMounted(this.canvas.surface?.graph);
    }
    debugState.ready = true;
    this.syncCounts();
  }

  private onPreview(preview: ExpansionPreview): void {
    const record = preview as PreviewRecord;
    const slot = record.slot;
    if (slot === undefined) return;
    const selected = this.canvas.interaction.allSelectedSlots;
    if (!selected.includes(slot) && this.remoteInspectorSlot !== slot) return;
    this.lastPreview = preview;
    if (this.lastDetail !== null && (this.lastDetail as PreviewRecord).slot !== slot) this.lastDetail = null;
    if (record.scope === 'node') {
      this.send({ type: 'node-detail', slot });
    } else {
      this.lastDetail = null;
      if (record.node_type) this.send({ type: 'property-stats', node_type: record.node_type });
    }
    debugState.previewRows = this.panels.showPreview(preview as unknown as ExpansionPreviewReply, this.lastDetail as unknown as NodeDetailReply | null);
  }

  private onNodeDetail(detail: NodeDetail): void {
    const preview = this.lastPreview as PreviewRecord | null;
    const slot = (detail as PreviewRecord).slot;
    if (preview === null || preview.slot !== slot) return;
    this.lastDetail = detail;
    debugState.previewRows = this.panels.showPreview(this.lastPreview as unknown as ExpansionPreviewReply, detail as unknown as NodeDetailReply);
    const type = (detail as PreviewRecord).node_type;
    if (type) this.send({ type: 'property-stats', node_type: type });
  }

  private otherGeneration(stamp: unknown): boolean {
    const held = this.gate.generation;
    return stamp !== null && stamp !== undefined && held !== null && (stamp as RevisionStamp).generation !== held;
  }

  private onSearch(response: SearchResponse): void {
    if (this.otherGeneration(response.stamp)) return;
    const hits = Array.isArray(response.hits) ? (response.hits as { handle?: NodeHandle | null }[]) : [];
    const resolved = {
      ...response,
      hits: hits.map((hit) => ({ ...hit, slot: hit.handle ? (this.view.slotForHandle(hit.handle) ?? null) : null })),
    };
    debugState.searchHits = this.panels.showSearch(resolved as unknown as SearchReply);
    this.searchHighlighted = this.panels.loadedHitSlots();
    void this.redraw();
  }

  private onPropertyStats(stats: PropertyStatsResponse): void {
    this.lastStats = stats;
    const type = typeof stats.node_type === 'string' ? stats.node_type : null;
    if (type !== null) this.adoptCaption(type, stats);
    const shown = this.panels.showPropertyStats(stats as unknown as PropertyStatsReply, type !== null ? (this.captionByType.get(type) ?? null) : null);
    debugState.appearanceCandidates = shown.offered;
    debugState.approximateStats = shown.approximate;
    const snapshot = this.gate.snapshot;
    if (snapshot !== null) this.panels.setAppearanceSelection(snapshot.appearance.color_field, snapshot.appearance.size_field);
  }

  private onQueryTable(table: Record<string, unknown>, requestId: string | undefined): void {
    if (this.otherGeneration(table.stamp)) return;
    void requestId;
    const bound = table.bound as BoundInfo | undefined;
    const rows = Array.isArray(table.cells) && Array.isArray(table.cells[0]) ? (table.cells[0] as unknown[]).length : (bound?.returned ?? 0);
    debugState.queryRows = rows;
    if (bound) this.noteTruncation(bound.truncated, bound.returned, bound.total, 'rows', null);
    this.renderStatus();
  }

  private onError(message: string, requestId: string | undefined, conflict: boolean): void {
    if (requestId !== undefined && requestId === this.pendingGraphFocus) this.pendingGraphFocus = null;
    const refusal = this.ledger.refusal(requestId);
    if (refusal.drop) return;
    const kind = refusal.kind;
    if (kind === 'cypher' && refusal.shared && this.ledger.latest('cypher') !== requestId) return;
    if (kind === 'calculate') return this.sinks.calculations(message);
    if (kind === 'presentation') return this.sinks.presentation(message);
    if (kind === 'subset') return this.sinks.filters(conflict ? conflictText('subset', message) : message);
    if (conflict) return this.sinks.filters(conflictText(kind ?? '', message));
    if (this.pendingLayoutKernel !== null) {
      this.pendingLayoutKernel = null;
      this.panels.showLayoutKernel(this.layoutKernel as LayoutKernelName, this.view.liveCount);
      this.panels.showLayoutError(message);
      return;
    }
    this.sinks.queryError(message);
  }

  // ---- shared updates ----------------------------------------------------------------------

  private async applySharedUpdate(wire: SharedWireMeta, points: Float32Array, links: Float32Array): Promise<void> {
    const previous = this.gate.snapshot;
    const meta = this.lastMeta;
    if (meta === null) return;
    const snapshot = wire.snapshot;
    if (!this.gate.accept(snapshot)) {
      if (this.gate.needsResync && !this.resyncing) {
        // A gap: this page missed a change, and with it transient actions a later snapshot does
        // not repeat; it starts again from the server's fresh baseline.
        this.resyncing = true;
        this.transport.close();
        this.connect();
      }
      return;
    }
    if (wire.compacted) debugState.compactions += 1;
    const firstUpdate = !this.receivedShared;
    this.receivedShared = true;
    const acknowledged = this.ledger.acknowledge(wire.request_id);
    for (const key of this.valueTokens.keys()) this.valueTokens.set(key, (this.valueTokens.get(key) ?? 0) + 1);
    this.root.dataset.sharedRevision = snapshot.stamp.revision;
    this.root.dataset.sharedGeneration = snapshot.stamp.generation;
    this.root.dataset.subsetRevision = snapshot.subset_revision;

    const before = new Set<string>();
    for (const label of this.view.labels.values()) if (label.handle) before.add(handleKey(label.handle));
    const after = new Set(snapshot.slice.nodes.map((node) => handleKey(node.handle)));
    let added = 0;
    for (const key of after) if (!before.has(key)) added += 1;
    const firstAdmission = this.instancesOnScreen() === 0 && snapshot.slice.nodes.length > 0;
    const topologyChanged = previous === null || previous.topology_revision !== snapshot.topology_revision;
    const hash = fnv1a(points);
    const layoutChanged =
      previous !== null &&
      (JSON.stringify(previous.layout ?? null) !== JSON.stringify(snapshot.layout ?? null) || (!topologyChanged && hash !== this.sharedPositionHash));
    this.sharedPositionHash = hash;

    this.applyMembership(wire, previous, meta, points, links, topologyChanged, layoutChanged);
    this.applyEncoding(snapshot, previous, topologyChanged);
    this.applyLayoutKernel(snapshot);

    const emptiedByCollapse = wire.mutation_kind === 'collapse' && snapshot.slice.nodes.length === 0;
    if (wire.restored || emptiedByCollapse) this.showScope(snapshot.slice.nodes.length > 0 ? 'instances' : 'schema');
    if (firstUpdate && this.instancesOnScreen() > 0) this.showScope('instances');
    if (wire.mutation_kind !== null) {
      debugState.lastSliceKind = wire.mutation_kind;
      if (wire.mutation_kind !== 'collapse' && this.instancesOnScreen() > 0) this.showScope('instances');
    }
    void added;
    const bounded = snapshot.last_slice ?? snapshot.slice;
    this.noteTruncation(bounded.bound.truncated, bounded.bound.returned, bounded.bound.total, 'nodes', bounded.link_bound);

    const presentation = this.presentationOf(snapshot.presentation);
    const previousPresentation = previous ? this.presentationOf(previous.presentation) : null;
    this.canvas.presentation = presentation;
    this.presentationControls?.update(presentation, wire.request_id);
    this.canvas.legend.setVisible(presentation.legend_visible);
    if (previousPresentation !== null && previousPresentation.edge_opacity !== presentation.edge_opacity) {
      this.canvas.surface?.graph.setConfigPartial({ linkOpacity: presentation.edge_opacity });
    }

    const authority = layoutChanged || (topologyChanged && this.layoutKernel !== 'simulation') ? 'server' : undefined;
    await this.redraw(topologyChanged, authority);

    if (firstAdmission || emptiedByCollapse || (firstUpdate && this.instancesOnScreen() > 0) || (layoutChanged && snapshot.layout)) {
      this.canvas.fitToVisible();
    }
    if (wire.focus) this.applyFocus(wire.focus.slots);
    if (this.pendingGraphFocus !== null && wire.request_id === this.pendingGraphFocus) {
      this.pendingGraphFocus = null;
      this.focusSelection();
    }
    if (topologyChanged && this.layoutKernel === 'simulation') {
      this.fitOnSettle = firstAdmission;
      this.canvas.reheat();
    }
    void acknowledged;
    this.refetchCaptions();
  }

  private presentationOf(value: unknown): PresentationSettings {
    return value !== null && typeof value === 'object'
      ? { ...DEFAULT_PRESENTATION, ...(value as Partial<PresentationSettings>) }
      : { ...DEFAULT_PRESENTATION };
  }

  private resolveReference(reference: ViewReference): number | undefined {
    if (reference.kind === 'node') return this.view.slotForHandle(reference.handle);
    for (const slot of this.view.liveSlots()) {
      const label = this.view.label(slot);
      if (label?.isType && label.text === reference.name) return slot;
    }
    return undefined;
  }

  resolveReferences(references: readonly ViewReference[]): number[] {
    const slots: number[] = [];
    for (const reference of references) {
      const slot = this.resolveReference(reference);
      if (slot !== undefined && !slots.includes(slot)) slots.push(slot);
    }
    return slots;
  }

  referenceForSlot(slot: number): ViewReference | null {
    const label = this.view.label(slot);
    if (!label) return null;
    if (label.isType) return { kind: 'type', name: label.text };
    return label.handle ? { kind: 'node', handle: label.handle } : null;
  }

  private applyMembership(
    wire: SharedWireMeta,
    previous: SharedSnapshotMeta | null,
    meta: MetaGraphMeta,
    points: Float32Array,
    links: Float32Array,
    topologyChanged: boolean,
    layoutChanged: boolean,
  ): void {
    const snapshot = wire.snapshot;
    const heldReferences = this.canvas.interaction.allSelectedSlots.flatMap((slot) => this.referenceForSlot(slot) ?? []);
    if (topologyChanged) {
      this.view.replaceSnapshot(meta, snapshot.slice, points, links);
      const typeReferences = heldReferences.filter((reference) => reference.kind === 'type');
      const handleReferences = [...this.localHandles.values()].map((handle): ViewReference => ({ kind: 'node', handle }));
      this.canvas.interaction.setSelected(this.resolveReferences([...typeReferences, ...handleReferences]));
      this.panels.refreshSearch((handle) => this.view.slotForHandle(handle) ?? null);
      this.searchHighlighted = this.panels.loadedHitSlots();
      this.canvas.clearHover();
      this.lastPreview = null;
      this.lastDetail = null;
      this.panels.clearSelection();
      const selected = this.canvas.interaction.allSelectedSlots;
      if (selected.length === 1) this.send({ type: 'preview', slot: selected[0] });
      this.canvas.resetTracked();
    } else if (layoutChanged) {
      this.view.applyLayout(points);
    }
    // The subset: instance slots whose handle the subset leaves out are hidden by the filter.
    const subset = (snapshot.subset ?? null) as { visible_nodes?: NodeHandle[]; visible_edge_ids?: number[] } | null;
    const visibleNodes = new Set((subset?.visible_nodes ?? []).map(handleKey));
    this.filterHiddenSlots = new Set();
    if (subset !== null && Array.isArray(subset.visible_nodes)) {
      for (const [slot, label] of this.view.labels) if (label.handle && !visibleNodes.has(handleKey(label.handle))) this.filterHiddenSlots.add(slot);
    }
    this.canvas.visibleEdgeIds = subset !== null && Array.isArray(subset.visible_edge_ids) ? new Set(subset.visible_edge_ids) : null;
    this.sharedSelected = this.resolveReferences(snapshot.selected ?? []);
    if (wire.restored) this.applyRestoredSelection(wire.request_id, snapshot);
    const selectionMoved = JSON.stringify(previous?.selected ?? []) !== JSON.stringify(snapshot.selected ?? []);
    if (selectionMoved && this.canvas.interaction.allSelectedSlots.length === 0 && this.localHandles.size === 0) {
      // Nothing is selected here, so the inspector follows the other client's selection.
      this.remoteInspectorSlot = this.sharedSelected.length === 1 ? (this.sharedSelected[0] as number) : null;
      if (this.remoteInspectorSlot !== null) {
        this.send({ type: 'preview', slot: this.remoteInspectorSlot });
        this.workspace.openInspector();
      }
    }
    this.sharedHighlighted = this.resolveReferences(snapshot.highlighted ?? []);
  }

  private applyEncoding(snapshot: SharedSnapshotMeta, previous: SharedSnapshotMeta | null, topologyChanged: boolean): void {
    const calculations = snapshot.calculations ?? [];
    const inputKey = (field: FieldRef | null): string => (field ? calculationInputKey(field, calculations) : '');
    const appearance = snapshot.appearance ?? { color_field: null, size_field: null, color_by: null };
    const previousCalculations = previous?.calculations ?? [];
    const previousKey = (field: FieldRef | null): string => (field ? calculationInputKey(field, previousCalculations) : '');
    const encodingChanged =
      topologyChanged ||
      JSON.stringify(previous?.appearance ?? null) !== JSON.stringify(snapshot.appearance ?? null) ||
      inputKey(appearance.color_field) !== previousKey(previous?.appearance?.color_field ?? null) ||
      inputKey(appearance.size_field) !== previousKey(previous?.appearance?.size_field ?? null);
    this.panels.setCalculations(calculations);
    if (encodingChanged) {
      const colorName = appearance.color_field ? fieldLabel(appearance.color_field, calculations) : null;
      const sizeName = appearance.size_field ? fieldLabel(appearance.size_field, calculations) : null;
      if (colorName !== null) this.canvas.legend.open();
      debugState.colorBy = appearance.color_by ?? null;
      debugState.sizeBy = sizeName;
      this.panels.setAppearanceSelection(appearance.color_field, appearance.size_field);
    }
    const presentation = this.presentationOf(snapshot.presentation);
    const previousPresentation = previous ? this.presentationOf(previous.presentation) : null;
    if (
      encodingChanged ||
      previousPresentation === null ||
      previousPresentation.node_size_min !== presentation.node_size_min ||
      previousPresentation.node_size_max !== presentation.node_size_max
    ) {
      this.canvas.mapping.set(snapshot.appearance_mapping as AppearanceMapping | null);
    }
    this.panels.setCaptionSelection(snapshot.caption_by ?? null);
    const captionChanged = topologyChanged || (previous?.caption_by ?? null) !== (snapshot.caption_by ?? null);
    if (captionChanged) {
      this.captionValues = new Map();
      if (snapshot.caption_by) for (const type of this.instanceTypesOnScreen()) this.captionByType.set(type, snapshot.caption_by);
    }
  }

  private applyLayoutKernel(snapshot: SharedSnapshotMeta): void {
    const kernel = snapshot.layout_kernel ?? 'simulation';
    const before = this.layoutKernel;
    this.layoutKernel = kernel;
    debugState.layoutKernel = kernel;
    this.pendingLayoutKernel = null;
    if (kernel !== before && this.startupMode !== 'deterministic') {
      const mode: LayoutMode = kernel === 'simulation' ? 'force' : 'static';
      debugState.layoutMode = mode;
      // A change of layout is not a change of view: its settle does not move the camera.
      this.fitOnSettle = false;
      this.canvas.setLayoutMode(mode);
    }
    this.panels.showLayoutKernel(kernel, this.view.liveCount);
  }

  /** Asks the server for an arrangement; the answer is the next shared update or a refusal. */
  requestLayout(kernel: string): void {
    this.pendingLayoutKernel = kernel;
    const selected = this.canvas.interaction.allSelectedSlots.filter((slot) => !this.hiddenSlots.has(slot) && this.view.label(slot) !== undefined);
    const seed = this.canvas.interaction.allSelectedSlots.length === 1 && selected.length === 1 ? selected[0] : null;
    this.send({ type: 'layout', kernel, seed_slot: seed ?? null });
  }

  /** Frames the named slots; slots are renderer indices, so an agent names them directly. */
  applyFocus(slots: readonly number[]): void {
    debugState.focusedSlots = [...slots];
    if (!this.canvas.mounted) return;
    this.canvas.fitToSlots(slots.filter((slot) => this.view.label(slot) !== undefined && !this.hiddenSlots.has(slot)));
    this.syncCounts();
  }

  private settled(): void {
    if (!this.fitOnSettle || this.startupMode === 'deterministic') return;
    this.fitOnSettle = false;
    this.canvas.fitToVisible();
  }

  // ---- captions ----------------------------------------------------------------------------

  private adoptCaption(type: string, stats: PropertyStatsResponse): void {
    const shared = this.gate.snapshot?.caption_by ?? null;
    if (shared) {
      this.captionByType.set(type, shared);
      void this.requestValues(shared, type);
      return;
    }
    if (this.captionByType.has(type)) return;
    const candidate = typeof stats.caption_candidate === 'string' ? stats.caption_candidate : null;
    this.captionByType.set(type, candidate);
    if (candidate !== null) void this.requestValues(candidate, type);
  }

  private refetchCaptions(): void {
    for (const [type, property] of this.captionByType) if (property) void this.requestValues(property, type);
  }

  /** Reads caption values in pages of 500; a newer choice or revision cancels by token. */
  async requestValues(property: string, type: string | null): Promise<void> {
    const key = `caption:${type ?? '*'}`;
    const token = (this.valueTokens.get(key) ?? 0) + 1;
    this.valueTokens.set(key, token);
    const current = () => this.valueTokens.get(key) === token;
    const handles: NodeHandle[] = [];
    for (const label of this.view.labels.values()) if (label.handle && (type === null || label.nodeType === type)) handles.push(label.handle);
    const stamp = this.gate.stamp();
    try {
      let offset: number | null = 0;
      while (offset !== null && handles.length > 0) {
        const response = await fetch(apiUrl('api/records'), {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ handles, fields: [{ kind: 'property', name: property }], offset, limit: 500 }),
        });
        if (!response.ok) throw new Error(`Field read refused (${response.status})`);
        const table = (await response.json()) as { stamp?: RevisionStamp; rows?: { handle: NodeHandle; cells: unknown[] }[]; next_offset?: number | null };
        if (!current()) return;
        if (stamp !== null && !(table.stamp && this.gate.matches(table.stamp))) return;
        for (const row of table.rows ?? []) {
          const slot = this.view.slotForHandle(row.handle);
          const text = captionScalar(row.cells?.[0]);
          if (slot !== undefined && typeof text === 'string' && text !== '') this.captionValues.set(slot, text);
        }
        offset = typeof table.next_offset === 'number' ? table.next_offset : null;
      }
      if (current()) await this.redraw();
    } catch (error) {
      if (current()) this.fail(messageOf(error));
    }
  }

  // ---- selection ---------------------------------------------------------------------------

  selectSlot(slot: number): void {
    this.localSelectionEpoch += 1;
    this.remoteInspectorSlot = null;
    this.localHandles.clear();
    const handle = this.view.label(slot)?.handle;
    if (handle) this.localHandles.set(handleKey(handle), handle);
    this.lastPreview = null;
    this.lastDetail = null;
    this.panels.clearSelection();
    this.canvas.setSelection([slot]);
    this.send({ type: 'preview', slot });
    this.workspace.setInspectedType(this.view.label(slot)?.isType ? slot : null);
    this.workspace.openInspector();
    this.syncCounts();
  }

  clearSelection(): void {
    this.localSelectionEpoch += 1;
    this.remoteInspectorSlot = null;
    this.localHandles.clear();
    this.workspace.setInspectedType(null);
    this.lastPreview = null;
    this.lastDetail = null;
    this.panels.clearSelection();
    this.canvas.setSelection([]);
    this.syncCounts();
  }

  /** The workspace's clear button: the shared selection first, then the local one. */
  clearAll(): void {
    if ((this.gate.snapshot?.selected ?? []).length > 0) this.send({ type: 'highlight', concept: 'selected', slots: [] });
    this.clearSelection();
  }

  selectionReferences(): ViewReference[] {
    const out = new Map<string, ViewReference>();
    const add = (reference: ViewReference) => {
      const key = referenceKey(reference);
      if (!out.has(key)) out.set(key, reference);
    };
    for (const handle of this.localHandles.values()) add({ kind: 'node', handle });
    for (const slot of this.canvas.interaction.allSelectedSlots) {
      const label = this.view.label(slot);
      if (label?.isType) add({ kind: 'type', name: label.text });
    }
    for (const reference of this.gate.snapshot?.selected ?? []) add(reference);
    return [...out.values()];
  }

  applyRestoredSelection(requestId: string | null, snapshot: SharedSnapshotMeta): void {
    if (requestId === null) return;
    const epoch = this.pendingRestores.get(requestId);
    this.pendingRestores.delete(requestId);
    if (epoch === undefined || epoch !== this.localSelectionEpoch) return;
    this.localHandles.clear();
    for (const reference of snapshot.selected ?? []) if (reference.kind === 'node') this.localHandles.set(handleKey(reference.handle), reference.handle);
    const slots = this.resolveReferences(snapshot.selected ?? []);
    this.canvas.interaction.setSelected(slots);
    this.remoteInspectorSlot = null;
    this.lastPreview = null;
    this.lastDetail = null;
    this.panels.clearSelection();
    if (slots.length === 1) {
      this.send({ type: 'preview', slot: slots[0] });
      this.workspace.openInspector();
    }
  }

  setTableSelection(handles: readonly NodeHandle[]): void {
    const ticked = new Set(handles.map(handleKey));
    const shared = this.gate.snapshot?.selected ?? [];
    const kept = shared.filter((reference) => reference.kind === 'type' || ticked.has(handleKey(reference.handle)));
    if (kept.length < shared.length) this.send({ type: 'highlight', concept: 'selected', slots: this.resolveReferences(kept) });
    const sharedKeys = new Set(shared.flatMap((reference) => (reference.kind === 'node' ? [handleKey(reference.handle)] : [])));
    this.setLocalHandles(handles.filter((handle) => !sharedKeys.has(handleKey(handle)) || this.localHandles.has(handleKey(handle))));
  }

  setLocalHandles(handles: readonly NodeHandle[]): void {
    this.localSelectionEpoch += 1;
    this.remoteInspectorSlot = null;
    this.localHandles.clear();
    for (const handle of handles) if (handle.generation === this.gate.generation) this.localHandles.set(handleKey(handle), handle);
    const slots = this.resolveReferences([...this.localHandles.values()].map((handle): ViewReference => ({ kind: 'node', handle })));
    this.lastPreview = null;
    this.lastDetail = null;
    this.panels.clearSelection();
    if (slots.length === 1) this.send({ type: 'preview', slot: slots[0] });
    this.canvas.setSelection(slots);
    this.syncCounts();
  }

  /** The nodes and relationships a row or a record names, shown on the canvas. */
  showEntities(references: { nodes: NodeHandle[]; relationships: { source: NodeHandle; target: NodeHandle }[] }): void {
    const handles = new Map<string, NodeHandle>();
    for (const handle of references.nodes) handles.set(handleKey(handle), handle);
    for (const relationship of references.relationships) {
      handles.set(handleKey(relationship.source), relationship.source);
      handles.set(handleKey(relationship.target), relationship.target);
    }
    if ([...handles.values()].some((handle) => handle.generation !== this.gate.generation)) {
      this.sinks.queryError('These graph references belong to an expired session. Run the source query again.');
      return;
    }
    this.setLocalHandles([...handles.values()]);
    this.showScope('instances');
    this.workspace.navigate('explore');
    this.workspace.openInspector();
    void this.redraw();
    const unresolved = [...handles.values()].some((handle) => this.view.slotForHandle(handle) === undefined);
    if (references.relationships.length > 0 || unresolved) {
      this.pendingGraphFocus = this.send({ type: 'load-entities', nodes: [...handles.values()], relationships: references.relationships });
    } else {
      this.focusSelection();
    }
  }

  focusSelection(): void {
    const slots = [...new Set([...this.canvas.interaction.selectedSlots, ...this.sharedSelected])].filter((slot) => !this.hiddenSlots.has(slot));
    if (slots.length === 0) return;
    this.workspace.navigate('explore');
    this.canvas.fitToSlots(slots);
  }

  // ---- scope and counts --------------------------------------------------------------------

  /** The controller moving the scope itself. */
  private showScope(scope: GraphScope): void {
    if (this.graphScope === scope) return;
    this.graphScope = scope;
    this.workspace.showGraphScope(scope);
  }

  /** The workspace's scope control. */
  setScope(scope: GraphScope, schemaContext: boolean): void {
    this.graphScope = scope;
    this.schemaContext = schemaContext;
    void this.redraw();
  }

  get scope(): GraphScope {
    return this.graphScope;
  }

  recomputeProjection(): void {
    const hidden = new Set(this.filterHiddenSlots);
    for (const [slot, label] of this.view.labels) {
      if (this.graphScope === 'schema' ? !label.isType : label.isType && !this.schemaContext) hidden.add(slot);
    }
    this.hiddenSlots = hidden;
    this.canvas.hidden = hidden;
    this.canvas.interaction.setHidden(hidden);
  }

  visibleSlots(): number[] {
    return this.view.liveSlots().filter((slot) => !this.hiddenSlots.has(slot));
  }

  instancesOnScreen(): number {
    let count = 0;
    for (const label of this.view.labels.values()) if (!label.isType) count += 1;
    return count;
  }

  instanceCountsByType(): Map<string, number> {
    const counts = new Map<string, number>();
    for (const label of this.view.labels.values()) {
      if (label.isType || !label.nodeType) continue;
      counts.set(label.nodeType, (counts.get(label.nodeType) ?? 0) + 1);
    }
    return counts;
  }

  instanceTypesOnScreen(): string[] {
    return [...this.instanceCountsByType().keys()].sort();
  }

  viewHasPlaceableNodes(): boolean {
    const meta = this.lastMeta;
    if (meta === null) return false;
    const placeable = new Set(meta.nodes.filter((node) => node.capabilities.includes('geo') || node.capabilities.includes('loc')).map((node) => node.name));
    for (const label of this.view.labels.values()) if (!label.isType && label.nodeType && placeable.has(label.nodeType)) return true;
    return false;
  }

  /** One path to the GPU: the hidden projection first, then a single upload. */
  async redraw(topologyChanged = false, authority?: 'server'): Promise<void> {
    this.recomputeProjection();
    this.canvas.highlighted = [...new Set([...this.sharedHighlighted, ...this.searchHighlighted])];
    if (!this.canvas.mounted) {
      this.syncCounts();
      return;
    }
    await this.canvas.redraw(this.view, { topologyChanged, authority });
  }

  private afterRedraw(): void {
    this.panels.setInstanceCounts(this.instanceCountsByType());
    this.panels.setGeoAvailable(this.viewHasPlaceableNodes());
    debugState.exportNodes = this.instancesOnScreen();
    this.syncCounts();
  }

  syncCounts(): void {
    const view = this.view;
    const interaction = this.canvas.interaction;
    debugState.zoomLevel = this.canvas.surface ? this.canvas.surface.graph.getZoomLevel() : null;
    debugState.pointCount = view.liveCount - this.hiddenSlots.size;
    let filteredOut = 0;
    for (const slot of this.filterHiddenSlots) {
      const label = view.label(slot);
      if (!label) continue;
      if (this.graphScope === 'schema' ? label.isType : !label.isType || this.schemaContext) filteredOut += 1;
    }
    debugState.filteredOut = filteredOut;
    let links = 0;
    const visibleEdges = this.canvas.visibleEdgeIds;
    for (let j = 0; j < view.linkCount; j += 1) {
      const a = view.links[2 * j] as number;
      const b = view.links[2 * j + 1] as number;
      if (this.hiddenSlots.has(a) || this.hiddenSlots.has(b)) continue;
      if (view.label(a) === undefined || view.label(b) === undefined) continue;
      const edge = view.edges[j];
      if (edge && !edge.meta && visibleEdges && (edge.edge_id === null || !visibleEdges.has(edge.edge_id))) continue;
      links += 1;
    }
    debugState.linkCount = links;
    debugState.slotCount = view.slotCount;
    debugState.tombstoneCount = view.tombstoneCount;
    debugState.namedSlots = view.namedCount;
    debugState.hoveredSlot = interaction.hoveredSlot;
    debugState.emphasizedCount = interaction.emphasizedSlots.length;
    debugState.highlightedCount = interaction.highlightedSlots.length;
    const outlined = [...new Set([...interaction.selectedSlots, ...this.sharedSelected.filter((slot) => !this.hiddenSlots.has(slot))])];
    debugState.selectedCount = outlined.length;

    const references = this.selectionReferences();
    const selectedHandles = references.flatMap((reference) => (reference.kind === 'node' ? [reference.handle] : []));
    let loaded = 0;
    let visible = 0;
    for (const [slot, label] of view.labels) {
      if (label.isType) continue;
      loaded += 1;
      if (!this.filterHiddenSlots.has(slot)) visible += 1;
    }
    const hiddenSelected = selectedHandles.filter((handle) => {
      const slot = view.slotForHandle(handle);
      return slot === undefined || this.hiddenSlots.has(slot);
    }).length;
    this.workspace.setCounts({
      loaded,
      visible,
      selected: selectedHandles.length,
      hiddenSelected,
      types: view.liveCount - loaded,
      hasSelection: references.length > 0,
      canFocus: this.canvas.mounted && outlined.length > 0,
      sharedSelection: (this.gate.snapshot?.selected ?? []).length > 0,
    });
    debugState.truncation = this.truncation ? { ...this.truncation, banner: this.banner } : null;
    this.renderStatus();
  }

  /** Run for every bounded answer, cut or not, so that a complete answer clears the banner. */
  noteTruncation(truncated: boolean, returned: number, total: number, unit: string, linkBound: BoundInfo | null): void {
    this.truncation = { returned, total, truncated };
    this.banner = truncationBanner(truncated, returned, total, unit, linkBound);
    this.syncCounts();
  }

  renderStatus(): void {
    const meta = this.lastMeta;
    const lines = statusLines({
      connected: connectedAtom.get(),
      tier: debugState.tier,
      meta: meta
        ? { nodeCount: meta.stats.node_count, edgeCount: meta.stats.edge_count, nodeBound: meta.node_bound, edgeBound: meta.edge_bound }
        : null,
      slotCount: this.view.slotCount,
      tombstoneCount: this.view.tombstoneCount,
      filterLine: null,
      banner: this.banner,
      noWebGL2: !debugState.deviceFeatures.webgl2,
      failure: this.failure,
    });
    this.workspace.status.innerHTML = statusMarkup(lines);
    this.workspace.setNotices(notices(null, this.banner, this.failure));
  }

  showSummaryPanel(meta: MetaGraphMeta): void {
    this.summary?.remove();
    const panel = document.createElement('div');
    panel.className = 'trnv-panel';
    panel.dataset.testid = 'schema-summary';
    panel.style.pointerEvents = 'none';
    const card = document.createElement('div');
    card.className = 'trnv-panel-inner';
    const heading = document.createElement('h2');
    heading.textContent = summaryHeading(meta.stats.core_type_count);
    const list = document.createElement('dl');
    list.className = 'trnv-summary-list';
    const rows: [string, number][] = [
      ['nodes', meta.stats.node_count],
      ['edges', meta.stats.edge_count],
      ['node types', meta.stats.node_type_count],
      ['relationship types', meta.stats.relationship_type_count],
    ];
    for (const [name, value] of rows) {
      const term = document.createElement('dt');
      term.textContent = name;
      const figure = document.createElement('dd');
      figure.textContent = grouped(value);
      figure.style.textAlign = 'right';
      list.append(term, figure);
    }
    card.append(heading, list);
    panel.append(card);
    this.workspace.graphHost.append(panel);
    this.summary = panel;
  }

  /** Failures end here: the status block shows the latest and the console gets the text. */
  fail(message: string): void {
    this.failure = message;
    debugState.error = message;
    this.renderStatus();
    console.error(`tarnel-visual: ${message}`);
  }
}

/** A record cell's scalar: only a value cell has one; big integers stay text unless safe. */
export function captionScalar(cell: unknown): unknown {
  if (cell === null || typeof cell !== 'object') return undefined;
  const record = cell as { state?: string; value?: { type?: string; value?: unknown } };
  if (record.state !== 'value' || !record.value || record.value.type === 'null') return undefined;
  const { type, value } = record.value;
  if ((type === 'int64' || type === 'unique-id') && typeof value === 'string') {
    const number = Number(value);
    return Number.isSafeInteger(number) ? number : value;
  }
  return value;
}
