// A page that feeds the explore canvas directly, without a server: the browser tests build it
// with Vite and drive it through `window.__harness`.
import '../../src/styles/base.css';
import '../../src/styles/workspace.css';

import { ExploreCanvas } from '../../src/explore.js';
import { Legend } from '../../src/legend.js';
import { LabelOverlay } from '../../src/labels.js';
import { Panels } from '../../src/panels.js';
import { PresentationControls } from '../../src/presentation.js';
import { publishDebugState } from '../../src/debug.js';
import { axesFor, mountGraph } from '../../src/render.js';
import { SlotView } from '../../src/view.js';
import { Workspace, zoomCamera } from '../../src/workspace.js';

publishDebugState();
const reports: string[] = [];
(window as unknown as Record<string, unknown>).__harness = {
  SlotView,
  mountGraph,
  axesFor,
  ExploreCanvas,
  Legend,
  LabelOverlay,
  PresentationControls,
  Workspace,
  zoomCamera,
  Panels,
  reports,
  app: document.getElementById('app'),
  report: (message: string) => reports.push(message),
};
