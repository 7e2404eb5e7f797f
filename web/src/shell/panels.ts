// The inspector panels and the canvas's layout picker: the selection card with its expansion
// preview, the source search, the "Selected type" card and the layout picker. Every action goes to
// the controller through `PanelHandlers`; every state shown comes from the server's answer.
import type { CalculationMeta, FieldRef, LayoutKernelName, NodeHandle } from '../wire/records.js';
import { button, element, field, grouped, section } from './dom.js';
import { LayoutPicker } from './panels/layout-picker.js';
import type { ExpansionPreview, NodeDetail, PropertyStatsResponse } from '../wire/replies.js';
import type { RelationshipEnds, RequestActions } from '../wire/builders.js';
import { type PlacedSearch, SearchPanel, type SlotResolver } from './panels/search.js';
import { SelectedTypeCard } from './panels/selected-type.js';
import { SelectionCard } from './panels/selection.js';
import type { PanelHosts } from './workspace-model.js';

export type { PlacedHit, PlacedSearch } from './panels/search.js';
export { GEO_CHOICE, GEO_HINT, LAYOUT_CHOICES, layoutNote } from './panels/layout-picker.js';
export { formatCell, propertyText, requestedLimit } from './panels/selection.js';

/** A finding of the server's parser about a query. */
export interface Diagnostic {
  line: number | null;
  col: number | null;
  severity: 'error' | 'warning';
  message: string;
}

/** The graph's schema as the query editor completes it. */
export interface SchemaSource {
  labels(): string[];
  relationshipTypes(): string[];
  propertiesFor(label: string): string[];
  onChange(listener: () => void): void;
}

/** The nodes and relationships a query row names, and whether that list was cut. */
export interface QueryRowReferences {
  nodes: NodeHandle[];
  relationships: RelationshipEnds[];
  truncated: boolean;
}

/** The card actions: the request actions (built beside the wire) and the page's own. */
export interface PanelHandlers extends RequestActions {
  focusHandle: (handle: NodeHandle) => void;
  selectHandles: (handles: NodeHandle[]) => void;
  showEntities: (references: QueryRowReferences) => void;
  saveQuery: (name: string, query: string) => void | Promise<unknown>;
  deleteQuery: (name: string) => void | Promise<unknown>;
  validateQuery: (query: string) => Promise<Diagnostic[]>;
  showTypeTable: (nodeType: string) => void;
}

export class Panels {
  readonly root: HTMLDivElement;
  private readonly selection: SelectionCard;
  private readonly searchPanel: SearchPanel;
  private readonly selectedType: SelectedTypeCard;
  private readonly layout: LayoutPicker;
  private readonly tableField: HTMLLabelElement;
  private readonly tableButton: HTMLButtonElement;
  private instanceCounts = new Map<string, number>();

  constructor(
    container: HTMLElement,
    private readonly handlers: PanelHandlers,
    readonly schema: SchemaSource | null,
    hosts: PanelHosts,
  ) {
    this.root = element('div', 'trnv-panels', undefined, 'panels');
    const selection = section('Selection', 'selection-section');
    this.selection = new SelectionCard(selection.body, handlers);
    this.tableButton = button('table', 'type-table', true);
    this.tableButton.addEventListener('click', () => {
      const nodeType = this.selectedType.statsType;
      if (nodeType !== null) this.handlers.showTypeTable(nodeType);
    });
    this.tableField = field('rows', this.tableButton);
    selection.body.append(this.tableField);
    const search = section('Search source', 'search-section');
    this.searchPanel = new SearchPanel(search.body, handlers);
    this.root.append(selection.section, search.section);
    container.append(this.root);

    const selectedType = section('Selected type', 'selected-type-section');
    this.selectedType = new SelectedTypeCard(selectedType.body, handlers);
    hosts.appearance.append(selectedType.section);

    this.layout = new LayoutPicker(hosts.layout, (kernel) => this.handlers.setLayoutKernel(kernel));
    this.refreshTableAction();
  }

  clearSelection(): void {
    this.selection.clear();
  }

  /** Returns the number of relationship rows shown. */
  showPreview(preview: ExpansionPreview, detail: NodeDetail | null = null): number {
    return this.selection.show(preview, detail);
  }

  setNodeTypes(names: readonly string[]): void {
    this.searchPanel.setNodeTypes(names);
  }

  /** Returns the number of hits shown. */
  showSearch(reply: PlacedSearch): number {
    return this.searchPanel.show(reply);
  }

  refreshSearch(resolve: SlotResolver): void {
    this.searchPanel.refresh(resolve);
  }

  loadedHitSlots(): number[] {
    return this.searchPanel.loadedSlots();
  }

  setInstanceCounts(counts: ReadonlyMap<string, number> | Readonly<Record<string, number>>): void {
    this.instanceCounts = counts instanceof Map ? new Map(counts) : new Map(Object.entries(counts));
    this.refreshTableAction();
  }

  /** Returns the number of offered channels and how many of them are approximate. */
  showPropertyStats(stats: PropertyStatsResponse, caption: string | null = null): { offered: number; approximate: number } {
    const result = this.selectedType.show(stats, caption);
    this.refreshTableAction();
    return result;
  }

  setAppearanceSelection(color: FieldRef | null, size: FieldRef | null): void {
    this.selectedType.setSelection(color, size);
  }

  setCalculations(calculations: readonly CalculationMeta[]): void {
    this.selectedType.setCalculations(calculations);
  }

  setCaptionSelection(property: string | null): void {
    this.selectedType.setCaption(property);
  }

  hideLayoutPicker(): void {
    this.layout.hide();
  }

  setGeoAvailable(available: boolean): void {
    this.layout.setGeoAvailable(available);
  }

  showLayoutKernel(kernel: LayoutKernelName, liveSlots: number): void {
    this.layout.show(kernel, liveSlots);
  }

  showLayoutError(message: string): void {
    this.layout.showError(message);
  }

  private refreshTableAction(): void {
    const nodeType = this.selectedType.statsType;
    const loaded = nodeType === null ? 0 : (this.instanceCounts.get(nodeType) ?? 0);
    this.tableField.hidden = loaded <= 0;
    this.tableButton.textContent = `table of ${grouped.format(loaded)} loaded`;
  }
}
