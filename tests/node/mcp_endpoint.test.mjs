// The agent endpoint /mcp end to end: the MCP SDK's client over streamable HTTP against the real
// server (a fixture graph on port 0), and raw HTTP for what that client never sends.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import http from 'node:http';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startServer } from './launcher.mjs';

let server;
let port;

before(async () => {
  server = await startServer();
  port = server.info.port;
});

after(async () => {
  if (server) {
    const { code } = await server.stop();
    assert.equal(code, 0);
  }
});

async function connect(protocolVersion) {
  const client = new Client({ name: 'endpoint-test', version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(server.info.mcp));
  if (protocolVersion) transport.setProtocolVersion?.(protocolVersion);
  await client.connect(transport);
  return { client, transport };
}

async function close({ client, transport }) {
  await transport.terminateSession();
  await client.close();
}

// One raw request to /mcp; resolves to { status, headers, body }.
function raw(method, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host: '127.0.0.1', port, path: '/mcp', method, headers, agent: false },
      (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: text }));
      },
    );
    request.on('error', reject);
    if (body !== undefined) request.end(body); else request.end();
  });
}

const jsonHeaders = {
  'content-type': 'application/json',
  accept: 'application/json, text/event-stream',
};

// The JSON-RPC message of a one-event stream.
function eventMessage(body) {
  const line = body.split('\n').find((l) => l.startsWith('data: '));
  assert.ok(line, body);
  return JSON.parse(line.slice('data: '.length));
}

async function rawSession(protocolVersion = '2025-06-18') {
  const reply = await raw('POST', {
    headers: jsonHeaders,
    body: JSON.stringify({
      jsonrpc: '2.0', id: 0, method: 'initialize',
      params: { protocolVersion, capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
    }),
  });
  assert.equal(reply.status, 200);
  assert.ok(reply.body.startsWith('retry: 3000\n\n'), reply.body);
  return { id: reply.headers['mcp-session-id'], result: eventMessage(reply.body).result };
}

function rawCall(session, message, extra = {}) {
  return raw('POST', {
    headers: { ...jsonHeaders, 'mcp-session-id': session, ...extra },
    body: typeof message === 'string' ? message : JSON.stringify(message),
  });
}

test('initialize names the server, its tools capability and the instructions', async () => {
  const session = await connect();
  try {
    assert.deepEqual(session.client.getServerVersion(), { name: 'tarnel-visual', version: '0.1.12' });
    assert.deepEqual(session.client.getServerCapabilities(), { tools: {} });
    const instructions = session.client.getInstructions();
    assert.equal(Buffer.byteLength(instructions, 'utf8'), 3417);
    assert.equal(instructions.split('\n').length, 19);
    assert.ok(!instructions.endsWith('\n'));
    assert.match(instructions, /^You are attached to a RUNNING tarnel-visual window/);
  } finally {
    await close(session);
  }
});

test('a session id is 128 random bits or more of visible ASCII, new for every session', async () => {
  const one = await rawSession();
  const two = await rawSession();
  assert.match(one.id, /^[\x21-\x7e]{32,}$/);
  assert.notEqual(one.id, two.id);
});

test('the protocol revision is the one asked for when known, else the server\'s own', async () => {
  assert.equal((await rawSession('2025-06-18')).result.protocolVersion, '2025-06-18');
  assert.equal((await rawSession('1999-01-01')).result.protocolVersion, '2025-11-25');
  assert.equal((await rawSession('2026-07-28')).result.protocolVersion, '2026-07-28');
});

test('tools/list lists 27 tools in byte order, each as name, description and inputSchema', async () => {
  const session = await connect();
  try {
    const listed = await session.client.listTools();
    assert.equal(listed.nextCursor, undefined);
    const names = listed.tools.map((t) => t.name);
    assert.equal(names.length, 27);
    assert.equal(names[0], 'browse_type');
    assert.equal(names.at(-1), 'view_state');
    assert.deepEqual([...names].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : 1)), names);
    const bytes = Object.fromEntries(listed.tools.map((t) => [t.name, Buffer.byteLength(t.description, 'utf8')]));
    assert.equal(bytes.view_state, 592);
    assert.equal(bytes.set_layout, 838);
    assert.equal(bytes.delete_view, 167);
    const schemas = Object.fromEntries(listed.tools.map((t) => [t.name, t.inputSchema]));
    for (const name of ['view_state', 'list_saved_queries', 'list_views', 'view_history']) {
      assert.deepEqual(schemas[name], { properties: {}, type: 'object' }, name);
    }
    assert.deepEqual(schemas.restore_view, schemas.delete_view);
    for (const [name, schema] of Object.entries(schemas)) {
      if (['view_state', 'list_saved_queries', 'list_views', 'view_history'].includes(name)) continue;
      assert.equal(schema.type, 'object', name);
      assert.equal(schema.$schema, 'https://json-schema.org/draft/2020-12/schema', name);
      assert.equal(schema.title, undefined, name);
      assert.equal(schema.description, undefined, name);
    }
    const shared = ['show_cypher', 'browse_type', 'load_nodes', 'load_entities', 'expand', 'collapse',
      'highlight', 'focus', 'set_appearance', 'calculate', 'set_subset', 'set_caption', 'set_layout',
      'run_saved_query', 'save_view', 'restore_view', 'delete_view', 'restore_history', 'reset_view'];
    for (const name of shared) {
      for (const option of ['expected', 'request_id']) {
        assert.ok(option in schemas[name].properties, `${name}.${option}`);
        assert.equal(schemas[name].properties[option].default, null);
        assert.ok(!(schemas[name].required ?? []).includes(option), `${name} requires ${option}`);
      }
    }
    // Every advertised schema is a valid draft 2020-12 schema.
    const check = spawnSync('python3', ['-c', `
import json, sys
from jsonschema import Draft202012Validator
for name, schema in json.load(sys.stdin).items():
    Draft202012Validator.check_schema(schema)
print("ok")
`], { input: JSON.stringify(schemas), encoding: 'utf8' });
    assert.equal(check.status, 0, check.stderr);
    assert.equal(check.stdout.trim(), 'ok');
  } finally {
    await close(session);
  }
});

test('tools/list as written: keys in their order, no paging, no extra tool fields', async () => {
  const { id } = await rawSession();
  const reply = await rawCall(id, { jsonrpc: '2.0', id: 5, method: 'tools/list' });
  const line = reply.body.split('\n').find((l) => l.startsWith('data: '));
  const listed = JSON.parse(line.slice('data: '.length)).result;
  assert.deepEqual(Object.keys(listed), ['tools']);
  for (const tool of listed.tools) {
    assert.deepEqual(Object.keys(tool), ['name', 'description', 'inputSchema'], tool.name);
    const keys = Object.keys(tool.inputSchema);
    assert.deepEqual(keys, [...keys].sort(), tool.name);
  }
  assert.ok(line.endsWith('"name":"view_state","description":' +
    JSON.stringify(listed.tools.at(-1).description) +
    ',"inputSchema":{"properties":{},"type":"object"}}]}}'), line.slice(-120));
  for (const absent of ['"title"', '"annotations"', '"outputSchema"', '"nextCursor"']) {
    assert.ok(!line.includes(absent), absent);
  }
});

test('tools/call is dispatched by exact name; malformed calls are refused', async () => {
  const session = await connect();
  try {
    for (const name of ['Focus', ' focus']) {
      await assert.rejects(session.client.callTool({ name, arguments: {} }),
        (e) => e.code === -32602 && /tool not found/.test(e.message), name);
    }
    await assert.rejects(session.client.callTool({ name: 'collapse' }),
      (e) => e.code === -32602 && /failed to deserialize parameters: .*slot/.test(e.message));
    // A tool that takes no arguments answers the same with or without an argument object.
    const answers = [];
    for (const args of [undefined, { anything: 1 }]) {
      const result = await session.client.callTool({ name: 'view_history', arguments: args });
      assert.equal(result.isError, false);
      answers.push(result.content[0].text);
    }
    assert.equal(answers[0], answers[1]);
    assert.deepEqual(Object.keys(JSON.parse(answers[0])), ['history', 'stamp']);
  } finally {
    await close(session);
  }
});

test('raw HTTP: what the client library never sends is refused', async () => {
  const { id } = await rawSession();
  const ping = { jsonrpc: '2.0', id: 1, method: 'ping' };
  const cases = [
    { name: 'no session', send: () => raw('POST', { headers: jsonHeaders, body: JSON.stringify(ping) }),
      status: 400, message: 'Bad Request: Mcp-Session-Id header is required' },
    { name: 'unknown session', send: () => rawCall('not-a-session', ping), status: 404, message: 'Session not found' },
    { name: 'text/plain body', send: () => raw('POST', { headers: { ...jsonHeaders, 'content-type': 'text/plain', 'mcp-session-id': id }, body: JSON.stringify(ping) }),
      status: 415, message: 'Unsupported Media Type: Content-Type must be application/json' },
    { name: 'Accept without event-stream', send: () => raw('POST', { headers: { ...jsonHeaders, accept: 'application/json', 'mcp-session-id': id }, body: JSON.stringify(ping) }),
      status: 406, message: 'Not Acceptable: Client must accept both application/json and text/event-stream' },
    { name: 'invalid JSON', send: () => rawCall(id, '{"jsonrpc":'), status: 400, code: -32700 },
    { name: 'a batch', send: () => rawCall(id, JSON.stringify([ping])), status: 400, code: -32600, message: 'Invalid Request: batches are not accepted' },
    { name: 'repeated envelope member', send: () => rawCall(id, '{"jsonrpc":"2.0","id":1,"method":"ping","method":"ping"}'),
      status: 400, code: -32600, message: 'Invalid Request: member `method` given twice' },
    { name: 'bad protocol header', send: () => rawCall(id, ping, { 'mcp-protocol-version': '1999-01-01' }),
      status: 400, message: 'Bad Request: Unsupported protocol version: 1999-01-01' },
    { name: 'GET without event-stream', send: () => raw('GET', { headers: { accept: 'application/json', 'mcp-session-id': id } }),
      status: 406, message: 'Not Acceptable: Client must accept text/event-stream' },
    { name: 'GET of an unknown session', send: () => raw('GET', { headers: { accept: 'text/event-stream', 'mcp-session-id': 'nope' } }),
      status: 404, message: 'Session not found' },
    { name: 'DELETE without session', send: () => raw('DELETE'), status: 400, message: 'Bad Request: Mcp-Session-Id header is required' },
    { name: 'PUT', send: () => raw('PUT', { headers: { 'mcp-session-id': id } }), status: 405, allow: 'GET, POST, DELETE' },
  ];
  for (const c of cases) {
    const reply = await c.send();
    assert.equal(reply.status, c.status, `${c.name}: ${reply.body}`);
    if (c.code) assert.equal(JSON.parse(reply.body).error.code, c.code, c.name);
    if (c.message) assert.equal(JSON.parse(reply.body).error.message, c.message, c.name);
    if (c.allow) assert.equal(reply.headers.allow, c.allow, c.name);
  }

  const repeated = eventMessage((await rawCall(id,
    '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"collapse","arguments":{"slot":1,"slot":2}}}')).body);
  assert.deepEqual(repeated.error, { code: -32602, message: 'failed to deserialize parameters: duplicate field `slot`' });

  for (const method of ['prompts/get', 'foo/bar']) {
    const reply = eventMessage((await rawCall(id, { jsonrpc: '2.0', id: 3, method })).body);
    assert.deepEqual(reply.error, { code: -32601, message: method });
  }
  assert.deepEqual(eventMessage((await rawCall(id, ping)).body).result, {});
  assert.deepEqual(eventMessage((await rawCall(id, { jsonrpc: '2.0', id: 4, method: 'prompts/list' })).body).result, { prompts: [] });

  const notified = await rawCall(id, { jsonrpc: '2.0', method: 'notifications/initialized' });
  assert.equal(notified.status, 202);
  assert.equal(notified.body, '');

  assert.equal((await raw('DELETE', { headers: { 'mcp-session-id': id } })).status, 200);
  assert.equal((await rawCall(id, ping)).status, 404, 'after DELETE');
});

test('a foreign Host on /mcp is refused before the endpoint', async () => {
  const reply = await raw('POST', { headers: { ...jsonHeaders, host: 'evil.example' }, body: '{}' });
  assert.equal(reply.status, 403);
  assert.equal(reply.body, 'Forbidden: Host header is not allowed');
});
