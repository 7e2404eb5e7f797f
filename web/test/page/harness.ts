// A page that feeds the explore canvas directly, without a server: the browser tests build it
// with Vite and drive it through `window.__harness`.
import '../../src/styles/base.css';
import '../../src/styles/workspace.css';

import { ExploreCanvas } from '../../src/canvas/explore.js';
import { Legend } from '../../src/canvas/legend.js';
import { LabelOverlay } from '../../src/canvas/labels.js';
import { Panels } from '../../src/shell/panels.js';
import { PresentationControls } from '../../src/shell/presentation.js';
import { publishDebugState } from '../../src/debug.js';
import { axesFor, mountGraph } from '../../src/canvas/render.js';
import { SlotView } from '../../src/view/view.js';
import { Workspace } from '../../src/shell/workspace.js';
import { zoomCamera } from '../../src/shell/workspace-model.js';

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
