import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  cutOffNotice,
  LONGEST_PAUSE_MS,
  NOT_CONNECTED,
  notConnectedText,
  ReconnectPacer,
  reconnectPause,
  STEADY_MS,
} from '../../build/node/wire/reconnect.js';

test('each try in a row waits longer, never less than a second and never past the ceiling', () => {
  const cases = [
    [1, 1000],
    [2, 2000],
    [3, 4000],
    [4, 5000],
    [5, 5000],
    [60, 5000],
  ];
  for (const [attempt, pause] of cases) assert.equal(reconnectPause(attempt), pause, `try ${attempt}`);
  assert.equal(LONGEST_PAUSE_MS, 5000);
});

test('cut-offs in a row grow the pause; a connection that stayed current starts it over', () => {
  const pacer = new ReconnectPacer();
  // [what happens, at ms, pause expected after a cut-off]
  const steps = [
    ['cut', 0, 1000],
    ['current', 1500],
    ['cut', 2000, 2000],
    ['current', 4500],
    ['cut', 5000, 4000],
    ['cut', 9500, 5000],
    ['current', 15_000],
    ['current', 16_000],
    ['cut', 15_000 + STEADY_MS, 1000],
    ['cut', 26_000, 2000],
  ];
  for (const [what, at, pause] of steps) {
    if (what === 'current') pacer.current(at);
    else assert.equal(pacer.cutOff(at), pause, `cut-off at ${at} ms`);
  }
  assert.equal(pacer.attempt, 2);
});

test('the notice line says what the server said, then when the page tries again', () => {
  const said = 'this view moved 119 update(s) ahead of this client and the skipped changes cannot be replayed; reload the page to resynchronise';
  assert.equal(cutOffNotice(said, 2000, 2), `${said} — reconnecting in 2 s (try 2)`);
  assert.equal(cutOffNotice(said, 1000, 1), `${said} — reconnecting in 1 s (try 1)`);
  assert.equal(notConnectedText(null), NOT_CONNECTED);
  assert.equal(NOT_CONNECTED, 'not connected to the server — reload the page to reconnect');
  assert.equal(notConnectedText(1400), 'not connected to the server — reconnecting in 2 s');
  assert.equal(notConnectedText(0), 'not connected to the server — reconnecting in 1 s');
});
