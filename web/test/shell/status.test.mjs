import assert from 'node:assert/strict';
import { test } from 'node:test';

import { conflictText, escapeText, notices, statusLines, statusMarkup, summaryHeading, truncationBanner } from '../../build/node/shell/status.js';

const bound = (returned, total, truncated) => ({ returned, total, truncated });

test('the truncation banner names what was cut, and nothing when nothing was', () => {
  const cases = [
    { name: 'nodes and links', args: [true, 5000, 12345, 'nodes', bound(20000, 31002, true)], expected: 'showing 5,000 of 12,345 nodes and 20,000 of up to 31,002 links' },
    { name: 'rows', args: [true, 5000, 7000, 'rows', null], expected: 'showing 5,000 of 7,000 rows' },
    { name: 'links only', args: [false, 40, 40, 'nodes', bound(10, 12, true)], expected: 'showing 10 of up to 12 links' },
    { name: 'nothing cut', args: [false, 40, 40, 'nodes', bound(12, 12, false)], expected: null },
    { name: 'no link bound', args: [false, 7000, 7000, 'rows', null], expected: null },
  ];
  for (const { name, args, expected } of cases) assert.equal(truncationBanner(...args), expected, name);
});

const facts = (over = {}) => ({
  connected: true,
  tier: 'full',
  meta: { nodeCount: 12345, edgeCount: 8, nodeBound: bound(3, 3, false), edgeBound: bound(3, 3, false) },
  slotCount: 0,
  tombstoneCount: 0,
  filterLine: null,
  banner: null,
  noWebGL2: false,
  failure: null,
  ...over,
});

test('the status block reads its lines in order, warnings and errors marked', () => {
  const cases = [
    { name: 'connected', facts: facts(), expected: [['connected', 'plain'], ['tier full', 'plain'], ['12,345 nodes / 8 edges', 'plain']] },
    { name: 'disconnected, nothing known', facts: facts({ connected: false, tier: null, meta: null }), expected: [['disconnected', 'plain']] },
    {
      name: 'cut meta-graph in plain digits',
      facts: facts({ meta: { nodeCount: 1, edgeCount: 2, nodeBound: bound(50, 5231, true), edgeBound: bound(10, 1200, true) } }),
      expected: [['connected', 'plain'], ['tier full', 'plain'], ['1 nodes / 2 edges', 'plain'], ['showing 50 of 5231 types', 'warn'], ['showing 10 of 1200 relationships', 'warn']],
    },
    {
      name: 'slots, filter, banner, device and failure',
      facts: facts({ meta: null, slotCount: 1200, tombstoneCount: 3, filterLine: 'shown 3 of 4', banner: 'showing 1 of 2 nodes', noWebGL2: true, failure: 'boom' }),
      expected: [
        ['connected', 'plain'], ['tier full', 'plain'], ['1,200 loaded slots / 3 collapsed', 'plain'], ['shown 3 of 4', 'warn'],
        ['showing 1 of 2 nodes', 'warn'], ['no WebGL2 on this device', 'error'], ['boom', 'error'],
      ],
    },
    { name: 'slots without tombstones', facts: facts({ meta: null, tier: null, slotCount: 4 }), expected: [['connected', 'plain'], ['4 loaded slots', 'plain']] },
  ];
  for (const { name, facts: input, expected } of cases) {
    assert.deepEqual(statusLines(input).map((line) => [line.text, line.tone]), expected, name);
  }
});

test('texts from messages are escaped before they reach the status block', () => {
  const markup = statusMarkup([{ text: 'connected', tone: 'plain' }, { text: '<img src=x onerror="a">&', tone: 'error' }]);
  assert.equal(markup, 'connected\n<span class="trnv-error">&#60;img src=x onerror=&#34;a&#34;&#62;&#38;</span>');
  assert.equal(escapeText(`'`), '&#39;');
});

test('the summary heading groups the type count', () => {
  assert.equal(summaryHeading(5001), '5,001 node types — too many to draw');
});

test('notices keep the order filter, truncation, error and skip the absent ones', () => {
  assert.deepEqual(notices('f', null, 'e'), [{ kind: 'filter', message: 'f' }, { kind: 'error', message: 'e' }]);
  assert.deepEqual(notices(null, null, null), []);
});

test('a revision conflict reads as the card that sent it asks', () => {
  assert.equal(conflictText('expand', 'revision 3 is not 4'), 'Shared view changed: revision 3 is not 4. Review the current filters and apply again.');
  assert.equal(conflictText('subset', 'x'), 'Shared view changed: x. Review and apply again.');
});
