import assert from 'node:assert/strict';
import { test } from 'node:test';

import { requestNonce } from '../../build/node/wire/request-id.js';
import { apiUrl, pageDirectory, wsUrl } from '../../build/node/wire/urls.js';

function page(href) {
  const url = new URL(href);
  return { protocol: url.protocol, origin: url.origin, pathname: url.pathname };
}

test('URLs resolve against the page directory', () => {
  const cases = [
    { name: 'root', href: 'http://127.0.0.1:8123/', api: 'http://127.0.0.1:8123/api/records', ws: 'ws://127.0.0.1:8123/ws' },
    { name: 'page file at root, query ignored', href: 'http://127.0.0.1:8123/index.html?deterministic=1', api: 'http://127.0.0.1:8123/api/records', ws: 'ws://127.0.0.1:8123/ws' },
    { name: 'proxy prefix over https', href: 'https://example.test/proxy/3/index.html', api: 'https://example.test/proxy/3/api/records', ws: 'wss://example.test/proxy/3/ws' },
    { name: 'prefix ending in a slash', href: 'http://h:1/proxy/3/', api: 'http://h:1/proxy/3/api/records', ws: 'ws://h:1/proxy/3/ws' },
    { name: 'client route without slash', href: 'http://h:1/a/route', api: 'http://h:1/a/api/records', ws: 'ws://h:1/a/ws' },
  ];
  for (const { name, href, api, ws } of cases) {
    assert.equal(apiUrl('api/records', page(href)), api, name);
    assert.equal(wsUrl('ws', page(href)), ws, name);
  }
});

test('no path leaves the page directory or its server', () => {
  const at = page('http://127.0.0.1:9/proxy/3/index.html');
  assert.equal(apiUrl('/api/views', at), 'http://127.0.0.1:9/proxy/3/api/views');
  assert.equal(apiUrl('//other.test/x', at), 'http://127.0.0.1:9/proxy/3/other.test/x');
  assert.equal(apiUrl('\\\\other.test\\x', at), 'http://127.0.0.1:9/proxy/3/other.test/x');
});

test('pageDirectory keeps the path up to its last slash', () => {
  assert.equal(pageDirectory('/'), '/');
  assert.equal(pageDirectory('/index.html'), '/');
  assert.equal(pageDirectory('/proxy/3/'), '/proxy/3/');
  assert.equal(pageDirectory('/proxy/3/index.html'), '/proxy/3/');
});

test('request nonces have the version-4 form and differ', () => {
  const a = requestNonce();
  const b = requestNonce();
  assert.notEqual(a, b);
  for (const nonce of [a, b]) {
    assert.equal(nonce.length, 36);
    assert.equal(nonce[14], '4');
    assert.ok('89ab'.includes(nonce[19]), nonce);
    assert.match(nonce, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
  }
});

test('request nonces set the version and variant bits whatever the random bytes', () => {
  assert.equal(requestNonce((b) => b.fill(0)), '00000000-0000-4000-8000-000000000000');
  assert.equal(requestNonce((b) => b.fill(0xff)), 'ffffffff-ffff-4fff-bfff-ffffffffffff');
});
