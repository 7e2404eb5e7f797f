// The chart panel mounted alone, as the query results card mounts it, for the browser suite:
// `window.__charts` hands it tables and reads what it saved and how the results card was told.
import '../../../web/src/styles/base.css';
import '../../../web/src/styles/workspace.css';

import { chartPngBlob } from '../../../web/src/charts/export.js';
import { mountChartPanel } from '../../../web/src/charts/panel.js';
import { captureQueryProvenance } from '../../../web/src/charts/provenance.js';
import type { QueryTable } from '../../../web/src/wire/query-table.js';

const host = document.getElementById('host')!;
let viewChanges = 0;
const panel = mountChartPanel(host, () => {
  viewChanges++;
});

async function decodePng(blob: Blob): Promise<{ width: number; height: number; type: string }> {
  const bitmap = await createImageBitmap(blob);
  return { width: bitmap.width, height: bitmap.height, type: blob.type };
}

(window as unknown as Record<string, unknown>).__charts = {
  setResult(table: QueryTable, query: string | null, params: unknown) {
    panel.setResult(table, query === null ? null : captureQueryProvenance('chart-test-1', query, params, Date.UTC(2026, 0, 2, 3, 4, 5)));
  },
  clear: () => panel.clear(),
  showingChart: () => panel.showingChart(),
  viewChanges: () => viewChanges,
  hidden: () => panel.root.hidden,
  /** Decodes the bytes of a saved PNG in the page. */
  async decodeBytes(bytes: number[]) {
    return decodePng(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
  },
  chartPngBlob,
};
