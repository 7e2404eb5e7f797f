// The page's chrome and local navigation: header, destinations, graph scope, canvas controls,
// inspector, drawers, counts and notices. It holds no graph data; it builds the hosts that the
// canvas and the cards mount into and reports what the person asked for through handlers.
// Everything here is local to this page and never shared with other browsers.

import type { CanvasInsets } from '../canvas/explore.js';
import { button, element, grouped } from './dom.js';

import {
  DESTINATIONS, DESTINATION_TEXT, DRAWER_TEXT, ZOOM_STEP, countsTooltip, destinationForKey, graphDisplayName,
  scopeLabelText, sourceCountText,
} from './workspace-model.js';
import type {
  Destination, DrawerName, GraphScope, Notice, PanelHosts, ScopeCounts, WorkspaceHandlers, WorkspaceSession,
} from './workspace-model.js';

const FOCUSABLE = 'button, input, select, textarea, [tabindex="0"]';

function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (node) => !(node as HTMLButtonElement).disabled && node.closest('[hidden]') === null,
  );
}

function modalDialogOpen(): boolean {
  for (const dialog of document.querySelectorAll('dialog[open]')) {
    try {
      if (dialog.matches(':modal')) return true;
    } catch {
      return true;
    }
  }
  return false;
}

export class Workspace {
  readonly graphHost: HTMLDivElement;
  readonly canvasHost: HTMLDivElement;
  readonly status: HTMLPreElement;
  readonly savedViewsHost: HTMLDivElement;
  readonly exportHost: HTMLDivElement;
  readonly panelHosts: PanelHosts;

  private destination: Destination = 'explore';
  private scope: GraphScope = 'schema';
  private dataScope = 'Data · visible records';
  private openDrawer: DrawerName | null = null;
  private returnFocus: HTMLElement | null = null;
  private counts: ScopeCounts = {
    loaded: 0,
    visible: 0,
    selected: 0,
    hiddenSelected: 0,
    types: 0,
    hasSelection: false,
    canFocus: false,
  };

  private readonly graphName: HTMLElement;
  private readonly connection: HTMLSpanElement;
  private readonly tabs = new Map<Destination, HTMLButtonElement>();
  private readonly sections = new Map<Destination, HTMLElement>();
  private readonly drawerButtons = new Map<DrawerName, HTMLButtonElement>();
  private readonly drawerBodies = new Map<DrawerName, HTMLDivElement>();
  private readonly drawer: HTMLElement;
  private readonly drawerTitle: HTMLHeadingElement;
  private readonly drawerClose: HTMLButtonElement;
  private readonly scopeLabel: HTMLSpanElement;
  private readonly sourceCount: HTMLSpanElement;
  private readonly scopeCounts: HTMLSpanElement;
  private readonly scopeButtons = new Map<GraphScope, HTMLButtonElement>();
  private readonly schemaContext: HTMLInputElement;
  private readonly typePicker: HTMLSelectElement;
  private readonly focusButton: HTMLButtonElement;
  private readonly rowsButton: HTMLButtonElement;
  private readonly clearButton: HTMLButtonElement;
  private readonly inspectButton: HTMLButtonElement;
  private readonly inspector: HTMLElement;
  private readonly inspectorClose: HTMLButtonElement;
  private readonly emptyState: HTMLDivElement;
  private readonly graphNavigation: HTMLDivElement;
  private readonly canvasControls: HTMLDivElement;
  private readonly notice: HTMLDivElement;

  constructor(
    private readonly root: HTMLElement,
    private readonly handlers: WorkspaceHandlers,
  ) {
    root.classList.add('trnv-root');

    // 1. Header.
    const header = element('header', 'trnv-workspace-header');
    const identity = element('div', 'trnv-graph-identity');
    this.graphName = element('strong', undefined, 'Knowledge graph', 'graph-name');
    identity.append(element('span', 'trnv-wordmark', 'tarnel'), this.graphName);
    this.savedViewsHost = element('div', undefined, undefined, 'saved-views-host');
    this.exportHost = element('div', undefined, undefined, 'export-host');
    this.connection = element('span', 'trnv-connection', 'connecting', 'connection');
    const details = element('details', 'trnv-session-details');
    this.status = element('pre', 'trnv-status', undefined, 'status');
    details.append(element('summary', undefined, 'Details'), this.status);
    header.append(identity, this.savedViewsHost, this.exportHost, this.connection, details);

    // 2. Navigation: destinations and drawer buttons.
    const navigation = element('nav', 'trnv-workspace-navigation');
    navigation.setAttribute('aria-label', 'Workspace');
    const tabList = element('div', 'trnv-destination-tabs');
    tabList.setAttribute('role', 'tablist');
    tabList.setAttribute('aria-label', 'Workspace destination');
    for (const destination of DESTINATIONS) {
      const tab = button(DESTINATION_TEXT[destination], `destination-${destination}`);
      tab.id = `destination-${destination}`;
      tab.setAttribute('role', 'tab');
      tab.setAttribute('aria-controls', `workspace-${destination}`);
      tab.addEventListener('click', () => this.navigate(destination));
      this.tabs.set(destination, tab);
      tabList.append(tab);
    }
    tabList.addEventListener('keydown', (event) => {
      const next = destinationForKey(this.destination, event.key);
      if (next === null) return;
      event.preventDefault();
      this.navigate(next);
      this.tabs.get(next)?.focus();
    });
    const actions = element('div', 'trnv-workspace-actions');
    for (const name of ['filters', 'appearance'] as const) {
      const toggle = button(DRAWER_TEXT[name], `drawer-${name}`);
      toggle.setAttribute('aria-expanded', 'false');
      toggle.setAttribute('aria-controls', 'workspace-drawer');
      toggle.addEventListener('click', () => this.toggleDrawer(name));
      this.drawerButtons.set(name, toggle);
      actions.append(toggle);
    }
    navigation.append(tabList, actions);

    // 3. Scope line.
    const scopeLine = element('div', 'trnv-scope-line');
    this.scopeLabel = element('span', 'trnv-scope-label', undefined, 'scope-label');
    this.sourceCount = element('span', 'trnv-source-count', 'Source loading…', 'source-count');
    this.scopeCounts = element('span', 'trnv-scope-counts');
    scopeLine.append(this.scopeLabel, this.sourceCount, this.scopeCounts);

    // 4. Body: Explore (graph host and inspector), Data, Query, drawer.
    const body = element('div', 'trnv-workspace-body');
    const explore = element('section', 'trnv-explore', undefined, 'workspace-explore');
    explore.id = 'workspace-explore';
    explore.setAttribute('role', 'tabpanel');
    explore.setAttribute('aria-labelledby', 'destination-explore');
    this.sections.set('explore', explore);

    this.graphHost = element('div', 'trnv-graph-host', undefined, 'graph-host');
    this.canvasHost = element('div', 'trnv-canvas', undefined, 'canvas');
    const controls = element('div', 'trnv-canvas-controls');
    this.canvasControls = controls;
    controls.setAttribute('role', 'toolbar');
    controls.setAttribute('aria-label', 'Canvas controls');
    const fit = button('Fit visible', 'fit-visible');
    fit.addEventListener('click', () => this.handlers.fitVisible());
    const zoomOut = button('−', 'zoom-out');
    zoomOut.setAttribute('aria-label', 'Zoom out');
    zoomOut.addEventListener('click', () => this.handlers.zoom(1 / ZOOM_STEP));
    const zoomIn = button('+', 'zoom-in');
    zoomIn.setAttribute('aria-label', 'Zoom in');
    zoomIn.addEventListener('click', () => this.handlers.zoom(ZOOM_STEP));
    this.focusButton = button('Focus selection', 'focus-selection');
    this.focusButton.addEventListener('click', () => this.handlers.focusSelection());
    this.rowsButton = button('Show rows', 'show-selection-rows');
    this.rowsButton.addEventListener('click', () => this.handlers.showSelectionRows());
    const layoutHost = element('div', 'trnv-canvas-layout', undefined, 'layout-host');
    controls.append(fit, zoomOut, zoomIn, this.focusButton, this.rowsButton, layoutHost);

    const graphNavigation = element('div', 'trnv-graph-navigation');
    this.graphNavigation = graphNavigation;
    const scopePicker = element('div', 'trnv-scope-picker');
    scopePicker.setAttribute('role', 'group');
    scopePicker.setAttribute('aria-label', 'Graph presentation');
    for (const [scope, text] of [
      ['schema', 'Schema'],
      ['instances', 'Instances'],
    ] as const) {
      const choice = button(text, `scope-${scope}`);
      choice.addEventListener('click', () => this.setScope(scope));
      this.scopeButtons.set(scope, choice);
      scopePicker.append(choice);
    }
    this.typePicker = element('select', 'trnv-select trnv-type-picker', undefined, 'browse-type-picker');
    this.typePicker.setAttribute('aria-label', 'Inspect a type');
    this.typePicker.addEventListener('change', () => {
      const value = this.typePicker.value;
      if (value !== '') this.handlers.inspectType(Number(value));
      this.openInspector();
    });
    this.setTypes([]);
    const contextLabel = element('label', 'trnv-schema-context');
    contextLabel.title = 'Include type nodes alongside loaded instances';
    this.schemaContext = element('input', 'trnv-checkbox', undefined, 'schema-context');
    this.schemaContext.type = 'checkbox';
    this.schemaContext.addEventListener('change', () => {
      this.refresh();
      this.handlers.setScope(this.scope, this.schemaContext.checked);
    });
    contextLabel.append(this.schemaContext, document.createTextNode('Schema context'));
    graphNavigation.append(scopePicker, this.typePicker, contextLabel);

    this.inspectButton = button('Inspect', 'inspector-open');
    this.inspectButton.addEventListener('click', () => this.openInspector(true));

    this.emptyState = element('div', 'trnv-empty-exploration', undefined, 'empty-exploration');
    const browseTypes = button('Browse types', 'empty-browse-types');
    browseTypes.addEventListener('click', () => this.setScope('schema'));
    this.emptyState.append(
      element('h2', undefined, 'No instances loaded'),
      element('p', 'trnv-hint', 'Choose a type, then browse instances or expand a relationship.'),
      browseTypes,
    );
    this.graphHost.append(this.canvasHost, controls, graphNavigation, this.inspectButton, this.emptyState);

    this.inspector = element('section', 'trnv-inspector', undefined, 'inspector');
    this.inspector.setAttribute('aria-label', 'Selection and source search');
    const inspectorHeader = element('div', 'trnv-inspector-header');
    this.clearButton = button('Clear selection', 'clear-selection', true);
    this.clearButton.addEventListener('click', () => this.handlers.clearSelection());
    this.inspectorClose = button('Close', 'inspector-close', true);
    this.inspectorClose.addEventListener('click', () => this.closeInspector(true));
    inspectorHeader.append(element('h2', 'trnv-section-title', 'Inspector'), this.clearButton, this.inspectorClose);
    const inspectorContent = element('div', 'trnv-inspector-content', undefined, 'inspector-content');
    this.inspector.append(inspectorHeader, inspectorContent);
    explore.append(this.graphHost, this.inspector);

    const data = this.destinationSection('data', 'trnv-data-destination', 'Data', 'Loaded records and source query results');
    const query = this.destinationSection('query', 'trnv-query-destination', 'Query', 'Read the source graph with bounded Cypher');

    this.drawer = element('aside', 'trnv-drawer', undefined, 'drawer');
    this.drawer.id = 'workspace-drawer';
    this.drawer.hidden = true;
    const drawerHeader = element('div', 'trnv-drawer-header');
    this.drawerTitle = element('h2', 'trnv-section-title', 'Filters', 'drawer-title');
    this.drawerTitle.id = 'workspace-drawer-title';
    this.drawer.setAttribute('aria-labelledby', this.drawerTitle.id);
    this.drawerClose = button('×', 'drawer-close', true);
    this.drawerClose.setAttribute('aria-label', 'Close drawer');
    this.drawerClose.addEventListener('click', () => this.closeDrawer(true));
    drawerHeader.append(this.drawerTitle, this.drawerClose);
    this.drawer.append(drawerHeader);
    for (const name of ['filters', 'appearance'] as const) {
      const drawerBody = element('div', 'trnv-drawer-body', undefined, `drawer-${name}-body`);
      drawerBody.hidden = true;
      this.drawerBodies.set(name, drawerBody);
      this.drawer.append(drawerBody);
    }
    this.drawer.addEventListener('keydown', (event) => this.trapFocus(event));
    body.append(explore, data, query, this.drawer);

    // 5. Notice line.
    this.notice = element('div', 'trnv-workspace-notice', undefined, 'workspace-notice');
    this.notice.setAttribute('role', 'status');
    this.notice.setAttribute('aria-live', 'polite');
    this.notice.hidden = true;

    root.append(header, navigation, scopeLine, body, this.notice);

    this.panelHosts = {
      inspector: inspectorContent,
      query,
      data,
      filters: this.drawerBodies.get('filters') as HTMLDivElement,
      appearance: this.drawerBodies.get('appearance') as HTMLDivElement,
      layout: layoutHost,
      revealData: () => this.navigate('data'),
      revealQuery: () => this.navigate('query'),
    };

    document.addEventListener('keydown', (event) => this.onEscape(event));

    this.navigate('explore');
    this.setCounts(this.counts);
  }

  private destinationSection(destination: Destination, className: string, title: string, description: string): HTMLElement {
    const section = element('section', `trnv-destination ${className}`, undefined, `workspace-${destination}`);
    section.id = `workspace-${destination}`;
    section.setAttribute('role', 'tabpanel');
    section.setAttribute('aria-labelledby', `destination-${destination}`);
    section.append(
      element('h2', 'trnv-destination-title', title),
      element('p', 'trnv-destination-description', description),
    );
    this.sections.set(destination, section);
    return section;
  }

  get currentDestination(): Destination {
    return this.destination;
  }

  get currentScope(): GraphScope {
    return this.scope;
  }

  get schemaContextChecked(): boolean {
    return this.schemaContext.checked;
  }

  get drawerOpen(): DrawerName | null {
    return this.openDrawer;
  }

  get inspectorOpen(): boolean {
    return this.inspector.classList.contains('trnv-inspector-open');
  }

  navigate(destination: Destination): void {
    const changed = destination !== this.destination;
    this.destination = destination;
    this.root.dataset.destination = destination;
    const explore = this.sections.get('explore');
    if (explore) {
      // Explore stays laid out in every destination, so the GPU viewport never collapses.
      const away = destination !== 'explore';
      explore.inert = away;
      if (away) explore.setAttribute('aria-hidden', 'true');
      else explore.removeAttribute('aria-hidden');
    }
    for (const other of ['data', 'query'] as const) {
      const section = this.sections.get(other);
      if (section) section.hidden = other !== destination;
    }
    this.closeDrawer(false);
    for (const [name, tab] of this.tabs) {
      const chosen = name === destination;
      tab.setAttribute('aria-selected', String(chosen));
      tab.tabIndex = chosen ? 0 : -1;
    }
    this.refresh();
    const active = document.activeElement;
    const tabFocused = [...this.tabs.values()].some((tab) => tab === active);
    if (changed && !tabFocused) this.tabs.get(destination)?.focus();
    this.handlers.destinationChanged?.(destination);
  }

  /** The person chose a scope: recorded here, then handed to the controller. */
  setScope(scope: GraphScope): void {
    this.scope = scope;
    this.refresh();
    this.handlers.setScope(scope, this.schemaContext.checked);
  }

  /** The controller moved the scope itself: shown, never handed back. */
  showGraphScope(scope: GraphScope): void {
    this.scope = scope;
    this.refresh();
    this.navigate('explore');
    this.closeInspector(false);
  }

  showInstances(): void {
    this.showGraphScope('instances');
  }

  /** How far the graph navigation and the canvas controls reach in over the canvas, in pixels. */
  canvasInsets(): CanvasInsets {
    const canvas = this.canvasHost.getBoundingClientRect();
    const navigation = this.graphNavigation.getBoundingClientRect();
    const controls = this.canvasControls.getBoundingClientRect();
    const reach = (length: number): number => Math.max(0, Math.min(length, canvas.height / 3));
    return {
      top: this.graphNavigation.hidden ? 0 : reach(navigation.bottom - canvas.top),
      right: 0,
      bottom: this.canvasControls.hidden ? 0 : reach(canvas.bottom - controls.top),
      left: 0,
    };
  }

  setDataScope(description: string): void {
    this.dataScope = description;
    this.refresh();
  }

  setSession(session: WorkspaceSession): void {
    this.graphName.textContent = graphDisplayName(session.graph);
    this.graphName.title = session.graph;
    this.sourceCount.textContent = sourceCountText(session);
  }

  setConnected(connected: boolean): void {
    this.connection.textContent = connected ? 'Connected' : 'Disconnected';
    this.connection.classList.toggle('trnv-connected', connected);
  }

  setTypes(types: readonly { slot: number; name: string }[]): void {
    const chosen = this.typePicker.value;
    const placeholder = element('option', undefined, 'Inspect a type…');
    placeholder.value = '';
    const options = types.map(({ slot, name }) => {
      const option = element('option', undefined, name);
      option.value = String(slot);
      return option;
    });
    this.typePicker.replaceChildren(placeholder, ...options);
    this.typePicker.value = options.some((option) => option.value === chosen) ? chosen : '';
  }

  setInspectedType(slot: number | null): void {
    const value = slot === null ? '' : String(slot);
    this.typePicker.value = [...this.typePicker.options].some((option) => option.value === value) ? value : '';
  }

  setCounts(counts: ScopeCounts): void {
    this.counts = { ...counts };
    const parts: (string | Node)[] = ['Instances:'];
    for (const word of ['loaded', 'visible', 'selected'] as const) {
      parts.push(parts.length > 1 ? ` · ${word} ` : ` ${word} `, element('span', undefined, grouped.format(counts[word]), `count-${word}`));
    }
    if (counts.hiddenSelected > 0) {
      parts.push(' · ', element('span', undefined, `${grouped.format(counts.hiddenSelected)} selected hidden or unloaded`, 'selection-hidden'));
    }
    this.scopeCounts.replaceChildren(...parts);
    this.scopeCounts.title = countsTooltip(counts);
    this.focusButton.disabled = !counts.canFocus;
    this.rowsButton.disabled = counts.selected === 0;
    this.clearButton.disabled = !counts.hasSelection;
    this.clearButton.textContent = counts.sharedSelection ? 'Clear selection (shared)' : 'Clear selection';
    this.refresh();
  }

  setNotices(notices: readonly Notice[]): void {
    const parts: (string | Node)[] = [];
    for (const notice of notices) {
      if (parts.length > 0) parts.push(' · ');
      parts.push(element('span', undefined, notice.message, `${notice.kind}-banner`));
    }
    this.notice.replaceChildren(...parts);
    this.notice.hidden = notices.length === 0;
  }

  openInspector(focus = false): void {
    this.inspector.classList.add('trnv-inspector-open');
    if (focus) this.inspectorClose.focus();
  }

  private closeInspector(returnFocus: boolean): void {
    this.inspector.classList.remove('trnv-inspector-open');
    if (returnFocus) this.inspectButton.focus();
  }

  private refresh(): void {
    this.scopeLabel.textContent = scopeLabelText(this.destination, this.scope, this.dataScope);
    this.root.dataset.scope = this.scope;
    for (const [scope, choice] of this.scopeButtons) choice.setAttribute('aria-pressed', String(scope === this.scope));
    this.emptyState.hidden = !(this.scope === 'instances' && this.counts.loaded === 0 && !this.schemaContext.checked);
  }

  private toggleDrawer(name: DrawerName): void {
    if (this.openDrawer === name) {
      this.closeDrawer(true);
      return;
    }
    this.closeDrawer(false);
    const opener = this.drawerButtons.get(name) ?? null;
    this.openDrawer = name;
    this.returnFocus = opener;
    this.drawerTitle.textContent = DRAWER_TEXT[name];
    for (const [other, drawerBody] of this.drawerBodies) drawerBody.hidden = other !== name;
    this.drawer.hidden = false;
    opener?.setAttribute('aria-expanded', 'true');
    this.drawerClose.focus();
  }

  private closeDrawer(returnFocus: boolean): void {
    if (this.openDrawer === null) return;
    const opener = this.drawerButtons.get(this.openDrawer);
    opener?.setAttribute('aria-expanded', 'false');
    this.drawer.hidden = true;
    this.openDrawer = null;
    const target = this.returnFocus;
    this.returnFocus = null;
    if (returnFocus) target?.focus();
  }

  private trapFocus(event: KeyboardEvent): void {
    if (event.key !== 'Tab' || this.openDrawer === null) return;
    const focusable = focusableIn(this.drawer);
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    } else if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    }
  }

  private onEscape(event: KeyboardEvent): void {
    if (event.key !== 'Escape' || modalDialogOpen()) return;
    if (this.openDrawer !== null) {
      this.closeDrawer(true);
    } else if (this.inspectorOpen) {
      this.closeInspector(true);
    } else {
      return;
    }
    event.preventDefault();
  }
}
