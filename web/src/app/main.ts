// The entry module: builds the page's cards, wires them to the explore controller and connects
// the socket. Start-up runs in a fixed order: the mount point, the host checks and the hooks
// first, then the cards, then the connection.
import '../styles/base.css';
import '../styles/workspace.css';

import { publishBenchHook } from '../bench.js';
import { ExploreController, type GraphScope } from './controller.js';
import { debugState, probeDeviceFeatures, publishDebugState } from '../debug.js';
import { Panels } from '../shell/panels.js';
import { QueryCards } from './query-cards.js';
import { validateQuery } from '../query/validate.js';
import { PresentationControls } from '../shell/presentation.js';
import { assertLittleEndian } from '../wire/frames.js';
import { layoutModeFromSearch } from '../canvas/render.js';
import { requestNonce } from '../wire/request-id.js';
import { WebSocketTransport } from '../wire/transport.js';
import { Workspace } from '../shell/workspace.js';
import { FieldDetails } from '../field-detail/reader.js';
import { ExportCard } from '../export/export-card.js';
import { ExplorationTrail } from '../trail/trail.js';
import { SavedViews } from '../views/saved-views.js';
import { build, type Request, requestActions } from '../wire/builders.js';
import { Calculations } from '../filters/calculations-card.js';
import { DataWorkspace } from '../data/data-workspace.js';
import { saveTableCsv } from '../export/download.js';
import { Filters } from '../filters/filters-card.js';
import type { NodeHandle } from '../wire/records.js';

const app = document.getElementById('app');
if (app === null) throw new Error('#app is missing from index.html');

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function start(mount: HTMLElement): void {
  assertLittleEndian();
  debugState.deviceFeatures = probeDeviceFeatures();
  const startupMode = layoutModeFromSearch(location.search);
  debugState.layoutMode = startupMode;
  debugState.layoutKernel = 'simulation';
  publishDebugState();
  publishBenchHook();

  const root = document.createElement('div');
  root.className = 'trnv-root';
  mount.append(root);

  // The controller is made after the cards that call it; the cards reach it through this.
  let controller: ExploreController | null = null;
  const withController = (act: (c: ExploreController) => void) => {
    if (controller !== null) act(controller);
  };

  // The records lane mounts in a host of the workspace, which reports destinations from its start.
  let records: DataWorkspace | null = null;
  const workspace = new Workspace(root, {
    destinationChanged: (destination) => records?.setPresented(destination === 'data'),
    setScope: (scope: GraphScope, schemaContext: boolean) => withController((c) => c.readout.setScope(scope, schemaContext)),
    fitVisible: () => withController((c) => c.canvas.fitToVisible()),
    zoom: (factor: number) => withController((c) => c.canvas.zoomBy(factor)),
    focusSelection: () => withController((c) => c.selection.focusSelection()),
    showSelectionRows: () => records?.showSelection(),
    clearSelection: () => withController((c) => c.selection.clearAll()),
    inspectType: (slot: number) => withController((c) => c.selection.selectSlot(slot)),
  });
  const hosts = workspace.panelHosts;
  // One reader for the page; the records lane opens it on a cell through `inspectField`.
  const fieldDetails = new FieldDetails(root, () => controller?.gate.generation ?? null);
  const inspectField = (handle: NodeHandle, field: string) => fieldDetails.open(handle, field);
  const exportCard = new ExportCard(workspace.graphHost, root);
  const exportButton = document.createElement('button');
  exportButton.type = 'button';
  exportButton.className = 'trnv-button';
  exportButton.textContent = 'Export';
  exportButton.dataset.testid = 'workspace-export';
  exportButton.addEventListener('click', () => exportCard.openScoped(exportButton));
  workspace.exportHost.append(exportButton);

  const send = (request: Request): string => (controller ? controller.send(request) : '');
  const filters = new Filters(hosts.filters, (predicates) => send(build.subset(predicates)));
  const calculations = new Calculations(hosts.data, {
    calculate: (kind, id) => send(build.calculate(kind, id)),
    inspect: (fields) => data.showFields(fields),
  });
  const data = new DataWorkspace(hosts.data, {
    select: (handles) => withController((c) => c.selection.setTableSelection(handles)),
    showGraph: (handles) => withController((c) => c.selection.showEntities({ nodes: handles, relationships: [] })),
    inspectValue: (handle, property) => inspectField(handle, property),
    reveal: () => workspace.navigate('data'),
    scopeChanged: (description) => workspace.setDataScope(description),
    saveCsv: (headers, rows, filename) => saveTableCsv(headers, rows, filename),
  });
  records = data;
  const panels = new Panels(
    hosts.inspector,
    {
      ...requestActions(
        send,
        () => controller?.gate.snapshot?.appearance ?? null,
        (kernel) => withController((c) => c.requestLayout(kernel)),
      ),
      focusHandle: (handle) => withController((c) => c.selection.showEntities({ nodes: [handle], relationships: [] })),
      selectHandles: (handles) => withController((c) => c.selection.setTableSelection(handles)),
      showEntities: (references) => withController((c) => c.selection.showEntities(references)),
      saveQuery: () => undefined,
      deleteQuery: () => undefined,
      validateQuery,
      showTypeTable: (nodeType) => {
        const stats = controller?.selection.lastStats ?? null;
        data.showType(nodeType, stats !== null && stats.node_type === nodeType ? stats.properties.map((stat) => stat.name) : []);
      },
    },
    null,
    hosts,
  );
  const dataHosts = {
    ...hosts,
    data: data.queryHost,
    revealData: () => {
      data.showQuery();
      workspace.navigate('data');
    },
  };
  const queries = new QueryCards(dataHosts, {
    send,
    selectHandles: (handles) => withController((c) => c.selection.setTableSelection(handles)),
    showEntities: (references) => withController((c) => c.selection.showEntities(references)),
  });

  const trail = new ExplorationTrail(hosts.inspector);
  const savedViews = new SavedViews(workspace.savedViewsHost, {
    selection: () => controller?.selection.selectionReferences() ?? [],
    selectionEpoch: () => controller?.selection.selectionEpoch ?? 0,
    restoreRequested: (id, epoch) => withController((c) => c.selection.pendingRestores.set(id, epoch)),
    restoreRefused: (id) => withController((c) => c.selection.pendingRestores.delete(id)),
  });

  const presentation = new PresentationControls(hosts.appearance, (settings) => send(build.presentation(settings)));

  controller = new ExploreController({
    root,
    workspace,
    panels,
    transport: new WebSocketTransport('ws'),
    startupMode,
    requestPrefix: `browser-${requestNonce()}`,
    presentation,
    query: queries,
    cards: { filters, calculations, records: data },
    exports: exportCard,
    trail,
    savedViews,
    sinks: {
      filters: (message) => filters.error(message),
      presentation: (message) => presentation.error(message),
      calculations: (message) => calculations.error(message),
      queryError: (message) => queries.showQueryError(message),
    },
  });
  controller.connect();
  controller.renderStatus();
}

try {
  start(app);
} catch (error) {
  debugState.error = messageOf(error);
  console.error(`tarnel-visual: ${messageOf(error)}`);
}
