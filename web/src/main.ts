// The entry module: mounts the client on #app, publishes the page hooks, and runs the wire:
// socket frames -> assembler -> typed messages -> revision gate -> slot view.
import './styles/base.css';
import './styles/workspace.css';

import { publishBenchHook } from './bench.js';
import { debugState, probeDeviceFeatures, publishDebugState } from './debug.js';
import { assertLittleEndian, type Completed, fnv1a, ResponseAssembler } from './protocol.js';
import { ExploreCanvas } from './explore.js';
import { DEFAULT_PRESENTATION, type PresentationSettings } from './presentation.js';
import type { AppearanceMapping } from './mapping.js';
import { layoutModeFromSearch } from './render.js';
import { SharedState } from './shared.js';
import { connectedAtom } from './state.js';
import { WebSocketTransport } from './transport.js';
import { SlotView } from './view.js';
import type { MetaGraphMeta } from './wire.js';

const app = document.getElementById('app');
if (app === null) throw new Error('#app is missing from index.html');

publishDebugState();
publishBenchHook();
const pageMode = layoutModeFromSearch(location.search);
debugState.layoutMode = pageMode;

const root = document.createElement('div');
root.className = 'trnv-root';
const status = document.createElement('pre');
status.className = 'trnv-status';
status.dataset.testid = 'status';
const connection = document.createElement('span');
connection.className = 'trnv-connection';
connection.dataset.testid = 'connection';
connection.textContent = 'Disconnected';
const explore = document.createElement('div');
explore.className = 'trnv-explore';
explore.dataset.testid = 'explore';
root.append(explore, connection, status);
app.append(root);

/** Failures are reported, never thrown past here: the status block and the console. */
function report(message: string): void {
  debugState.error = message;
  status.textContent = message;
  console.error(`tarnel-visual: ${message}`);
}

const gate = new SharedState();
const view = new SlotView();
const transport = new WebSocketTransport();
let metaGraph: MetaGraphMeta | null = null;
const canvas = new ExploreCanvas(explore, pageMode, report);
let topologyRevision: string | null = null;
let layoutKernel: string | null = null;

function presentationOf(value: unknown): PresentationSettings {
  return value !== null && typeof value === 'object' ? { ...DEFAULT_PRESENTATION, ...(value as Partial<PresentationSettings>) } : { ...DEFAULT_PRESENTATION };
}

/** A summary tier never mounts the renderer. */
function drawable(): boolean {
  return metaGraph !== null && metaGraph.tier !== 'summary';
}

function redraw(topologyChanged: boolean, authority?: 'server'): void {
  if (!drawable()) return;
  canvas.redraw(view, { topologyChanged, authority }).catch((error: unknown) => report(error instanceof Error ? error.message : String(error)));
}

function publishCounts(): void {
  debugState.slotCount = view.slotCount;
  debugState.tombstoneCount = view.tombstoneCount;
  debugState.namedSlots = view.namedCount;
  debugState.linkCount = view.linkCount;
  debugState.pointCount = view.liveCount;
}

function handle(message: Completed): void {
  switch (message.kind) {
    case 'session':
      gate.begin(message.value.generation);
      debugState.protocolVersion = message.value.protocol_version;
      debugState.tier = message.value.tier;
      break;
    case 'meta-graph':
      metaGraph = message.value.meta;
      view.setMetaGraph(metaGraph, message.value.points, message.value.links);
      debugState.protocolVersion = metaGraph.protocol_version;
      debugState.tier = metaGraph.tier;
      debugState.positionsHash = fnv1a(message.value.points);
      publishCounts();
      redraw(true);
      break;
    case 'shared-update': {
      const { meta, points, links } = message.value;
      if (!gate.accept(meta.snapshot)) {
        // A gap: this client missed a change, so it starts again from the server's baseline.
        if (gate.needsResync) connect();
        return;
      }
      if (metaGraph !== null) view.replaceSnapshot(metaGraph, meta.snapshot.slice, points, links);
      debugState.layoutKernel = meta.snapshot.layout_kernel;
      root.dataset.sharedRevision = meta.snapshot.stamp.revision;
      root.dataset.sharedGeneration = meta.snapshot.stamp.generation;
      root.dataset.subsetRevision = meta.snapshot.subset_revision;
      publishCounts();
      const snapshot = meta.snapshot;
      const topologyChanged = snapshot.topology_revision !== topologyRevision;
      topologyRevision = snapshot.topology_revision;
      if (snapshot.layout_kernel !== layoutKernel && pageMode !== 'deterministic') {
        const mode = snapshot.layout_kernel === 'simulation' ? 'force' : 'static';
        canvas.setLayoutMode(mode);
        debugState.layoutMode = mode;
      }
      layoutKernel = snapshot.layout_kernel;
      canvas.presentation = presentationOf(snapshot.presentation);
      canvas.mapping.set(snapshot.appearance_mapping as AppearanceMapping | null);
      canvas.highlighted = (snapshot.highlighted ?? []).flatMap((reference) =>
        reference.kind === 'node' ? (view.slotForHandle(reference.handle) ?? []) : [],
      );
      redraw(topologyChanged, snapshot.layout_kernel !== 'simulation' ? 'server' : undefined);
      break;
    }
    case 'error':
      report(message.value);
      break;
    default:
      break;
  }
}

function connect(): void {
  // Every connection starts with a fresh assembler: a message cut off by a close must not merge
  // into the next connection's first.
  const assembler = new ResponseAssembler();
  transport.connect({
    onFrame(frame) {
      try {
        const completed = assembler.push(frame);
        debugState.lastMessageSeq = assembler.lastSeq;
        if (completed !== null) handle(completed);
      } catch (error) {
        debugState.lastMessageSeq = assembler.lastSeq;
        report(error instanceof Error ? error.message : String(error));
      }
    },
    onStatus(connected) {
      connectedAtom.set(connected);
    },
    onError: report,
  });
}

connectedAtom.subscribe((connected) => {
  connection.textContent = connected ? 'Connected' : 'Disconnected';
  connection.classList.toggle('trnv-connected', connected);
});

try {
  assertLittleEndian();
  debugState.deviceFeatures = probeDeviceFeatures();
  connect();
} catch (error) {
  report(error instanceof Error ? error.message : String(error));
}
