// The selection and the inspector: what this page has selected (slots on the canvas and node
// handles from tables), what the shared view has selected, and the inspector's answers for the
// one node or type in focus: its expansion preview, its node detail and its type's property
// statistics, each asked for when the selection settles on one slot.
//
// The local selection is this page's own; the shared selection is the server's. When nothing is
// selected here, the inspector follows the other clients' shared selection.
import { debugState } from '../debug.js';
import { handleKey } from '../view/data.js';
import { build, type RelationshipEnds } from '../wire/builders.js';
import type { NodeHandle, RevisionStamp, SharedSnapshotMeta, ViewReference } from '../wire/records.js';
import type { ExpansionPreview, NodeDetail, PropertyStatsResponse, SearchResponse } from '../wire/replies.js';
import type { ExploreController } from './controller.js';

function referenceKey(reference: ViewReference): string {
  return reference.kind === 'type' ? `type:${reference.name}` : handleKey(reference.handle);
}

export class SelectionFlow {
  private readonly localHandles = new Map<string, NodeHandle>();
  private localSelectionEpoch = 0;
  private remoteInspectorSlot: number | null = null;
  private lastPreview: ExpansionPreview | null = null;
  private lastDetail: NodeDetail | null = null;
  /** Restores this page asked for, by request id, with the selection epoch they were sent in. */
  readonly pendingRestores = new Map<string, number>();
  /** The load-entities request whose shared update frames the selection, if one is pending. */
  pendingGraphFocus: string | null = null;
  /** The latest property statistics: a type table opens with their property names. */
  lastStats: PropertyStatsResponse | null = null;

  constructor(private readonly page: ExploreController) {}

  /** Advances whenever this page's selection changes; a restore adopts its selection only if unmoved. */
  get selectionEpoch(): number {
    return this.localSelectionEpoch;
  }

  get localHandleCount(): number {
    return this.localHandles.size;
  }

  // ---- the inspector's answers ----------------------------------------------------------------

  preview(preview: ExpansionPreview): void {
    const page = this.page;
    const slot = preview.slot;
    if (slot === undefined) return;
    const selected = page.canvas.interaction.allSelectedSlots;
    if (!selected.includes(slot) && this.remoteInspectorSlot !== slot) return;
    this.lastPreview = preview;
    if (this.lastDetail !== null && this.lastDetail.slot !== slot) this.lastDetail = null;
    if (preview.scope === 'node') {
      page.send(build.nodeDetail(slot));
    } else {
      this.lastDetail = null;
      if (preview.node_type) page.send(build.propertyStats(preview.node_type));
    }
    debugState.previewRows = page.panels.showPreview(preview, this.lastDetail);
  }

  nodeDetail(detail: NodeDetail): void {
    const preview = this.lastPreview;
    const slot = detail.slot;
    if (preview === null || preview.slot !== slot) return;
    this.lastDetail = detail;
    debugState.previewRows = this.page.panels.showPreview(preview, detail);
    const type = detail.node_type;
    if (type) this.page.send(build.propertyStats(type));
  }

  search(response: SearchResponse): void {
    const page = this.page;
    if (this.otherGeneration(response.stamp)) return;
    const hits = Array.isArray(response.hits) ? response.hits : [];
    const placed = {
      ...response,
      hits: hits.map((hit) => ({ ...hit, slot: hit.handle ? (page.view.slotForHandle(hit.handle) ?? null) : null })),
    };
    debugState.searchHits = page.panels.showSearch(placed);
    page.searchHighlighted = page.panels.loadedHitSlots();
    void page.redraw();
  }

  propertyStats(stats: PropertyStatsResponse): void {
    const page = this.page;
    this.lastStats = stats;
    const type = typeof stats.node_type === 'string' ? stats.node_type : null;
    if (type !== null) page.captions.adopt(type, stats);
    const shown = page.panels.showPropertyStats(stats, type !== null ? page.captions.propertyOf(type) : null);
    debugState.appearanceCandidates = shown.offered;
    debugState.approximateStats = shown.approximate;
    const snapshot = page.gate.snapshot;
    if (snapshot !== null) page.panels.setAppearanceSelection(snapshot.appearance.color_field, snapshot.appearance.size_field);
  }

  /** A stamp of another session generation than the one held: its answer is stale. */
  otherGeneration(stamp: RevisionStamp | null | undefined): boolean {
    const held = this.page.gate.generation;
    return stamp !== null && stamp !== undefined && held !== null && stamp.generation !== held;
  }

  private forgetAnswers(): void {
    this.lastPreview = null;
    this.lastDetail = null;
    this.page.panels.clearSelection();
  }

  // ---- this page's selection ----------------------------------------------------------------

  selectSlot(slot: number): void {
    const page = this.page;
    this.localSelectionEpoch += 1;
    this.remoteInspectorSlot = null;
    this.localHandles.clear();
    const handle = page.view.label(slot)?.handle;
    if (handle) this.localHandles.set(handleKey(handle), handle);
    this.forgetAnswers();
    page.canvas.setSelection([slot]);
    page.send(build.preview(slot));
    page.workspace.setInspectedType(page.view.label(slot)?.isType ? slot : null);
    page.workspace.openInspector();
    page.syncCounts();
    page.selectionMoved();
  }

  clearSelection(): void {
    const page = this.page;
    this.localSelectionEpoch += 1;
    this.remoteInspectorSlot = null;
    this.localHandles.clear();
    page.workspace.setInspectedType(null);
    this.forgetAnswers();
    page.canvas.setSelection([]);
    page.syncCounts();
    page.selectionMoved();
  }

  /** The workspace's clear button: the shared selection first, then the local one. */
  clearAll(): void {
    if ((this.page.gate.snapshot?.selected ?? []).length > 0) this.page.send(build.select([]));
    this.clearSelection();
  }

  selectionReferences(): ViewReference[] {
    const page = this.page;
    const out = new Map<string, ViewReference>();
    const add = (reference: ViewReference) => {
      const key = referenceKey(reference);
      if (!out.has(key)) out.set(key, reference);
    };
    for (const handle of this.localHandles.values()) add({ kind: 'node', handle });
    for (const slot of page.canvas.interaction.allSelectedSlots) {
      const label = page.view.label(slot);
      if (label?.isType) add({ kind: 'type', name: label.text });
    }
    for (const reference of page.gate.snapshot?.selected ?? []) add(reference);
    return [...out.values()];
  }

  applyRestoredSelection(requestId: string | null, snapshot: SharedSnapshotMeta): void {
    const page = this.page;
    if (requestId === null) return;
    const epoch = this.pendingRestores.get(requestId);
    this.pendingRestores.delete(requestId);
    if (epoch === undefined || epoch !== this.localSelectionEpoch) return;
    this.localHandles.clear();
    for (const reference of snapshot.selected ?? []) if (reference.kind === 'node') this.localHandles.set(handleKey(reference.handle), reference.handle);
    const slots = page.resolveReferences(snapshot.selected ?? []);
    page.canvas.interaction.setSelected(slots);
    this.remoteInspectorSlot = null;
    this.forgetAnswers();
    if (slots.length === 1) {
      page.send(build.preview(slots[0] as number));
      page.workspace.openInspector();
    }
  }

  setTableSelection(handles: readonly NodeHandle[]): void {
    const ticked = new Set(handles.map(handleKey));
    const shared = this.page.gate.snapshot?.selected ?? [];
    const kept = shared.filter((reference) => reference.kind === 'type' || ticked.has(handleKey(reference.handle)));
    if (kept.length < shared.length) this.page.send(build.select(this.page.resolveReferences(kept)));
    const sharedKeys = new Set(shared.flatMap((reference) => (reference.kind === 'node' ? [handleKey(reference.handle)] : [])));
    this.setLocalHandles(handles.filter((handle) => !sharedKeys.has(handleKey(handle)) || this.localHandles.has(handleKey(handle))));
  }

  setLocalHandles(handles: readonly NodeHandle[]): void {
    const page = this.page;
    this.localSelectionEpoch += 1;
    this.remoteInspectorSlot = null;
    this.localHandles.clear();
    for (const handle of handles) if (handle.generation === page.gate.generation) this.localHandles.set(handleKey(handle), handle);
    const slots = page.resolveReferences([...this.localHandles.values()].map((handle): ViewReference => ({ kind: 'node', handle })));
    this.forgetAnswers();
    if (slots.length === 1) page.send(build.preview(slots[0] as number));
    page.canvas.setSelection(slots);
    page.syncCounts();
    page.selectionMoved();
  }

  /** The nodes and relationships a row or a record names, shown on the canvas. */
  showEntities(references: { nodes: NodeHandle[]; relationships: RelationshipEnds[] }): void {
    const page = this.page;
    const handles = new Map<string, NodeHandle>();
    for (const handle of references.nodes) handles.set(handleKey(handle), handle);
    for (const relationship of references.relationships) {
      handles.set(handleKey(relationship.source), relationship.source);
      handles.set(handleKey(relationship.target), relationship.target);
    }
    if ([...handles.values()].some((handle) => handle.generation !== page.gate.generation)) {
      page.sinks.queryError('These graph references belong to an expired session. Run the source query again.');
      return;
    }
    this.setLocalHandles([...handles.values()]);
    page.readout.showScope('instances');
    page.workspace.navigate('explore');
    page.workspace.openInspector();
    void page.redraw();
    const unresolved = [...handles.values()].some((handle) => page.view.slotForHandle(handle) === undefined);
    if (references.relationships.length > 0 || unresolved) {
      this.pendingGraphFocus = page.send(build.loadEntities([...handles.values()], references.relationships));
    } else {
      this.focusSelection();
    }
  }

  focusSelection(): void {
    const page = this.page;
    const slots = [...new Set([...page.canvas.interaction.selectedSlots, ...page.sharedSelected])].filter((slot) => !page.readout.hiddenSlots.has(slot));
    if (slots.length === 0) return;
    page.workspace.navigate('explore');
    page.canvas.fitToSlots(slots);
  }

  // ---- after a shared update ----------------------------------------------------------------

  /**
   * The loaded nodes changed: the selection is carried over by reference (the types this page had
   * selected and its node handles), the inspector's answers are dropped and asked for again.
   */
  carryOver(heldReferences: readonly ViewReference[]): void {
    const page = this.page;
    const typeReferences = heldReferences.filter((reference) => reference.kind === 'type');
    const handleReferences = [...this.localHandles.values()].map((handle): ViewReference => ({ kind: 'node', handle }));
    page.canvas.interaction.setSelected(page.resolveReferences([...typeReferences, ...handleReferences]));
    page.panels.refreshSearch((handle) => page.view.slotForHandle(handle) ?? null);
    page.searchHighlighted = page.panels.loadedHitSlots();
    page.canvas.clearHover();
    this.forgetAnswers();
    const selected = page.canvas.interaction.allSelectedSlots;
    if (selected.length === 1) page.send(build.preview(selected[0] as number));
  }

  /** Nothing is selected here, so the inspector follows the other client's selection. */
  followShared(sharedSelected: readonly number[]): void {
    this.remoteInspectorSlot = sharedSelected.length === 1 ? (sharedSelected[0] as number) : null;
    if (this.remoteInspectorSlot !== null) {
      this.page.send(build.preview(this.remoteInspectorSlot));
      this.page.workspace.openInspector();
    }
  }
}
