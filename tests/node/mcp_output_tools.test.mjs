// The agent's output tools end to end: `render` and `export_view` through the MCP SDK's client
// against the real server (the details fixture graph: Doc 0, then notes 1 to 200, each LINKS to
// the next), with a python3-websockets client attached as a browser. Legacy calls draw or export
// at once; captured calls go through a preview and then the final output against its digest, as
// the browser's output routes do. Neither changes the view, so the browser receives only the
// suite's own changes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { agentTools, startAgent, stopAgent } from './mcp_agent.mjs';
import { startWatcher } from './update_watcher.mjs';

const suite = { watchers: [] };

before(async () => {
  await startAgent(suite, 'details', 'output-tools-test');
  suite.watchers = [startWatcher(`ws://127.0.0.1:${suite.server.info.port}/ws`)];
  assert.deepEqual(await suite.watchers[0].next(), { ready: true });
});

after(() => stopAgent(suite));

const { call, textOf, viewState, accepted, refused, malformed } = agentTools(
  () => suite.client, () => suite.watchers);

const SCOPE_FIELDS = 'captured output fields require an explicit scope';
const IMAGE_SETTINGS = 'captured images use the explicit instance scope; query targets and identity mappings are not image settings';
const SELECTION_NOTE = 'the nodes are exactly the ones selected; the edges are every edge this graph holds between them, which can be MORE than you saw \u2014 a link the view\'s byte budget refused, or one a query\'s rows never mentioned, is still an edge in this file';
const D3_NOTE = 'D3 JSON omits a genuine node property named type because that name is reserved for the structural node type';
const NOTHING_LOADED = 'there is nothing to export: no instance nodes are loaded. Expand a type or run a query with \'show in graph\' first.';

// A successful two-or-one-block answer: its description and its content; the view keeps its stamp.
async function answered(name, args, blocks = 2) {
  const stamp = (await viewState()).stamp;
  const { result, error } = await call(name, args);
  assert.equal(error, undefined, `${name} ${JSON.stringify(error)}`);
  assert.equal(result.isError, false, result.content[0].text);
  assert.equal(result.content.length, blocks);
  assert.equal(result.content[0].type, 'text');
  assert.deepEqual((await viewState()).stamp, stamp);
  return { description: JSON.parse(result.content[0].text), text: result.content[0].text, content: result.content };
}

// The PNG of an image block, after checking its Base64 form; its IHDR size.
function pngOf(block) {
  assert.equal(block.type, 'image');
  assert.equal(block.mimeType, 'image/png');
  assert.match(block.data, /^[A-Za-z0-9+/]*={0,2}$/);
  const png = Buffer.from(block.data, 'base64');
  assert.equal(block.data.length, 4 * Math.ceil(png.length / 3));
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR');
  return { png, width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

async function loadNotes(limit) {
  await accepted('reset_view');
  return accepted('browse_type', { node_type: 'Note', limit });
}

async function captureArgs(scope = 'visible') {
  const state = await viewState();
  return { scope, expected: state.stamp, subset_revision: state.subset_revision };
}

// The number of nodes networkx reads from a GraphML or GEXF text.
function networkxNodes(format, text) {
  const reader = format === 'graphml' ? 'read_graphml' : 'read_gexf';
  const run = spawnSync('/usr/bin/python3', ['-c',
    `import io, sys, networkx\nprint(networkx.${reader}(io.BytesIO(sys.stdin.buffer.read())).number_of_nodes())`],
  { input: text });
  assert.equal(run.status, 0, run.stderr.toString());
  return Number(run.stdout.toString());
}

test('render, legacy: the live view as PNG with its description', async () => {
  const { description, text, content } = await answered('render', {});
  assert.deepEqual(Object.keys(description).filter((k) => !['names_shown', 'types_shown', 'types_total'].includes(k)),
    ['banners', 'geometry_caveat', 'height', 'links', 'nodes', 'target', 'truncated', 'width']);
  assert.ok(text.startsWith('{"banners":'));
  assert.equal(description.target, 'live-view');
  assert.equal(description.width, 2000);
  assert.equal(description.height, 1250);
  assert.equal(description.geometry_caveat, (await viewState()).geometry_caveat);
  const { width, height } = pngOf(content[1]);
  assert.deepEqual([width, height], [2000, 1250]);

  const svg = await answered('render', { format: 'svg', theme: 'light', query: 'ignored without cypher' });
  assert.equal(svg.content[1].type, 'text');
  assert.match(svg.content[1].text, /^<\?xml[^]*<svg[^]*<\/svg>\s*$/);
  assert.equal(svg.description.target, 'live-view');
});

test('render, legacy: sizes, targets, layouts and their refusals', async () => {
  await loadNotes(20);
  const sizes = [
    { name: 'only width', args: { width: 640 }, size: [640, 1250] },
    { name: 'only height', args: { height: 480 }, size: [2000, 480] },
    { name: 'smallest', args: { width: 200, height: 200 }, size: [200, 200] },
    { name: 'widest', args: { width: 8000, height: 200 }, size: [8000, 200] },
    { name: 'null sizes', args: { width: null, height: null }, size: [2000, 1250] },
  ];
  for (const c of sizes) {
    const { description, content } = await answered('render', c.args);
    assert.deepEqual([description.width, description.height], c.size, c.name);
    const { width, height } = pngOf(content[1]);
    assert.deepEqual([width, height], c.size, c.name);
  }
  const refusals = [
    { args: { width: 199 }, text: 'width must be between 200 and 8000 pixels; got 199' },
    { args: { width: 8001 }, text: 'width must be between 200 and 8000 pixels; got 8001' },
    { args: { height: 199 }, text: 'height must be between 200 and 8000 pixels; got 199' },
    { args: { height: 8001, width: 100 }, text: 'width must be between 200 and 8000 pixels; got 100' },
    { args: { layout: 'simulation' }, text: '`layout: simulation` hands the arrangement to the viewer\'s GPU, and an image has no viewer. Use the `set_layout` tool for that, or name a kernel this render can compute: auto, radial, islands, force, geo.' },
    { args: { target: 'cypher' }, text: '`target: cypher` needs a `query`. Pass one, or use `target: live-view` to draw what is already on screen.' },
    { args: { target: 'cypher', query: null, layout: 'simulation' }, text: '`target: cypher` needs a `query`. Pass one, or use `target: live-view` to draw what is already on screen.' },
  ];
  for (const c of refusals) assert.equal(await refused('render', c.args, c.text), c.text);
  await malformed('render', { seed: null }, /null/);
  await malformed('render', { width: -1 }, /-1/);
  await malformed('render', { target: 'browser' }, /browser/);

  for (const layout of ['auto', 'radial', 'islands', 'force']) {
    const { description } = await answered('render', { layout, width: 400, height: 300, seed: 7 });
    assert.ok(description.nodes >= 20, layout);
  }
  // Notes carry no coordinates: the geographic layout has no map to draw.
  assert.match(await refused('render', { layout: 'geo' }, () => true), /^nothing in this view has a coordinate/);
  const cypher = await answered('render', { target: 'cypher', query: 'MATCH (n:Note) WHERE n.rank <= $top RETURN n', params: { top: 3 }, format: 'svg' });
  assert.equal(cypher.description.target, 'cypher');
  assert.equal(cypher.description.nodes, 3);
  const meta = await answered('render', { target: 'meta' });
  assert.equal(meta.description.target, 'meta');
  assert.equal(meta.description.nodes, 2);
  const failed = await refused('render', { target: 'cypher', query: 'MATCH (n RETURN n' }, () => true);
  assert.match(failed, /^query failed: /);
});

test('render, legacy: the caveat follows the view\'s layout kernel whatever the target', async () => {
  await loadNotes(5);
  const live = (await viewState()).geometry_caveat;
  assert.equal((await answered('render', { target: 'meta' })).description.geometry_caveat, live);
  const layout = await accepted('set_layout', { kernel: 'radial' });
  assert.ok(layout.geometry_caveat);
  const fixed = (await viewState()).geometry_caveat;
  assert.notEqual(fixed, live);
  for (const target of ['meta', 'live-view']) {
    assert.equal((await answered('render', { target })).description.geometry_caveat, fixed, target);
  }
  await accepted('set_layout', { kernel: 'simulation' });
});

test('calls of one session run side by side: a view_state answers before a large render', async () => {
  await loadNotes(20);
  const finished = [];
  const big = call('render', { width: 8000, height: 8000 }).then((outcome) => { finished.push('render'); return outcome; });
  const state = call('view_state').then((outcome) => { finished.push('view_state'); return outcome; });
  const [drawn] = await Promise.all([big, state]);
  assert.deepEqual(finished, ['view_state', 'render']);
  const { width, height } = pngOf(drawn.result.content[1]);
  assert.deepEqual([width, height], [8000, 8000]);
});

test('capture fields need a scope, on both tools', async () => {
  const stamp = (await viewState()).stamp;
  const cases = [
    { expected: stamp },
    { subset_revision: '0' },
    { preview_digest: 'abc' },
    { include_identity: true },
    { include_identity: true, format: 'svg' },
  ];
  for (const args of cases) {
    for (const tool of ['render', 'export_view']) {
      const sent = tool === 'export_view' && args.format ? { ...args, format: 'csv' } : args;
      assert.equal(await refused(tool, sent, SCOPE_FIELDS), SCOPE_FIELDS, `${tool} ${JSON.stringify(sent)}`);
    }
  }
  await malformed('export_view', { include_identity: null }, /null/);
  await malformed('export_view', { format: 'xml' }, /xml/);
});

test('render, captured: image settings and scope arguments are checked first', async () => {
  await loadNotes(5);
  const capture = await captureArgs();
  const cases = [
    { target: 'meta' },
    { target: 'cypher', query: 'MATCH (n) RETURN n' },
    { query: 'MATCH (n) RETURN n' },
    { params: {} },
    { include_identity: true },
  ];
  for (const args of cases) assert.equal(await refused('render', { ...capture, ...args }, IMAGE_SETTINGS), IMAGE_SETTINGS);
  const scopeChecks = [
    { args: { scope: 'visible' }, text: 'explicit output scope requires expected from view_state' },
    { args: { scope: 'visible', expected: capture.expected }, text: 'explicit output scope requires subset_revision from view_state' },
    { args: { ...capture, subset_revision: '' }, text: 'captured output stamps must not be empty' },
  ];
  for (const tool of ['render', 'export_view']) {
    for (const c of scopeChecks) assert.equal(await refused(tool, c.args, c.text), c.text, tool);
  }
  assert.equal(await refused('render', { ...capture, layout: 'simulation' }, 'a server image requires a static layout kernel'),
    'a server image requires a static layout kernel');
});

test('render, captured: a preview, then the final picture against its digest', async () => {
  await loadNotes(6);
  const capture = await captureArgs();
  const preview = await answered('render', { ...capture, width: 600, height: 400 });
  assert.deepEqual(Object.keys(preview.description), ['filename', 'output_stage', 'preview', 'rendered']);
  assert.equal(preview.description.output_stage, 'preview');
  assert.equal(preview.description.filename, `visible-r${capture.expected.revision}.png`);
  assert.equal(preview.description.preview.nodes, 6);
  assert.deepEqual(preview.description.preview.stamp, capture.expected);
  assert.equal(preview.description.rendered.format, 'png');
  const picture = pngOf(preview.content[1]);
  assert.deepEqual([picture.width, picture.height], [600, 400]);
  const digest = preview.description.preview.preview_digest;

  const final = await answered('render', { ...capture, width: 600, height: 400, preview_digest: digest });
  assert.equal(final.description.output_stage, 'final');
  assert.equal(final.description.filename, preview.description.filename);
  assert.deepEqual(final.description.preview, preview.description.preview);
  assert.equal(final.content[1].data, preview.content[1].data);

  const svg = await answered('render', { ...capture, format: 'svg', layout: 'radial' });
  assert.equal(svg.description.filename, `visible-r${capture.expected.revision}.svg`);
  assert.equal(svg.description.rendered.layout_kernel, 'radial');
  assert.match(svg.content[1].text, /<svg[^]*<\/svg>/);

  const conflict = JSON.parse(await refused('render', { ...capture, width: 640, height: 400, preview_digest: digest }, () => true));
  assert.equal(conflict.code, 'preview-settings-conflict');

  await accepted('browse_type', { node_type: 'Note', limit: 8 });
  const stale = JSON.parse(await refused('render', { ...capture, width: 600, height: 400, preview_digest: digest }, () => true));
  assert.equal(stale.code, 'revision-conflict');
  assert.deepEqual(stale.expected, capture.expected);
  const fresh = JSON.parse(await refused('render', { ...(await captureArgs()), width: 600, height: 400, preview_digest: digest }, () => true));
  assert.equal(fresh.code, 'preview-settings-conflict');
});

test('export_view, legacy: nothing loaded, then each format with its notes', async () => {
  await accepted('reset_view');
  assert.equal(await refused('export_view', {}, NOTHING_LOADED), NOTHING_LOADED);
  await loadNotes(12);
  const formats = [
    { args: {}, format: 'graphml', notes: [SELECTION_NOTE], body: /^<\?xml[^]*<graphml/ },
    { args: { format: 'gexf' }, format: 'gexf', notes: [SELECTION_NOTE], body: /^<\?xml[^]*<gexf/ },
    { args: { format: 'json' }, format: 'json', notes: [SELECTION_NOTE, D3_NOTE], body: /"nodes"[^]*"links"/ },
    { args: { format: 'csv' }, format: 'csv', notes: [SELECTION_NOTE], body: /^id,type,title\r?\n/ },
    { args: { format: 'csv-edges' }, format: 'csv-edges', notes: [SELECTION_NOTE], body: /^source,target,type\r?\n/ },
  ];
  for (const c of formats) {
    const { description, text, content } = await answered('export_view', c.args);
    assert.ok(text.startsWith('{"bytes":'), c.format);
    assert.deepEqual(Object.keys(description), ['bytes', 'filename', 'format', 'nodes', 'notes'], c.format);
    assert.equal(description.format, c.format);
    assert.equal(description.nodes, 12);
    assert.deepEqual(description.notes, c.notes);
    assert.match(description.filename, /^details-view\.(graphml|gexf|json|csv)$/);
    assert.equal(content[1].type, 'text');
    assert.equal(description.bytes, Buffer.byteLength(content[1].text, 'utf8'), c.format);
    assert.match(content[1].text, c.body, c.format);
    if (c.format === 'csv') {
      assert.equal(content[1].text.trim().split(/\r?\n/).length, 13);
      assert.doesNotMatch(content[1].text, /LINKS/);
    }
    if (c.format === 'csv-edges') {
      assert.equal(content[1].text.trim().split(/\r?\n/).length, 12);
      assert.doesNotMatch(content[1].text, /Note 3/);
    }
    if (c.format === 'graphml' || c.format === 'gexf') {
      assert.equal(networkxNodes(c.format, content[1].text), description.nodes, c.format);
    }
  }
});

test('export_view, captured: the preview alone, then the file; identity on request', async () => {
  await loadNotes(4);
  const capture = await captureArgs('loaded-induced');
  const preview = await answered('export_view', { ...capture, format: 'gexf' }, 1);
  assert.ok(preview.text.startsWith('{"edges":'));
  assert.equal(preview.description.output_stage, 'preview');
  assert.equal(preview.description.filename, undefined);
  const keys = Object.keys(preview.description);
  assert.equal(keys.indexOf('output_stage'), keys.indexOf('notes') + 1);
  assert.equal(keys.indexOf('preview_digest'), keys.indexOf('output_stage') + 1);
  assert.equal(preview.description.nodes, 4);
  assert.equal(preview.description.edges, 3);
  const digest = preview.description.preview_digest;

  const final = await answered('export_view', { ...capture, format: 'gexf', preview_digest: digest }, 2);
  assert.equal(final.description.output_stage, 'final');
  assert.equal(final.description.filename, `loaded-induced-r${capture.expected.revision}.gexf`);
  assert.equal(final.description.preview_digest, digest);
  assert.equal(networkxNodes('gexf', final.content[1].text), 4);

  const identity = await answered('export_view', { ...capture, include_identity: true }, 1);
  assert.deepEqual(Object.keys(identity.description.identity), ['edge_ids', 'nodes', 'semantics']);
  assert.deepEqual(identity.description.identity.nodes.map((n) => n.node_id), [1, 2, 3, 4]);
  assert.equal(identity.description.identity.edge_ids.length, 3);
  const graphml = await answered('export_view', { ...capture, include_identity: true, preview_digest: identity.description.preview_digest }, 2);
  assert.equal(networkxNodes('graphml', graphml.content[1].text), 4);
  assert.ok(graphml.description.identity);

  const other = JSON.parse(await refused('export_view', { ...capture, format: 'csv', preview_digest: digest }, () => true));
  assert.equal(other.code, 'preview-settings-conflict');
  await accepted('browse_type', { node_type: 'Note', limit: 9 });
  const stale = JSON.parse(await refused('export_view', { ...capture, format: 'gexf', preview_digest: digest }, () => true));
  assert.equal(stale.code, 'revision-conflict');
  const fresh = JSON.parse(await refused('export_view', { ...(await captureArgs('loaded-induced')), format: 'gexf', preview_digest: digest }, () => true));
  assert.equal(fresh.code, 'preview-settings-conflict');
});

test('the attached browser received only the suite\'s own changes', async () => {
  const summary = await accepted('browse_type', { node_type: 'Note', limit: 2 });
  assert.ok(summary.stamp);
  for (const watcher of suite.watchers) assert.equal(watcher.pending(), 0);
});
