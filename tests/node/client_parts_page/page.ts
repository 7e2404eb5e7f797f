// The field detail reader and the export card mounted alone, as the page mounts them, for the
// browser suites. Their /api/ requests reach the real server through the harness page's server.
// `window.__fieldDetail` points the "Inspect" button at a value (so focus has somewhere to
// return) and sets the session generation the page believes it holds; `window.__exportCard`
// hands the card shared snapshots, as the controller does with every accepted one.
import '../../../web/src/styles/base.css';
import '../../../web/src/styles/workspace.css';

import { ExportCard } from '../../../web/src/export/export-card.js';
import { FieldDetails } from '../../../web/src/field-detail/reader.js';
import type { NodeHandle, SharedSnapshotMeta } from '../../../web/src/wire/records.js';

let generation: string | null = null;
const root = document.getElementById('root')!;
const opener = document.getElementById('opener') as HTMLButtonElement;
const reader = new FieldDetails(root, () => generation);
let next: { handle: NodeHandle; field: string } | null = null;
opener.addEventListener('click', () => {
  if (next !== null) reader.open(next.handle, next.field);
});

(window as unknown as Record<string, unknown>).__fieldDetail = {
  setGeneration(value: string | null) {
    generation = value;
  },
  /**
   * The value the "Inspect" button opens, as a cell's inspect action names it; an open reader
   * moves to it at once, as a click on another cell would.
   */
  target(handle: NodeHandle, field: string) {
    next = { handle, field };
    if (reader.isOpen) reader.open(handle, field);
  },
};

const card = new ExportCard(document.getElementById('graph')!, root);
const exportOpener = document.getElementById('export-opener') as HTMLButtonElement;
exportOpener.addEventListener('click', () => card.openScoped(exportOpener));

(window as unknown as Record<string, unknown>).__exportCard = {
  update: (snapshot: SharedSnapshotMeta) => card.update(snapshot),
  setLoaded: (instances: number) => card.setLoaded(instances),
};
