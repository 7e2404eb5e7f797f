// The tools' argument schemas as an agent reads them, and the arguments of the saved-view and
// field-detail tools as the server decodes them: the MCP SDK's client over streamable HTTP against
// the real server (a fixture graph on port 0), and the tool list as written on the wire for the
// byte-for-byte checks (the client re-orders keys and prints 1.0 as 1). Every listed schema is
// checked as a draft 2020-12 schema and used to validate argument objects by python3-jsonschema.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startServer } from './launcher.mjs';

let server;
let client;
let schemas;
// Tool name to the text of its "inputSchema" exactly as the server wrote it.
let written;

// One JSON-RPC message posted to /mcp; resolves to the response and the message of its event.
async function post(message, session) {
  const headers = { 'content-type': 'application/json', accept: 'application/json, text/event-stream' };
  if (session) headers['mcp-session-id'] = session;
  const response = await fetch(server.info.mcp, { method: 'POST', headers, body: JSON.stringify(message) });
  const body = await response.text();
  const line = body.split('\n').find((l) => l.startsWith('data: '));
  assert.ok(line, body);
  return { response, data: line.slice('data: '.length) };
}

// The text of the JSON object that starts at `from` in `text`.
function objectTextAt(text, from) {
  let depth = 0;
  let inString = false;
  for (let i = from; i < text.length; ++i) {
    const c = text[i];
    if (inString) {
      if (c === '\\') ++i; else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === '{') {
      ++depth;
    } else if (c === '}' && --depth === 0) {
      return text.slice(from, i + 1);
    }
  }
  throw new Error(`no object at ${from}`);
}

async function writtenSchemas() {
  const init = await post({
    jsonrpc: '2.0', id: 0, method: 'initialize',
    params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
  });
  const session = init.response.headers.get('mcp-session-id');
  const { data } = await post({ jsonrpc: '2.0', id: 1, method: 'tools/list' }, session);
  const texts = {};
  for (const tool of JSON.parse(data).result.tools) {
    const at = data.indexOf(`{"name":${JSON.stringify(tool.name)},`);
    const entry = objectTextAt(data, at);
    const key = '"inputSchema":';
    texts[tool.name] = objectTextAt(entry, entry.indexOf(key, entry.indexOf('"description":') +
      JSON.stringify(tool.description).length) + key.length);
    assert.deepEqual(JSON.parse(texts[tool.name]), tool.inputSchema, tool.name);
  }
  return texts;
}

before(async () => {
  // The saved-view tools now run: their catalog goes to a folder of this run.
  process.env.TARNEL_VISUAL_CONFIG_DIR = fs.mkdtempSync(path.join(os.tmpdir(), 'arg-schemas-'));
  server = await startServer();
  client = new Client({ name: 'arg-schemas-test', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(new URL(server.info.mcp)));
  const listed = await client.listTools();
  schemas = Object.fromEntries(listed.tools.map((t) => [t.name, t.inputSchema]));
  written = await writtenSchemas();
});

after(async () => {
  if (client) await client.close();
  if (server) {
    const { code } = await server.stop();
    fs.rmSync(process.env.TARNEL_VISUAL_CONFIG_DIR, { recursive: true, force: true });
    assert.equal(code, 0);
  }
});

const argumentless = ['view_state', 'list_saved_queries', 'list_views', 'view_history'];


const expectedDef = '"ExpectedArg":{"properties":{"generation":{"type":"string"},"revision":' +
  '{"type":"string"}},"required":["generation","revision"],"type":"object"}';
const draft = '"$schema":"https://json-schema.org/draft/2020-12/schema"';
const sharedOptions = '"expected":{"anyOf":[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],' +
  '"default":null},"request_id":{"default":null,"type":["string","null"]}';

test('collapse and reset_view advertise their documents byte for byte', () => {
  assert.equal(written.collapse, `{"$defs":{${expectedDef}},${draft},"properties":{` +
    `${sharedOptions},"slot":{"description":"The slot to act on.","format":"uint32",` +
    '"minimum":0,"type":"integer"}},"required":["slot"],"type":"object"}');
  assert.equal(written.reset_view,
    `{"$defs":{${expectedDef}},${draft},"properties":{${sharedOptions}},"type":"object"}`);
  assert.equal(written.restore_view, `{"$defs":{${expectedDef},"StorageArg":{"enum":` +
    `["durable","session"],"type":"string"}},${draft},"properties":{"expected":{"anyOf":` +
    '[{"$ref":"#/$defs/ExpectedArg"},{"type":"null"}],"default":null},"name":{"type":"string"},' +
    '"request_id":{"default":null,"type":["string","null"]},"storage":{"$ref":' +
    '"#/$defs/StorageArg"}},"required":["storage","name"],"type":"object"}');
  assert.equal(written.delete_view, written.restore_view);
  for (const name of argumentless) assert.equal(written[name], '{"properties":{},"type":"object"}');
});

test('named value sets carry their texts exactly', () => {
  assert.ok(written.render.includes('"ThemeArg":{"oneOf":[{"enum":["light"],"type":' +
    '"string"},{"const":"dark","description":"The app\'s own dark palette. The default, ' +
    'because it is what the human\\nis looking at.","type":"string"}]}'), written.render);
  const graphml = schemas.export_view.$defs.ExportFormatArg.oneOf[0];
  assert.equal(graphml.description, 'XML that Gephi, yEd and Cytoscape all open. The default \u2014 ' +
    'and the one\nwhose node names import as `n0`, `n1`, \u2026; the answer says why.');
  assert.equal(schemas.export_view.$defs.ExportFormatArg.oneOf[4].description,
    'D3\'s `{"nodes": [...], "links": [...]}`.');
  assert.match(schemas.expand.$defs.DirectionArg.description,
    /^Which way an expansion walks\. A local mirror of core's\n\[`EdgeDirection`\] so the JSON schema an agent reads is a plain enum rather\n[^\n]+\.$/);
  assert.deepEqual(schemas.render.$defs.RenderTargetArg.oneOf.map((b) => b.const),
    ['live-view', 'meta', 'cypher']);
});

test('each document stores exactly the definitions its fields reach', () => {
  const table = {
    set_subset: ['ExpectedArg', 'FieldArg', 'FilterArg', 'PredicateArg', 'ScalarArg'],
    render: ['ExpectedArg', 'FormatArg', 'KernelArg', 'OutputScopeArg', 'RenderTargetArg', 'ThemeArg'],
    export_view: ['ExpectedArg', 'ExportFormatArg', 'OutputScopeArg'],
    field_detail: ['FieldPathArg', 'HandleArg'],
    records: ['FieldArg', 'HandleArg'],
    save_view: ['BookmarkFocusArg', 'ExpectedArg', 'HandleArg', 'ViewReferenceArg'],
    load_entities: ['ExpectedArg', 'HandleArg', 'RelationArg'],
    expand: ['DirectionArg', 'ExpectedArg'],
    set_appearance: ['ExpectedArg', 'FieldArg', 'PresentationArgs'],
    calculate: ['CalculationKindArg', 'ExpectedArg'],
    show_cypher: ['ExpectedArg'],
  };
  for (const [name, defs] of Object.entries(table)) {
    assert.deepEqual(Object.keys(schemas[name].$defs), defs, name);
  }
  for (const [name, schema] of Object.entries(schemas)) {
    const text = written[name];
    for (const absent of ['OutputCaptureArgs', '"maximum"', 'SharedArgs']) {
      assert.ok(!text.includes(absent), `${name}: ${absent}`);
    }
    assert.equal(schema.title, undefined, name);
    assert.equal(schema.description, undefined, name);
  }
});

test('properties carry the defaults and requirements an agent relies on', () => {
  const withRequired = Object.entries(schemas).filter(([, s]) => 'required' in s).map(([n]) => n).sort();
  assert.deepEqual(withRequired, ['calculate', 'collapse', 'delete_view', 'expand', 'field_detail',
    'restore_history', 'restore_view', 'run_saved_query', 'save_view', 'show_cypher']);
  const p = (tool) => schemas[tool].properties;
  assert.equal(p('browse_type').node_type.default, '');
  assert.equal(p('browse_type').limit.default, null);
  assert.deepEqual(p('load_entities').nodes.default, []);
  assert.ok(!('default' in p('load_entities').relationships));
  assert.equal(p('expand').direction.default, 'both');
  assert.equal(p('render').seed.default, 0);
  for (const key of ['width', 'height', 'query', 'params', 'layout']) {
    assert.ok(!('default' in p('render')[key]), `render.${key}`);
  }
  assert.ok('expected' in p('render') && !('request_id' in p('render')));
  assert.ok('expected' in p('export_view') && !('request_id' in p('export_view')));
  for (const tool of ['records', 'field_detail']) {
    assert.ok(!('expected' in p(tool)) && !('request_id' in p(tool)), tool);
  }
  assert.ok(!('default' in p('field_detail').path));
  assert.equal(p('field_detail').offset.default, 0);
  assert.equal(p('field_detail').limit.default, null);
  assert.deepEqual(p('field_detail').path.items, { $ref: '#/$defs/FieldPathArg' });
  for (const key of ['size_by', 'size_field']) {
    assert.ok(!('description' in p('set_appearance')[key]), key);
  }
  const presentation = schemas.set_appearance.$defs.PresentationArgs;
  assert.equal(presentation.additionalProperties, false);
  assert.ok(written.set_appearance.includes('"PresentationArgs":{"additionalProperties":false,' +
    '"properties":{"edge_opacity":{"default":1.0,"format":"float","type":"number"},' +
    '"label_density":{"default":1.0,"format":"float","type":"number"},"legend_visible":' +
    '{"default":true,"type":"boolean"},"node_size_max":{"default":22.0,"format":"float",' +
    '"type":"number"},"node_size_min":{"default":4.0,"format":"float","type":"number"},' +
    '"prioritize_hovered_labels":{"default":false,"type":"boolean"},' +
    '"prioritize_selected_labels":{"default":true,"type":"boolean"}},"type":"object"}'),
  written.set_appearance);
  const numericRange = schemas.set_subset.$defs.PredicateArg.oneOf[2];
  assert.deepEqual(numericRange.required, ['kind', 'field']);
  assert.deepEqual(numericRange.properties.min, { anyOf: [{ $ref: '#/$defs/ScalarArg' }, { type: 'null' }] });
  for (const branch of [schemas.set_subset.$defs.PredicateArg.oneOf[5], schemas.save_view.$defs.BookmarkFocusArg.oneOf[0]]) {
    assert.deepEqual(Object.keys(branch.properties), ['kind']);
    assert.deepEqual(branch.required, ['kind']);
  }
});

// Every document is a valid draft 2020-12 schema, and accepts and refuses as an agent expects.
test('the documents validate argument objects as draft 2020-12 schemas', () => {
  const category = (value) => ({
    predicates: [{ id: 'a', predicate: { kind: 'category', field: { kind: 'property', name: 'age' }, values: [value] } }],
  });
  const cases = [
    ['collapse', { slot: 3 }, true],
    ['collapse', {}, false],
    ['collapse', { slot: -1 }, false],
    ['set_appearance', { presentation: { labels: 1 } }, false],
    ['set_appearance', { presentation: { label_density: 0.5 }, color_field: null }, true],
    ['set_subset', category({ type: 'int64', value: 5 }), false],
    ['set_subset', category({ type: 'int64', value: '5' }), true],
    ['set_subset', { predicates: [{ id: 'h', predicate: { kind: 'hide-isolated' } }] }, true],
    ['set_subset', { predicates: [{ id: 'h', predicate: { kind: 'isolated' } }] }, false],
    ['render', { theme: 'light', layout: null, scope: 'visible' }, true],
    ['render', { theme: 'sepia' }, false],
    ['restore_view', { storage: 'session', name: 'v' }, true],
    ['restore_view', { storage: 'Durable', name: 'v' }, false],
    ['field_detail', { handle: { generation: 'g', node_id: 1 }, field: 'f', path: [{ kind: 'index', index: 3 }] }, true],
    ['field_detail', { handle: { generation: 'g', node_id: 1 }, field: 'f', path: [{ key: 'a' }] }, false],
    ['expand', { slot: 1, direction: 'up' }, false],
    ['reset_view', { expected: { generation: 'g', revision: '1' }, request_id: null }, true],
  ];
  const check = spawnSync('python3', ['-c', `
import json, sys
from jsonschema import Draft202012Validator
data = json.load(sys.stdin)
for schema in data["schemas"].values():
    Draft202012Validator.check_schema(schema)
print(json.dumps([Draft202012Validator(data["schemas"][tool]).is_valid(instance)
                  for tool, instance, _ in data["cases"]]))
`], { input: JSON.stringify({ schemas, cases }), encoding: 'utf8' });
  assert.equal(check.status, 0, check.stderr);
  const verdicts = JSON.parse(check.stdout);
  cases.forEach(([tool, instance, valid], i) => {
    assert.equal(verdicts[i], valid, `${tool} ${JSON.stringify(instance)}`);
  });
});

// The outcome of one call: { result } or { error: { code, message } }.
async function call(name, args) {
  try {
    return { result: await client.callTool({ name, arguments: args }) };
  } catch (error) {
    return { error: { code: error.code, message: error.message } };
  }
}

async function stamp() {
  const { result } = await call('view_state', {});
  return JSON.parse(result.content[0].text).stamp;
}

test('restore_view, delete_view and field_detail refuse with their readers\' first failure', async () => {
  const cases = [
    ['restore_view', {}, 'missing field `storage`'],
    ['restore_view', undefined, 'missing field `storage`'],
    ['delete_view', { storage: 'session' }, 'missing field `name`'],
    ['restore_view', { storage: 'Durable', name: 'v' }, 'unknown variant `Durable`, expected `durable` or `session`'],
    ['restore_view', { storage: 'durable', name: 'v', expected: 5 }, 'invalid type: integer `5`, expected struct ExpectedArg'],
    ['field_detail', undefined, 'missing field `handle`'],
    ['field_detail', { offset: -1 }, 'invalid value: integer `-1`, expected u32'],
    ['field_detail', { handle: ['g', 1], field: 'f', offset: 4294967296 }, 'invalid value: integer `4294967296`, expected u32'],
    ['field_detail', { handle: ['g', 1], field: 'f', offset: null }, 'invalid type: null, expected u32'],
    ['field_detail', { handle: ['g', 1], field: 'f', path: null }, 'invalid type: null, expected a sequence'],
    ['field_detail', { handle: ['g', 1], field: 'f', path: [{ key: 'a' }] }, 'missing field `kind`'],
    ['field_detail', { handle: ['g', 1], field: 'f', path: [{ kind: 'index' }] }, 'missing field `index`'],
    ['field_detail', { handle: { generation: 'g' }, field: 'f' }, 'missing field `node_id`'],
  ];
  const before = await stamp();
  for (const [name, args, text] of cases) {
    const { error } = await call(name, args);
    assert.ok(error, `${name} ${JSON.stringify(args)} was not refused`);
    assert.equal(error.code, -32602, error.message);
    assert.ok(error.message.endsWith(`failed to deserialize parameters: ${text}`), error.message);
  }
  assert.deepEqual(await stamp(), before);
});

test('restore_view, delete_view and field_detail decode what their schemas describe', async () => {
  const cases = [
    ['restore_view', { storage: 'session', name: 'overview', note: 1 }],
    ['restore_view', { storage: { durable: null }, name: 'v' }],
    ['delete_view', { storage: 'durable', name: 'v', expected: null, request_id: null }],
    ['field_detail', { handle: { generation: 'g1', node_id: 7 }, field: 'name' }],
    ['field_detail', { handle: ['g', 1], field: 'f', limit: null, path: [['index', 3], { kind: 'key', key: 'a', extra: true }] }],
  ];
  for (const [name, args] of cases) {
    // Decoded: the tool ran and answered a result of its own, never -32602.
    const { result, error } = await call(name, args);
    assert.equal(error, undefined, `${name} ${JSON.stringify(args)}: ${error?.message}`);
    assert.ok(Array.isArray(result.content), name);
  }
});
