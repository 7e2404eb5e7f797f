// What the page reads out about the view: the graph scope (schema or instances) and the slots it
// and the subset filter hide, the counts of loaded, visible and selected nodes, the truncation
// banner, the status block and the summary panel of a tier that draws no graph.
import { debugState } from '../debug.js';
import { filterLine } from '../filters/filter-line.js';
import { grouped, notices, statusLines, statusMarkup, summaryHeading, truncationBanner } from '../shell/status.js';
import type { GraphScope } from '../shell/workspace-model.js';
import { connectedAtom } from '../view/state.js';
import type { BoundInfo, MetaGraphMeta } from '../wire/records.js';
import type { ExploreController } from './controller.js';

export class Readout {
  private graphScope: GraphScope = 'schema';
  private schemaContext = false;
  /** Instance slots the subset leaves out. */
  filterHiddenSlots = new Set<number>();
  /** Every slot hidden on the canvas: the filter's and the scope's. */
  hiddenSlots = new Set<number>();
  private truncation: { returned: number; total: number; truncated: boolean } | null = null;
  private banner: string | null = null;
  /** The latest failure, shown in the status block. */
  failure: string | null = null;
  private summary: HTMLElement | null = null;

  constructor(private readonly page: ExploreController) {}

  /** The controller moving the scope itself. */
  showScope(scope: GraphScope): void {
    if (this.graphScope === scope) return;
    this.graphScope = scope;
    this.page.workspace.showGraphScope(scope);
  }

  /** The workspace's scope control. */
  setScope(scope: GraphScope, schemaContext: boolean): void {
    this.graphScope = scope;
    this.schemaContext = schemaContext;
    void this.page.redraw();
  }

  get scope(): GraphScope {
    return this.graphScope;
  }

  recomputeProjection(): void {
    const hidden = new Set(this.filterHiddenSlots);
    for (const [slot, label] of this.page.view.labels) {
      if (this.graphScope === 'schema' ? !label.isType : label.isType && !this.schemaContext) hidden.add(slot);
    }
    this.hiddenSlots = hidden;
    this.page.canvas.hidden = hidden;
    this.page.canvas.interaction.setHidden(hidden);
  }

  visibleSlots(): number[] {
    return this.page.view.liveSlots().filter((slot) => !this.hiddenSlots.has(slot));
  }

  instancesOnScreen(): number {
    let count = 0;
    for (const label of this.page.view.labels.values()) if (!label.isType) count += 1;
    return count;
  }

  instanceCountsByType(): Map<string, number> {
    const counts = new Map<string, number>();
    for (const label of this.page.view.labels.values()) {
      if (label.isType || !label.nodeType) continue;
      counts.set(label.nodeType, (counts.get(label.nodeType) ?? 0) + 1);
    }
    return counts;
  }

  instanceTypesOnScreen(): string[] {
    return [...this.instanceCountsByType().keys()].sort();
  }

  viewHasPlaceableNodes(): boolean {
    const meta = this.page.lastMeta;
    if (meta === null) return false;
    const placeable = new Set(meta.nodes.filter((node) => node.capabilities.includes('geo') || node.capabilities.includes('loc')).map((node) => node.name));
    for (const label of this.page.view.labels.values()) if (!label.isType && label.nodeType && placeable.has(label.nodeType)) return true;
    return false;
  }

  syncCounts(): void {
    const view = this.page.view;
    const interaction = this.page.canvas.interaction;
    debugState.zoomLevel = this.page.canvas.surface ? this.page.canvas.surface.graph.getZoomLevel() : null;
    debugState.pointCount = view.liveCount - this.hiddenSlots.size;
    let filteredOut = 0;
    for (const slot of this.filterHiddenSlots) {
      const label = view.label(slot);
      if (!label) continue;
      if (this.graphScope === 'schema' ? label.isType : !label.isType || this.schemaContext) filteredOut += 1;
    }
    debugState.filteredOut = filteredOut;
    let links = 0;
    const visibleEdges = this.page.canvas.visibleEdgeIds;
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
    const outlined = [...new Set([...interaction.selectedSlots, ...this.page.sharedSelected.filter((slot) => !this.hiddenSlots.has(slot))])];
    debugState.selectedCount = outlined.length;

    const references = this.page.selection.selectionReferences();
    const selectedHandles = references.flatMap((reference) => (reference.kind === 'node' ? [reference.handle] : []));
    this.page.query?.setRecordSelection(selectedHandles);
    this.page.cards?.records.setSelection(selectedHandles);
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
    this.page.workspace.setCounts({
      loaded,
      visible,
      selected: selectedHandles.length,
      hiddenSelected,
      types: view.liveCount - loaded,
      hasSelection: references.length > 0,
      canFocus: this.page.canvas.mounted && outlined.length > 0,
      sharedSelection: (this.page.gate.snapshot?.selected ?? []).length > 0,
    });
    debugState.truncation = this.truncation ? { ...this.truncation, banner: this.banner } : null;
    this.renderStatus();
  }

  /** Run for every bounded answer, cut or not, so that a complete answer clears the banner. */
  noteTruncation(truncated: boolean, returned: number, total: number, unit: string, linkBound: BoundInfo | null, serverBanner?: string | null): void {
    this.truncation = { returned, total, truncated };
    this.banner = typeof serverBanner === 'string' ? serverBanner : truncationBanner(truncated, returned, total, unit, linkBound);
    this.syncCounts();
  }

  /** The filter line over the current scope's slots: those the subset leaves shown, of all drawn. */
  private scopeFilterLine(): string | null {
    let total = 0;
    let shown = 0;
    for (const [slot, label] of this.page.view.labels) {
      if (this.graphScope === 'schema' ? !label.isType : label.isType && !this.schemaContext) continue;
      total += 1;
      if (!this.filterHiddenSlots.has(slot)) shown += 1;
    }
    return filterLine(shown, total);
  }

  renderStatus(): void {
    const meta = this.page.lastMeta;
    const line = this.scopeFilterLine();
    const lines = statusLines({
      connected: connectedAtom.get(),
      tier: debugState.tier,
      meta: meta
        ? { nodeCount: meta.stats.node_count, edgeCount: meta.stats.edge_count, nodeBound: meta.node_bound, edgeBound: meta.edge_bound }
        : null,
      slotCount: this.page.view.slotCount,
      tombstoneCount: this.page.view.tombstoneCount,
      filterLine: line,
      banner: this.banner,
      noWebGL2: !debugState.deviceFeatures.webgl2,
      failure: this.failure,
    });
    this.page.workspace.status.innerHTML = statusMarkup(lines);
    this.page.workspace.setNotices(notices(line, this.banner, this.failure));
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
    this.page.workspace.graphHost.append(panel);
    this.summary = panel;
  }
}
