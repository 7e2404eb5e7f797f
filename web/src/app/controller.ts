// The explore controller: the page's state of the shared view and the one place it changes. It
// sends requests through the ledger over the connection (connection.ts; the router hands it every
// completed message), and applies each shared update to the slot view, the canvas and the cards.
// Everything shown about the shared view comes from the server's answer, never from the click
// that asked for it. The selection and inspector flow (inspector.ts), the caption reader
// (captions.ts) and the counts and status (readout.ts) are its parts.
import { markRendererMounted } from '../bench.js';
import { type CanvasHandlers, ExploreCanvas } from '../canvas/explore.js';
import { legendMapping } from '../canvas/legend.js';
import type { AppearanceMapping } from '../canvas/mapping.js';
import type { LayoutMode } from '../canvas/render.js';
import { debugState } from '../debug.js';
import { conflictText } from '../shell/status.js';
import type { GraphScope } from '../shell/workspace-model.js';
import { handleKey } from '../view/data.js';
import { calculationInputKey, fieldLabel } from '../view/fields.js';
import { presentationOf } from '../view/presentation.js';
import { SharedState } from '../view/shared.js';
import { connectedAtom } from '../view/state.js';
import { rendersGraph } from '../view/tiers.js';
import { SlotView } from '../view/view.js';
import { build, type Request } from '../wire/builders.js';
import { fnv1a } from '../wire/protocol.js';
import type {
  FieldRef,
  LayoutKernelName,
  MetaGraphMeta,
  NodeHandle,
  RevisionConflict,
  SessionInfo,
  SharedSnapshotMeta,
  SharedWireMeta,
  ViewReference,
} from '../wire/records.js';
import type { QueryTable } from '../wire/replies.js';
import { RequestLedger } from '../wire/requests.js';
import type { Transport } from '../wire/transport.js';
import { CaptionReader } from './captions.js';
import { Connection } from './connection.js';
import { SelectionFlow } from './inspector.js';
import { Readout } from './readout.js';
import { MessageRouter } from './router.js';
import type {
  ControllerParts,
  PanelsPort,
  QueryPort,
  RefusalSinks,
  SavedViewsPort,
  SnapshotCards,
  TrailPort,
  WorkspacePort,
} from './controller-ports.js';

export type { GraphScope };

export class ExploreController {
  readonly view = new SlotView();
  readonly gate = new SharedState();
  readonly ledger: RequestLedger;
  readonly canvas: ExploreCanvas;
  readonly workspace: WorkspacePort;
  readonly panels: PanelsPort;
  readonly sinks: RefusalSinks;
  readonly selection: SelectionFlow;
  readonly captions: CaptionReader;
  readonly readout: Readout;
  private readonly root: HTMLElement;
  private readonly transport: Transport;
  private readonly startupMode: LayoutMode;
  private readonly presentationControls: ControllerParts['presentation'];
  readonly query: QueryPort | undefined;
  readonly cards: SnapshotCards | undefined;
  private readonly exports: ControllerParts['exports'];
  private readonly trail: TrailPort | undefined;
  private readonly savedViews: SavedViewsPort | undefined;
  private readonly router: MessageRouter;
  private readonly connection: Connection;

  private layoutKernel = 'simulation';
  private pendingLayoutKernel: string | null = null;
  private receivedShared = false;
  lastMeta: MetaGraphMeta | null = null;
  private sharedPositionHash: string | null = null;
  sharedSelected: number[] = [];
  sharedHighlighted: number[] = [];
  searchHighlighted: number[] = [];
  private fitOnSettle = true;

  constructor(parts: ControllerParts) {
    this.root = parts.root;
    this.workspace = parts.workspace;
    this.panels = parts.panels;
    this.transport = parts.transport;
    this.sinks = parts.sinks;
    this.startupMode = parts.startupMode;
    this.exports = parts.exports;
    this.presentationControls = parts.presentation;
    this.query = parts.query;
    this.cards = parts.cards;
    this.trail = parts.trail;
    this.savedViews = parts.savedViews;
    this.ledger = new RequestLedger(parts.requestPrefix);
    this.selection = new SelectionFlow(this);
    this.readout = new Readout(this);
    this.captions = new CaptionReader({
      view: this.view,
      gate: this.gate,
      send: (request) => this.send(request),
      connected: () => connectedAtom.get(),
      redraw: () => this.redraw(),
      fail: (message) => this.fail(message),
    });
    this.router = new MessageRouter(
      this.ledger,
      {
        session: (session) => this.onSession(session),
        metaGraph: (meta, points, links) => this.onMetaGraph(meta, points, links),
        sharedUpdate: (wire, points, links) => this.applySharedUpdate(wire, points, links),
        preview: (preview) => this.selection.preview(preview),
        nodeDetail: (detail) => this.selection.nodeDetail(detail),
        search: (response) => this.selection.search(response),
        propertyStats: (stats) => this.selection.propertyStats(stats),
        queryTable: (table) => this.onQueryTable(table),
        records: (table, requestId) => void this.captions.receive(table, requestId),
        refusal: (message, requestId, conflict) => this.onRefusal(message, requestId, conflict),
        serverError: (message) => this.tell(message),
      },
      (message) => this.fail(message),
    );
    this.connection = new Connection(parts.transport, this.router, {
      changed: (connected) => {
        this.workspace.setConnected(connected);
        if (connected) return;
        this.presentationControls?.disconnected();
        this.cards?.calculations.disconnected();
        this.captions.abandon();
      },
      tell: (message) => this.tell(message),
      fail: (message) => this.fail(message),
      shown: () => this.readout.failure,
      renderStatus: () => this.renderStatus(),
    });
    const handlers: CanvasHandlers = {
      select: (slot) => this.selection.selectSlot(slot),
      clear: () => this.selection.clearSelection(),
      redrawn: () => this.afterRedraw(),
      settled: () => this.settled(),
    };
    this.canvas = new ExploreCanvas(parts.workspace.graphHost, parts.startupMode, (message) => this.fail(message), handlers, parts.workspace.canvasHost);
    this.canvas.caption = (slot) => this.captions.caption(slot);
    this.canvas.insets = () => parts.workspace.canvasInsets();
    if (parts.startupMode === 'deterministic') this.panels.hideLayoutPicker();
  }

  // ---- wire ------------------------------------------------------------------------------

  connect(): void {
    this.connection.connect();
  }

  /** Sends one request; returns the id it used, or '' when there is no socket to carry it. */
  send(request: Request): string {
    // Nothing is sent without a socket, so nothing waits for an answer that cannot come.
    if (!this.connection.ready()) return '';
    const outgoing = this.ledger.issue(request, this.gate.stamp());
    const slot = 'slot' in request ? request.slot : undefined;
    this.trail?.request(outgoing.id, request, slot === undefined ? null : (this.view.label(slot)?.text ?? null));
    this.transport.send(outgoing.text);
    return outgoing.id;
  }

  /** This page's selection changed: the saved views marker compares it with the saved one. */
  selectionMoved(): void {
    this.savedViews?.updateSelection();
  }

  // ---- messages ----------------------------------------------------------------------------

  onSession(session: SessionInfo): void {
    this.selection.pendingRestores.clear();
    this.gate.begin(session.generation);
    this.trail?.begin(session.generation);
    this.connection.began();
    debugState.protocolVersion = session.protocol_version;
    debugState.tier = session.tier;
    this.workspace.setSession(session);
    this.query?.session(session);
    this.renderStatus();
  }

  async onMetaGraph(meta: MetaGraphMeta, points: Float32Array, links: Float32Array): Promise<void> {
    this.lastMeta = meta;
    // After a shared update the slot view is the snapshot's: a later meta-graph never reseeds it.
    if (!this.receivedShared) this.view.setMetaGraph(meta, points, links);
    debugState.tier = meta.tier;
    debugState.protocolVersion = meta.protocol_version;
    debugState.positionsHash = fnv1a(points);
    const names = meta.nodes.map((node) => node.name);
    this.panels.setNodeTypes(names);
    this.cards?.filters.setSchema(names, [...new Set(meta.edges.map((edge) => edge.name))]);
    this.query?.metaGraph(meta);
    this.workspace.setTypes(meta.nodes.map((node) => ({ slot: node.slot, name: node.name })));
    this.renderStatus();
    if (this.receivedShared) return;
    if (!rendersGraph(meta.tier)) {
      this.readout.showSummaryPanel(meta);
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
      this.readout.recomputeProjection();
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

  onQueryTable(table: QueryTable): void {
    if (this.selection.otherGeneration(table.stamp)) return;
    const bound = table.bound;
    const rows = Array.isArray(table.cells) && Array.isArray(table.cells[0]) ? table.cells[0].length : (bound?.returned ?? 0);
    debugState.queryRows = rows;
    if (bound) this.readout.noteTruncation(bound.truncated, bound.returned, bound.total, 'rows', null);
    this.query?.showQueryTable(table);
    this.renderStatus();
  }

  /** A refusal goes to the card whose request it refuses. */
  onRefusal(message: string, requestId: string | undefined, revisionConflict: RevisionConflict | undefined): void {
    const conflict = revisionConflict !== undefined;
    this.trail?.refuse(requestId);
    if (requestId !== undefined && requestId === this.selection.pendingGraphFocus) this.selection.pendingGraphFocus = null;
    // A refused caption page ends the caption read that waits for it.
    if (this.captions.refused(requestId, message)) return;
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
    // A query's refusal belongs with the query results; any other is told where the user acted,
    // without moving them to another destination or wiping the last query's table.
    if (kind === 'cypher') return this.sinks.queryError(message);
    this.tell(message);
  }

  // ---- shared updates ----------------------------------------------------------------------

  async applySharedUpdate(wire: SharedWireMeta, points: Float32Array, links: Float32Array): Promise<void> {
    const previous = this.gate.snapshot;
    const meta = this.lastMeta;
    if (meta === null) return;
    const snapshot = wire.snapshot;
    if (!this.gate.accept(snapshot)) {
      if (this.gate.needsResync) this.connection.resync();
      return;
    }
    if (previous === null) this.connection.current();
    if (wire.compacted) debugState.compactions += 1;
    const firstUpdate = !this.receivedShared;
    this.receivedShared = true;
    const acknowledged = this.ledger.acknowledge(wire.request_id);
    this.captions.revisionMoved();
    this.root.dataset.sharedRevision = snapshot.stamp.revision;
    this.root.dataset.sharedGeneration = snapshot.stamp.generation;
    this.root.dataset.subsetRevision = snapshot.subset_revision;
    this.exports?.update(snapshot);

    const before = new Set<string>();
    for (const label of this.view.labels.values()) if (label.handle) before.add(handleKey(label.handle));
    const after = new Set(snapshot.slice.nodes.map((node) => handleKey(node.handle)));
    let added = 0;
    for (const key of after) if (!before.has(key)) added += 1;
    let removed = 0;
    for (const key of before) if (!after.has(key)) removed += 1;
    this.trail?.acknowledge(wire, added, removed);
    const firstAdmission = this.readout.instancesOnScreen() === 0 && snapshot.slice.nodes.length > 0;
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
    if (wire.restored || emptiedByCollapse) this.readout.showScope(snapshot.slice.nodes.length > 0 ? 'instances' : 'schema');
    if (firstUpdate && this.readout.instancesOnScreen() > 0) this.readout.showScope('instances');
    if (wire.mutation_kind !== null) {
      debugState.lastSliceKind = wire.mutation_kind;
      if (wire.mutation_kind !== 'collapse' && this.readout.instancesOnScreen() > 0) this.readout.showScope('instances');
    }
    const bounded = snapshot.last_slice ?? snapshot.slice;
    if (wire.mutation_kind !== null && acknowledged === 'cypher' && wire.request_id === this.ledger.latest('cypher')) {
      this.query?.showGraphResult(bounded.bound.returned, added);
    }
    // A query answer cut by its row limit is counted in rows, which only the server knows: a
    // query's banner is taken as the server words it; every other bound is worded here.
    const queryBanner = snapshot.last_slice?.kind === 'query' ? snapshot.last_slice.banner : undefined;
    this.readout.noteTruncation(bounded.bound.truncated, bounded.bound.returned, bounded.bound.total, 'nodes', bounded.link_bound, queryBanner);

    const presentation = presentationOf(snapshot.presentation);
    const previousPresentation = previous ? presentationOf(previous.presentation) : null;
    this.canvas.presentation = presentation;
    this.presentationControls?.update(presentation, wire.request_id);
    this.canvas.legend.setVisible(presentation.legend_visible);
    this.savedViews?.update(snapshot);
    if (previousPresentation !== null && previousPresentation.edge_opacity !== presentation.edge_opacity) {
      this.canvas.surface?.graph.setConfigPartial({ linkOpacity: presentation.edge_opacity });
    }
    if (this.cards) {
      this.cards.filters.setCalculations(snapshot.calculations ?? []);
      if (snapshot.subset) this.cards.filters.update(snapshot.subset);
      this.cards.records.update(snapshot);
      this.cards.calculations.update(snapshot, wire.request_id);
    }

    const authority = layoutChanged || (topologyChanged && this.layoutKernel !== 'simulation') ? 'server' : undefined;
    await this.redraw(topologyChanged, authority);

    if (firstAdmission || emptiedByCollapse || (firstUpdate && this.readout.instancesOnScreen() > 0) || (layoutChanged && snapshot.layout)) {
      this.canvas.fitToVisible();
    }
    if (wire.focus) this.applyFocus(wire.focus.slots);
    if (this.selection.pendingGraphFocus !== null && wire.request_id === this.selection.pendingGraphFocus) {
      this.selection.pendingGraphFocus = null;
      this.selection.focusSelection();
    }
    if (topologyChanged && this.layoutKernel === 'simulation') {
      this.fitOnSettle = firstAdmission;
      this.canvas.reheat();
    }
    this.captions.refetch();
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
      this.selection.carryOver(heldReferences);
      this.canvas.resetTracked();
    } else if (layoutChanged) {
      this.view.applyLayout(points);
    }
    // The subset: instance slots whose handle the subset leaves out are hidden by the filter.
    const subset = (snapshot.subset ?? null) as { visible_nodes?: NodeHandle[]; visible_edge_ids?: number[] } | null;
    const visibleNodes = new Set((subset?.visible_nodes ?? []).map(handleKey));
    this.readout.filterHiddenSlots = new Set();
    if (subset !== null && Array.isArray(subset.visible_nodes)) {
      for (const [slot, label] of this.view.labels) if (label.handle && !visibleNodes.has(handleKey(label.handle))) this.readout.filterHiddenSlots.add(slot);
    }
    this.canvas.visibleEdgeIds = subset !== null && Array.isArray(subset.visible_edge_ids) ? new Set(subset.visible_edge_ids) : null;
    this.sharedSelected = this.resolveReferences(snapshot.selected ?? []);
    if (wire.restored) this.selection.applyRestoredSelection(wire.request_id, snapshot);
    const selectionMoved = JSON.stringify(previous?.selected ?? []) !== JSON.stringify(snapshot.selected ?? []);
    if (selectionMoved && this.canvas.interaction.allSelectedSlots.length === 0 && this.selection.localHandleCount === 0) {
      this.selection.followShared(this.sharedSelected);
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
    const presentation = presentationOf(snapshot.presentation);
    const previousPresentation = previous ? presentationOf(previous.presentation) : null;
    if (
      encodingChanged ||
      previousPresentation === null ||
      previousPresentation.node_size_min !== presentation.node_size_min ||
      previousPresentation.node_size_max !== presentation.node_size_max
    ) {
      this.canvas.mapping.set(snapshot.appearance_mapping as AppearanceMapping | null);
    }
    // The legend is rebuilt from this at the redraw that follows, so it never describes an
    // encoding that is no longer drawn.
    this.canvas.encoding = {
      colorField: appearance.color_field ?? null,
      sizeField: appearance.size_field ?? null,
      mapping: legendMapping(snapshot.appearance_mapping),
      calculations,
    };
    this.panels.setCaptionSelection(snapshot.caption_by ?? null);
    this.captions.applySnapshot(snapshot, previous, topologyChanged, () => this.readout.instanceTypesOnScreen());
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
    const selected = this.canvas.interaction.allSelectedSlots.filter((slot) => !this.readout.hiddenSlots.has(slot) && this.view.label(slot) !== undefined);
    const seed = this.canvas.interaction.allSelectedSlots.length === 1 && selected.length === 1 ? selected[0] : null;
    this.send(build.layout(kernel, seed ?? null));
  }

  /** Frames the named slots; slots are renderer indices, so an agent names them directly. */
  applyFocus(slots: readonly number[]): void {
    debugState.focusedSlots = [...slots];
    if (!this.canvas.mounted) return;
    this.canvas.fitToSlots(slots.filter((slot) => this.view.label(slot) !== undefined && !this.readout.hiddenSlots.has(slot)));
    this.syncCounts();
  }

  settled(): void {
    if (!this.fitOnSettle || this.startupMode === 'deterministic') return;
    this.fitOnSettle = false;
    this.canvas.fitToVisible();
  }

  // ---- drawing, counts and failures ---------------------------------------------------------

  /** One path to the GPU: the hidden projection first, then a single upload. */
  async redraw(topologyChanged = false, authority?: 'server'): Promise<void> {
    this.readout.recomputeProjection();
    this.canvas.highlighted = [...new Set([...this.sharedHighlighted, ...this.searchHighlighted])];
    if (!this.canvas.mounted) {
      this.syncCounts();
      return;
    }
    await this.canvas.redraw(this.view, { topologyChanged, authority });
  }

  private afterRedraw(): void {
    this.panels.setInstanceCounts(this.readout.instanceCountsByType());
    this.panels.setGeoAvailable(this.readout.viewHasPlaceableNodes());
    debugState.exportNodes = this.readout.instancesOnScreen();
    this.exports?.setLoaded(debugState.exportNodes);
    this.syncCounts();
  }

  syncCounts(): void {
    this.readout.syncCounts();
  }

  renderStatus(): void {
    this.readout.renderStatus();
  }

  /**
   * A sentence for the status block and the notice line that is no failure of the page: a
   * refusal, a word from the server, the state of the connection; null clears it.
   */
  tell(message: string | null): void {
    this.readout.failure = message;
    this.connection.superseded();
    this.renderStatus();
  }

  /** Failures end here: the status block shows the latest and the console gets the text. */
  fail(message: string): void {
    this.readout.failure = message;
    debugState.error = message;
    this.renderStatus();
    console.error(`tarnel-visual: ${message}`);
  }
}
