import assert from 'node:assert/strict';
import { test } from 'node:test';

import { EDGE_NOTE, exportNote, FORMATS, quickExportPath } from '../../build/node/export/export-card.js';
import { downloadedStatus, offerStatus, refusalText, scopedRequest } from '../../build/node/export/scoped-preview.js';

const stamp = { generation: 'g-1', revision: '7' };
const preview = { stamp, scope: 'visible', nodes: 5, edges: 4, format: 'graphml', preview_digest: 'd', notes: ['One note.', 'Two notes.'] };

test('the card note counts loaded nodes or names the two ways to load some', () => {
  assert.equal(exportNote(0), 'nothing to export yet — expand a type, or run a query with "show in graph"');
  assert.equal(exportNote(1), `1 node; ${EDGE_NOTE}`);
  assert.equal(exportNote(12345), `12,345 nodes; ${EDGE_NOTE}`);
  assert.deepEqual(FORMATS.map((entry) => entry.label), ['GraphML', 'GEXF', 'CSV nodes', 'CSV edges', 'JSON']);
  assert.equal(quickExportPath('csv-edges'), 'api/export?format=csv-edges&source=live-view');
});

test('a graph request carries no image settings; an image request carries all of them', () => {
  const graph = scopedRequest('visible', 'gexf', stamp, '3', { width: 2000, height: 1250 });
  assert.deepEqual(graph, { scope: 'visible', expected: stamp, subset_revision: '3', format: 'gexf' });
  assert.notEqual(graph.expected, stamp, 'the stamp is copied');
  assert.deepEqual(scopedRequest('loaded-induced', 'png', stamp, '3', { width: 800, height: 600 }), {
    scope: 'loaded-induced', expected: stamp, subset_revision: '3', format: 'png', width: 800, height: 600, seed: 0, theme: 'dark', kernel: 'auto',
  });
});

test('the offer status names the kind, scope, counts, revision, size and notes', () => {
  const graph = scopedRequest('visible', 'graphml', stamp, '3', { width: 2000, height: 1250 });
  assert.equal(offerStatus(preview, graph), 'Graph export · visible · 5 nodes · 4 relations · revision 7. One note. Two notes.');
  const image = scopedRequest('visible', 'svg', stamp, '3', { width: 900, height: 700 });
  const rendered = { layout_kernel: 'radial', nodes: 5, folded: 0, banners: ['Banner.'] };
  assert.equal(
    offerStatus(preview, image, rendered),
    'Deterministic server image · visible · 5 nodes · 4 relations · revision 7 · 900 × 700 pixels. One note. Two notes. Layout: radial. 0 nodes folded. Banner.',
    'without the renderer\'s count of names placed, no number of names is claimed',
  );
  assert.match(offerStatus(preview, image, { ...rendered, names_shown: 2 }), / 2 names shown;/);
  assert.equal(downloadedStatus(preview), 'Downloaded 5 nodes and 4 relations from revision 7.');
});

test('a refusal reads its message, else its error, else its status', async () => {
  const cases = [
    { name: 'message', body: '{"message":"m","error":"e"}', expected: 'm' },
    { name: 'error', body: '{"error":"e"}', expected: 'e' },
    { name: 'neither', body: '{}', expected: 'Export refused (409).' },
    { name: 'not JSON', body: 'oops', expected: 'Export refused (409).' },
  ];
  for (const { name, body, expected } of cases) assert.equal(await refusalText(new Response(body, { status: 409 })), expected, name);
});
