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
import { ExplorationTrail } from '../trail/trail.js';
import { SavedViews } from '../views/saved-views.js';
import { build, type Request, requestActions } from '../wire/builders.js';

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

  const workspace = new Workspace(root, {
    destinationChanged: () => undefined,
    setScope: (scope: GraphScope, schemaContext: boolean) => withController((c) => c.readout.setScope(scope, schemaContext)),
    fitVisible: () => withController((c) => c.canvas.fitToVisible()),
    zoom: (factor: number) => withController((c) => c.canvas.zoomBy(factor)),
    focusSelection: () => withController((c) => c.selection.focusSelection()),
    showSelectionRows: () => workspace.navigate('data'),
    clearSelection: () => withController((c) => c.selection.clearAll()),
    inspectType: (slot: number) => withController((c) => c.selection.selectSlot(slot)),
  });
  const hosts = workspace.panelHosts;

  const filtersMessage = document.createElement('div');
  filtersMessage.className = 'trnv-error trnv-filters-message';
  filtersMessage.dataset.testid = 'filters-message';
  filtersMessage.hidden = true;
  hosts.filters.append(filtersMessage);

  const send = (request: Request): string => (controller ? controller.send(request) : '');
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
      showTypeTable: () => workspace.navigate('data'),
    },
    null,
    hosts,
  );
  const queries = new QueryCards(hosts, {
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
    trail,
    savedViews,
    sinks: {
      filters: (message) => {
        filtersMessage.textContent = message;
        filtersMessage.hidden = false;
      },
      presentation: (message) => presentation.error(message),
      calculations: (message) => withController((c) => c.fail(message)),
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
