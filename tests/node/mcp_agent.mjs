// What the MCP end-to-end suites do as the agent: tool calls through the MCP SDK's client, each
// checked against what the attached watchers (update_watcher.mjs) then receive. `agentTools` binds
// the helpers to a suite's client and watchers, read at each call (a suite connects them in its
// `before`).
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startServer } from './launcher.mjs';
import { SHARED_UPDATE } from './update_watcher.mjs';

// Fills `suite` with the launcher serving `graph` and an agent named `name` connected to its /mcp,
// each as soon as it is up, so that `stopAgent` closes what a failed start opened.
export async function startAgent(suite, graph, name) {
  suite.server = await startServer(['--graph', graph]);
  suite.client = new Client({ name, version: '1.0.0' });
  await suite.client.connect(new StreamableHTTPClientTransport(new URL(suite.server.info.mcp)));
}

// Stops the suite's watchers, its agent and its server, which must end cleanly.
export async function stopAgent({ server, client, watchers = [] }) {
  await Promise.all(watchers.map((w) => w.stop()));
  if (client) await client.close();
  if (server) {
    const { code } = await server.stop();
    assert.equal(code, 0);
  }
}

export function agentTools(getClient, getWatchers) {
  let sequence = 0;

  // The raw outcome of one call: { result } or { error: { code, message } }.
  async function call(name, args) {
    try {
      return { result: await getClient().callTool({ name, arguments: args }) };
    } catch (error) {
      return { error: { code: error.code, message: error.message } };
    }
  }

  function textOf(result) {
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return result.content[0].text;
  }

  async function viewState(args) {
    const { result, error } = await call('view_state', args);
    assert.equal(error, undefined);
    assert.equal(result.isError, false);
    return JSON.parse(textOf(result));
  }

  // Every watcher's next message must be the shared update of `requestId` at `stamp` (with
  // `focus` as its focus slots when given).
  async function allSee(requestId, stamp, focus) {
    const expected = { kind: SHARED_UPDATE, request_id: requestId, stamp };
    if (focus !== undefined) expected.focus = focus;
    for (const watcher of getWatchers()) {
      const { frames, ...line } = await watcher.next();
      assert.deepEqual(line, expected);
      assert.ok(frames >= 3, `${frames} frames`);
    }
  }

  // An accepted change: its answer, after every watcher received it. A request id of our own is
  // added unless `args` names one or `withoutId` is set. The stamp is the answer's own, or that of
  // the shared state a settings answer carries.
  async function accepted(name, args = {}, { withoutId = false, focus } = {}) {
    const sent = { ...args };
    if (!withoutId && !('request_id' in sent)) sent.request_id = `${name}-${++sequence}`;
    const { result, error } = await call(name, sent);
    assert.equal(error, undefined, `${name} ${JSON.stringify(error)}`);
    assert.equal(result.isError, false, textOf(result));
    const answer = JSON.parse(textOf(result));
    assert.equal(answer.request_id, withoutId ? null : sent.request_id);
    await allSee(answer.request_id, answer.stamp ?? answer.state.stamp, focus);
    return answer;
  }

  // A refused call: "isError" true with `expected` (a text, or a test of the text), and the view
  // keeps its stamp. That no watcher received anything shows at the next accepted call.
  async function refused(name, args, expected) {
    const stamp = (await viewState()).stamp;
    const { result, error } = await call(name, args);
    assert.equal(error, undefined, `${name} ${JSON.stringify(error)}`);
    assert.equal(result.isError, true);
    const text = textOf(result);
    if (typeof expected === 'function') assert.ok(expected(text), text); else assert.equal(text, expected);
    assert.deepEqual((await viewState()).stamp, stamp);
    return text;
  }

  // A call answered with the JSON-RPC error `code` whose message matches `pattern` (a pattern or a
  // list of them); the view keeps its stamp.
  async function rpcError(name, args, code, pattern) {
    const stamp = (await viewState()).stamp;
    const { error } = await call(name, args);
    assert.ok(error, `${name} was not refused`);
    assert.equal(error.code, code);
    for (const one of [pattern].flat()) assert.match(error.message, one);
    assert.deepEqual((await viewState()).stamp, stamp);
  }

  // A malformed call: JSON-RPC -32602 "failed to deserialize parameters: ..." matching `pattern`.
  async function malformed(name, args, pattern) {
    await rpcError(name, args, -32602, [/failed to deserialize parameters: /, pattern]);
  }

  return { call, textOf, viewState, allSee, accepted, refused, rpcError, malformed };
}
