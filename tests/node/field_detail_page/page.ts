// The field detail reader mounted alone, as the page mounts it on its root, for the browser
// suite. Its /api/ requests reach the real server through the harness page's server.
// `window.__fieldDetail` opens it from the "Inspect" button (so focus has somewhere to return)
// and sets the session generation the page believes it holds.
import '../../../web/src/styles/base.css';
import '../../../web/src/styles/workspace.css';

import { FieldDetails } from '../../../web/src/field-detail/reader.js';
import type { NodeHandle } from '../../../web/src/wire/records.js';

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
