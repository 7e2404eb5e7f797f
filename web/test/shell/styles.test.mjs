import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

// The class vocabulary every card of the client builds on: all prefixed trnv-, 146 in all.
const vocabulary = `
trnv-badge trnv-badge-geo trnv-badge-loc trnv-badge-ts trnv-badge-vec trnv-browse-action
trnv-button trnv-button-small trnv-calculation trnv-calculation-list trnv-calculations trnv-canvas
trnv-canvas-controls trnv-canvas-layout trnv-card trnv-cell-missing trnv-cell-null
trnv-cell-truncated trnv-cell-unavailable trnv-chart-field trnv-chart-fields trnv-chart-panel
trnv-chart-picture trnv-chart-series trnv-chart-setup trnv-chart-suggestion
trnv-chart-suggestions trnv-chart-transform trnv-chart-values trnv-checkbox trnv-connected
trnv-connection trnv-data-actions trnv-data-destination trnv-data-lanes trnv-destination
trnv-destination-description trnv-destination-tabs trnv-destination-title trnv-diagnostics
trnv-drawer trnv-drawer-header trnv-editor trnv-empty-exploration trnv-error trnv-explore
trnv-export trnv-export-body trnv-export-disabled trnv-export-hint trnv-export-link
trnv-export-name trnv-field trnv-field-chips trnv-field-detail trnv-field-detail-content
trnv-field-entry trnv-field-label trnv-filter-form trnv-full-value trnv-generated
trnv-graph-host trnv-graph-identity trnv-graph-navigation trnv-hint trnv-history trnv-hit
trnv-hits trnv-input trnv-inspection-actions trnv-inspector trnv-inspector-header
trnv-inspector-open trnv-label trnv-label-count trnv-label-dim trnv-label-name trnv-labels
trnv-legend trnv-legend-body trnv-legend-group trnv-legend-label trnv-legend-line
trnv-legend-note trnv-legend-row trnv-legend-swatch trnv-legend-title trnv-legend-toggle
trnv-output-dialog trnv-panel trnv-panel-inner trnv-panels trnv-path-count trnv-path-filter
trnv-path-step trnv-path-steps trnv-plan trnv-plan-op trnv-plan-row trnv-plan-rows
trnv-plan-step trnv-preview trnv-preview-count trnv-preview-name trnv-preview-row trnv-profile
trnv-profile-bar trnv-profile-clause trnv-profile-fill trnv-profile-row trnv-profile-rows
trnv-profile-us trnv-props trnv-query-destination trnv-readability trnv-record-cell
trnv-record-grid trnv-results trnv-root trnv-row trnv-saved-marker trnv-saved-view-header
trnv-schema-context trnv-scope-counts trnv-scope-label trnv-scope-line trnv-scope-picker
trnv-section-title trnv-select trnv-selection-title trnv-session-details trnv-status trnv-table
trnv-textarea trnv-th-sort trnv-type-picker trnv-view-row trnv-view-save-controls
trnv-views-dialog trnv-warn trnv-wordmark trnv-workspace-actions trnv-workspace-body
trnv-workspace-header trnv-workspace-navigation trnv-workspace-notice`.split(/\s+/).filter(Boolean);

const sheet = ['base.css', 'workspace.css']
  .map((name) => readFileSync(new URL(`../../src/styles/${name}`, import.meta.url), 'utf8'))
  .join('\n');

test('the style sheet styles exactly the class vocabulary', () => {
  assert.equal(vocabulary.length, 146);
  const styled = new Set([...sheet.matchAll(/\.(trnv-[a-z0-9-]+)/g)].map((m) => m[1]));
  assert.deepEqual([...styled].sort(), [...vocabulary].sort());
});

test('the panel width token narrows inside the workspace and vanishes on small screens', () => {
  assert.match(sheet, /:root \{\n  --trnv-panel-width: 340px;/);
  assert.match(sheet, /\.trnv-root \{\n  --trnv-panel-width: 320px;/);
  const small = [...sheet.matchAll(/@media \(max-width: 720px\) \{([^@]*)/g)].map((m) => m[1]).join('');
  assert.match(small, /:root \{\n    --trnv-panel-width: 0px;/);
  assert.match(small, /\.trnv-root \{\n    --trnv-panel-width: 0px;/);
});

test('the border token is only read, with its fallback', () => {
  assert.doesNotMatch(sheet, /--trnv-border:/);
  const reads = [...sheet.matchAll(/var\(--trnv-border[,)][^)]*\)?/g)].map((m) => m[0]);
  assert.ok(reads.length > 0);
  for (const read of reads) assert.equal(read, 'var(--trnv-border, #34404d)');
});

test('hidden elements of the workspace are never displayed', () => {
  assert.match(sheet, /\.trnv-root \[hidden\] \{\n  display: none !important;/);
});
