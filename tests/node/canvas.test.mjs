// The explore canvas in Debian chromium (WebGL2 in software), fed directly by a page built from
// the client's modules: what a person sees and does with points, links, labels, legend and
// readability controls. Screenshots are written to $TARNEL_SHOT_DIR (default: the temp folder).
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { MessageType } from '../../web/build/node/generated/protocol-constants.js';
import { f32Bytes, frame } from '../../web/test/frames.mjs';
import { launchBrowser } from './browser.mjs';
import { serveHarnessPage } from './harness_page.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SHOT_DIR ?? os.tmpdir();
let harness;
let browser;

before(async () => {
  harness = await serveHarnessPage('trnv-canvas-');
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  harness?.close();
});

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(harness.url);
  await page.waitForFunction(() => window.__harness !== undefined);
  return { page, errors };
}

// A meta-graph of three types and, from slot 3, instances: Ada (3), a collapsed slot (4), Bo (5)
// and Cy (6); links 0-1, 0-2, 3-4 (to the tombstone) and 3-5.
const draw = (page, mode = 'deterministic', withInstances = true) =>
  page.evaluate(
    async ([mode, withInstances]) => {
      const h = window.__harness;
      const view = new h.SlotView();
      const instances = withInstances
        ? [
            { slot: 3, node_id: 1, node_type: 'Person', title: 'Ada', handle: { generation: 'g', node_id: 1 } },
            { slot: 5, node_id: 2, node_type: 'Person', title: 'Bo', handle: { generation: 'g', node_id: 2 } },
            { slot: 6, node_id: 3, node_type: 'City', title: 'Cy', handle: { generation: 'g', node_id: 3 } },
          ]
        : [];
      view.replaceSnapshot(
        {
          nodes: [
            { slot: 0, name: 'Person', count: 400, capabilities: [], supporting: false },
            { slot: 1, name: 'City', count: 30, capabilities: ['geo', 'loc'], supporting: false },
            { slot: 2, name: 'Company', count: 1051, capabilities: ['ts'], supporting: true },
          ],
          edges: [
            { source_slot: 0, target_slot: 1, name: 'LIVES_IN', count: 300 },
            { source_slot: 0, target_slot: 2, name: 'WORKS_AT', count: 20 },
          ],
        },
        { first_slot: 0, nodes: instances, tombstones: withInstances ? [4] : [], edges: [] },
        new Float32Array(withInstances ? [-100, 0, 100, -60, 100, 60, -30, 130, NaN, NaN, 60, 140, -120, -120] : [-100, 0, 100, -60, 100, 60]),
        new Float32Array(withInstances ? [0, 1, 0, 2, 3, 4, 3, 5] : [0, 1, 0, 2]),
      );
      const canvas = new h.ExploreCanvas(h.app, mode, h.report);
      window.__canvas = canvas;
      window.__view = view;
      await canvas.redraw(view);
      return { reports: h.reports };
    },
    [mode, withInstances],
  );

// Where a slot is on the page, from the renderer's own conversion.
const screenOf = (page, slot) =>
  page.evaluate((slot) => {
    const graph = window.__canvas.surface.graph;
    const [x, y] = graph.spaceToScreenPosition(graph.getSampledPointPositionsMap().get(slot));
    const box = window.__canvas.canvasHost.getBoundingClientRect();
    return [box.left + x, box.top + y];
  }, slot);

// The renderer picks on its own frames, so the pointer keeps moving over the point until one of
// them has seen it there.
async function pointAt(page, where, expected) {
  let x;
  let y;
  for (let attempt = 0; attempt < 40; attempt += 1) {
    [x, y] = await where();
    await page.mouse.move(x + (attempt % 2), y);
    await page.waitForTimeout(100);
    if ((await page.evaluate(() => window.__trnv.hoveredSlot)) === expected) return;
  }
  assert.fail(`slot ${expected} was never hovered at (${x}, ${y})`);
}

test('WebGL2 runs in this browser', async () => {
  const page = await browser.newPage();
  const webgl2 = await page.evaluate(() => document.createElement('canvas').getContext('webgl2') !== null);
  await page.close();
  assert.equal(webgl2, true, 'chromium gives no WebGL2 context: the software renderer flags are not in effect');
});

test('the meta-graph is drawn with its structural colours, sizes, labels and legend', async () => {
  const { page, errors } = await openPage();
  const { reports } = await draw(page, 'deterministic', false);
  assert.deepEqual(reports, []);
  await page.waitForTimeout(300);
  const shot = path.join(shots, 'trnv-canvas-meta-graph.png');
  const png = await page.screenshot({ path: shot });
  // The Person circle is drawn in the plain type colour at its place (not the background).
  const [px, py] = await screenOf(page, 0);
  const pixel = await page.evaluate(async ([x, y]) => {
    const canvas = window.__canvas.canvasHost.querySelector('canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const box = canvas.getBoundingClientRect();
    const scale = canvas.width / box.width;
    return [...context.getImageData(Math.round((x - box.left) * scale), Math.round((y - box.top) * scale), 1, 1).data];
  }, [px, py]);
  assert.ok(png.length > 0);
  assert.ok(pixel[2] > 200 && pixel[0] < 150, `the type circle is blue at its place, got ${pixel}`);
  // Labels: meta-graph-only, so every type is labelled, with grouped counts and badges.
  const labels = await page.$$eval('.trnv-label', (elements) =>
    elements.map((e) => ({ slot: e.dataset.slot, text: e.textContent, dim: e.classList.contains('trnv-label-dim'), titles: [...e.querySelectorAll('.trnv-badge')].map((b) => b.title) })),
  );
  assert.deepEqual(labels, [
    { slot: '0', text: 'Person400', dim: false, titles: [] },
    { slot: '1', text: 'City30geoloc', dim: false, titles: ['has WKT geometry', 'has lat/lon locations'] },
    { slot: '2', text: 'Company1,051ts', dim: true, titles: ['has timeseries data'] },
  ]);
  // The legend starts closed and opens on a click.
  const toggle = page.getByTestId('legend-toggle');
  assert.equal(await toggle.textContent(), 'legend (4) ▸');
  assert.equal(await page.getByTestId('legend-body').isVisible(), false);
  await toggle.click();
  assert.equal(await toggle.textContent(), 'legend (4) ▾');
  assert.deepEqual(await page.$$eval('.trnv-legend-title', (e) => e.map((x) => x.textContent)), ['colour — structural', 'size', 'links']);
  assert.equal(await page.$eval('.trnv-legend-line', (e) => e.style.background), 'rgba(140, 153, 173, 0.9)');
  await page.screenshot({ path: path.join(shots, 'trnv-canvas-legend-open.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the camera is framed from the data, whatever the window', async () => {
  const { page } = await openPage();
  const zooms = await page.evaluate(async () => {
    const h = window.__harness;
    const zoomOf = async (points) => {
      const view = new h.SlotView();
      view.replaceSnapshot({ nodes: [], edges: [] }, { first_slot: 0, nodes: [], tombstones: [], edges: [] }, new Float32Array(points), new Float32Array(0));
      const host = document.createElement('div');
      host.style.cssText = 'position:absolute;inset:0';
      h.app.append(host);
      const surface = await h.mountGraph(host, view, { colors: new Float32Array(points.length * 2), sizes: new Float32Array(points.length / 2), linkWidths: new Float32Array(0) }, h.axesFor('static'));
      const zoom = surface.graph.getZoomLevel();
      const uploaded = surface.graph.getPointPositions().slice(0, 2);
      host.remove();
      return { zoom, uploaded };
    };
    const out = [];
    for (const points of [[310, -20, 5, -310], [100, 50], [-30, 130], []]) {
      try { out.push(await zoomOf(points)); } catch (e) { out.push(String(e)); }
    }
    return out;
  });
  assert.deepEqual(zooms.map((z) => Math.round(z.zoom * 1000) / 1000), [1, 3.1, 2.385, 1]);
  assert.deepEqual(zooms[2].uploaded, [2018, 1918]);
  await page.close();
});

test('hovering a point emphasises its neighbourhood; a click outlines it and a background click clears it', async () => {
  const { page, errors } = await openPage();
  await draw(page);
  await pointAt(page, () => screenOf(page, 3), 3);
  const [x, y] = await screenOf(page, 3);
  const hovered = await page.evaluate(() => window.__canvas.interaction.toConfig());
  assert.equal(hovered.focusedPointIndex, 3);
  assert.equal(hovered.highlightedPointIndices[0], 3, 'the hovered point is part of its own emphasis');
  assert.ok(hovered.highlightedPointIndices.includes(5));
  assert.ok(!hovered.highlightedPointIndices.includes(0), 'a type node not linked to it greys out');
  await page.screenshot({ path: path.join(shots, 'trnv-canvas-hover.png') });
  await page.mouse.click(x, y);
  assert.deepEqual(await page.evaluate(() => window.__canvas.interaction.selectedSlots), [3]);
  // Away from every point: the background.
  await pointAt(page, async () => [500, 650], null);
  assert.equal(await page.evaluate(() => window.__canvas.interaction.toConfig().highlightedPointIndices), undefined);
  await page.mouse.click(500, 650);
  assert.deepEqual(await page.evaluate(() => window.__canvas.interaction.selectedSlots), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a collapsed slot is absent: never hovered, clicked, sampled or tracked, and reads back NaN', async () => {
  const { page, errors } = await openPage();
  await draw(page);
  const state = await page.evaluate(() => {
    const graph = window.__canvas.surface.graph;
    graph.trackPointPositionsByIndices([3, 4]);
    graph.render(undefined, 0);
    const positions = graph.getPointPositions();
    return {
      back: [positions[8], positions[9]],
      sampled: graph.getSampledPoints().indices,
      tracked: [...graph.getTrackedPointPositionsMap().keys()].filter((slot) => {
        const p = graph.getTrackedPointPositionsMap().get(slot);
        return Number.isFinite(p[0]) && Number.isFinite(p[1]);
      }),
      after: [positions[10], positions[11], positions[12], positions[13]],
    };
  });
  assert.deepEqual(state.back.map(Number.isNaN), [true, true]);
  assert.deepEqual(state.after, [2108, 1908, 1928, 2168], 'nothing after it is re-indexed');
  assert.ok(!state.sampled.includes(4));
  assert.ok(!state.tracked.includes(4));
  // The NaN slot's label never appears; the instance labels are the sampled ones.
  const slots = await page.$$eval('.trnv-label', (elements) => elements.map((e) => Number(e.dataset.slot)));
  assert.ok(!slots.includes(4));
  assert.deepEqual(errors, []);
  await page.close();
});

test('labels select and hover their slot by pointer and keyboard', async () => {
  const { page } = await openPage();
  await draw(page);
  const label = page.locator('.trnv-label[data-slot="5"]');
  await label.hover();
  await page.waitForFunction(() => window.__trnv.hoveredSlot === 5);
  await label.focus();
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.__canvas.interaction.selectedSlots), [5]);
  await page.close();
});

test('a label reached with Tab keeps the focus while zooming out crowds out the labels around it', async () => {
  const { page, errors } = await openPage();
  await draw(page);
  // Cy's label is the lightest and last: the first to lose its cell when the points draw together.
  const cy = page.locator('.trnv-label[data-slot="6"]');
  await cy.waitFor();
  await page.locator('.trnv-label[data-slot="5"]').focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.slot), '6');
  await page.evaluate(() => window.__canvas.zoomBy(0.02));
  // Ada's and Bo's labels go once every point shares a few pixels.
  await page.waitForFunction(() => document.querySelector('.trnv-label[data-slot="3"]') === null && document.querySelector('.trnv-label[data-slot="5"]') === null, null, { polling: 50 });
  await page.screenshot({ path: path.join(shots, 'trnv-canvas-focused-label.png') });
  const focused = await page.evaluate(() => ({ slot: document.activeElement?.dataset.slot ?? null, inPage: document.activeElement?.isConnected ?? false }));
  assert.deepEqual(focused, { slot: '6', inPage: true }, 'the focus stays on the chip a person tabbed to');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.__canvas.interaction.selectedSlots), [6]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('while the simulation runs, labels follow their points without asking the sampler again', async () => {
  const { page, errors } = await openPage();
  await draw(page, 'force');
  // The fit after the mount ends its zero-length camera transition on the next frames, and a
  // camera that comes to rest asks the sampler: that is over before the ticks are watched.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const start = await page.evaluate(() => {
    const graph = window.__canvas.surface.graph;
    const canvas = window.__canvas;
    window.__sampledWhileRunning = 0;
    const sample = graph.getSampledPoints.bind(graph);
    graph.getSampledPoints = () => {
      if (graph.isSimulationRunning) window.__sampledWhileRunning += 1;
      return sample();
    };
    // A read of GPU memory straight into script memory waits for the GPU to finish everything
    // queued before it, the simulation step included: a placement while the simulation runs
    // makes none.
    window.__waitingReads = 0;
    let placing = false;
    const gl = graph.device.gl;
    const read = gl.readPixels.bind(gl);
    gl.readPixels = (...args) => {
      if (placing && graph.isSimulationRunning && typeof args[6] === 'object' && args[6] !== null) window.__waitingReads += 1;
      return read(...args);
    };
    // Where Ada's label went on each placement while the simulation ran, with her point then.
    window.__moves = [];
    const place = canvas.positionLabels.bind(canvas);
    canvas.positionLabels = () => {
      placing = true;
      try {
        place();
      } finally {
        placing = false;
      }
      if (!graph.isSimulationRunning) return;
      const transform = document.querySelector('.trnv-label[data-slot="3"]')?.style.transform;
      const tracked = graph.getTrackedPointPositionsMap().get(3);
      if (transform && tracked) window.__moves.push([transform, graph.spaceToScreenPosition(tracked)[0]]);
    };
    const placed = document.querySelector('.trnv-label[data-slot="3"]')?.style.transform ?? null;
    graph.start(1);
    return placed;
  });
  assert.ok(start !== null, 'the instance label is placed after the redraw');
  // The simulation moves Ada's point, and her label goes with it, from the tracked positions.
  await page.waitForFunction((start) => window.__moves.some(([transform]) => transform !== start), start, { polling: 50 });
  const state = await page.evaluate((start) => {
    const [transform, pointX] = window.__moves.find(([t]) => t !== start);
    const [, x] = /translate\(([-\d.e]+)px, ([-\d.e]+)px\)$/.exec(transform).map(Number);
    return { sampled: window.__sampledWhileRunning, waitingReads: window.__waitingReads, labelX: x, pointX };
  }, start);
  assert.equal(state.sampled, 0, 'a tick never runs the sampler');
  assert.equal(state.waitingReads, 0, 'a tick never waits on the GPU for the tracked positions');
  // A tick places the labels from the positions of the frame on screen, which the renderer's own
  // reader gives at that tick too.
  assert.ok(Math.abs(state.labelX - state.pointX) < 1, `label at x ${state.labelX}, point at x ${state.pointX}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('once the points slow down, ticks copy the tracked positions less often and no label falls behind', async () => {
  const { page, errors } = await openPage();
  await draw(page, 'force');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.evaluate(() => {
    const graph = window.__canvas.surface.graph;
    const gl = graph.device.gl;
    window.__copies = 0;
    const take = gl.getBufferSubData.bind(gl);
    gl.getBufferSubData = (...args) => {
      window.__copies += 1;
      return take(...args);
    };
    // On each tick, after the canvas placed its labels: how far each shown label's anchor stands
    // from its point as the renderer reads it then (the positions of the frame on screen).
    window.__ticks = 0;
    window.__lag = [];
    const tick = graph.config.onSimulationTick;
    graph.config.onSimulationTick = (...args) => {
      tick?.(...args);
      window.__ticks += 1;
      const points = graph.getTrackedPointPositionsMap();
      for (const element of document.querySelectorAll('.trnv-label')) {
        const slot = Number(element.dataset.slot);
        const point = points.get(slot);
        const match = /translate\(([-\d.e]+)px, ([-\d.e]+)px\)$/.exec(element.style.transform);
        if (!point || !match) continue;
        const [sx, sy] = graph.spaceToScreenPosition(point);
        const radius = graph.spaceToScreenRadius(graph.getPointRadiusByIndex(slot) ?? 0) / 2;
        window.__lag.push([window.__ticks, slot, Math.hypot(Number(match[1]) - sx, Number(match[2]) - (sy + radius + 4))]);
      }
    };
    graph.start(1);
  });
  await page.waitForFunction(() => window.__ticks > 0 && !window.__canvas.surface.graph.isSimulationRunning, null, { polling: 100 });
  const run = await page.evaluate(() => ({ ticks: window.__ticks, copies: window.__copies, lag: window.__lag }));
  assert.ok(run.lag.length > 0, 'labels were shown while the simulation ran');
  const worst = run.lag.reduce((a, b) => (b[2] > a[2] ? b : a));
  // The pacer keeps a label within a pixel of its point as the points move at the speed last
  // measured; a point that speeds up between two copies may take it a little further.
  assert.ok(worst[2] < 2, `label of slot ${worst[1]} ${worst[2]} px from its point at tick ${worst[0]}`);
  assert.ok(run.copies > 1, `${run.copies} copies`);
  assert.ok(run.copies < run.ticks / 2, `${run.copies} copies over ${run.ticks} ticks`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('readability controls send only valid settings and say when their own request is applied', async () => {
  const { page } = await openPage();
  await page.evaluate(() => {
    const h = window.__harness;
    window.__sent = [];
    window.__controls = new h.PresentationControls(h.app, (settings) => {
      window.__sent.push(settings);
      return `r${window.__sent.length}`;
    });
  });
  const opacity = page.getByTestId('readability-edge_opacity');
  await opacity.fill('2');
  await opacity.press('Enter');
  await opacity.blur();
  assert.deepEqual(await page.evaluate(() => window.__sent), [], 'an edge opacity of 2 is not sent');
  await opacity.fill('0.5');
  await opacity.blur();
  const sent = await page.evaluate(() => window.__sent);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].edge_opacity, 0.5);
  assert.equal(await page.getByTestId('readability-status').textContent(), 'Applying shared readability…');
  assert.equal(await opacity.isDisabled(), true);
  await page.evaluate(() => window.__controls.update({ ...window.__sent[0], edge_opacity: 0.25 }, 'someone-else'));
  assert.equal(await page.getByTestId('readability-status').textContent(), 'Applying shared readability…');
  assert.equal(await opacity.isDisabled(), true, 'another request id leaves the controls disabled');
  assert.equal(await opacity.inputValue(), '0.5', 'the draft is shown while pending');
  await page.evaluate(() => window.__controls.update({ ...window.__sent[0] }, 'r1'));
  assert.equal(await page.getByTestId('readability-status').textContent(), 'Shared readability applied.');
  assert.equal(await opacity.isDisabled(), false);
  await page.getByTestId('readability-legend_visible').click();
  await page.evaluate(() => window.__controls.disconnected());
  assert.equal(await page.getByTestId('readability-status').textContent(), 'Connection changed. Review the acknowledged settings before applying again.');
  assert.equal(await page.getByTestId('readability-legend_visible').isChecked(), true, 'the acknowledged value is back');
  await page.close();
});

test('legend rows enter the page as text, never as markup', async () => {
  const { page } = await openPage();
  const rows = await page.evaluate(() => {
    const h = window.__harness;
    const legend = new h.Legend(h.app, true);
    legend.update([
      { title: 'colour — <b>x</b>', entries: [{ color: [1, 0, 0, 0.5], label: '<img src=x onerror=alert(1)> · 3' }], note: '<i>n</i>' },
      { title: 'empty', entries: [] },
    ]);
    return { html: legend.element.querySelectorAll('img, b, i').length, text: legend.element.textContent, count: legend.entryCount };
  });
  assert.equal(rows.html, 0);
  assert.equal(rows.count, 1);
  assert.equal(rows.text, 'legend (1) ▾colour — <b>x</b><img src=x onerror=alert(1)> · 3<i>n</i>');
  await page.close();
});

test('a label overlay without a renderer: unknown badges, count chips and placement transforms', async () => {
  const { page } = await openPage();
  const result = await page.evaluate(() => {
    const h = window.__harness;
    const overlay = new h.LabelOverlay(h.app, null);
    overlay.setLabels([
      { slot: 1, text: 'Ada', badges: [], weight: 1, showCount: false },
      { slot: 2, text: 'Thing', badges: ['xyz'], weight: 1051, schema: true },
    ]);
    const placed = overlay.update({
      sampledPoints: () => ({ indices: [2, 1, 9], positions: [300, 100, 100, 100, 5, 5] }),
      toScreen: ([x, y]) => [x, y],
      radius: () => 6,
    });
    const elements = [...overlay.root.querySelectorAll('.trnv-label')];
    return {
      placed,
      texts: elements.map((e) => e.textContent),
      badgeTitle: overlay.root.querySelector('.trnv-badge-xyz')?.title,
      transform: elements.find((e) => e.dataset.slot === '1').style.transform,
      focusable: elements[0].tabIndex,
    };
  });
  assert.deepEqual(result.placed, [{ slot: 1, x: 100, y: 110 }, { slot: 2, x: 300, y: 110 }]);
  assert.deepEqual(result.texts.sort(), ['Ada', 'Thing1,051xyz']);
  assert.equal(result.badgeTitle, 'xyz');
  assert.equal(result.transform, 'translate(-50%, 0px) translate(100px, 110px)');
  assert.equal(result.focusable, -1, 'without handlers a label is not a control');
  await page.close();
});

test('a label overlay keeps one chip per shown label: moved in place, shown again without a rebuild', async () => {
  const { page } = await openPage();
  const result = await page.evaluate(() => {
    const h = window.__harness;
    const overlay = new h.LabelOverlay(h.app, null);
    overlay.setLabels([
      { slot: 1, text: 'Ada', badges: [], weight: 1 },
      { slot: 2, text: 'Bea', badges: [], weight: 5 },
      { slot: 3, text: 'Cy', badges: ['geo'], weight: 2 },
    ]);
    const at = (positions) => ({ sampledPoints: () => ({ indices: [1, 2, 3], positions }), toScreen: ([x, y]) => [x, y], radius: () => 6 });
    const shown = () =>
      [...overlay.root.querySelectorAll('.trnv-label')].map((e) => ({ slot: Number(e.dataset.slot), transform: e.style.transform })).sort((a, b) => a.slot - b.slot);
    const chip = (slot) => overlay.root.querySelector(`.trnv-label[data-slot="${slot}"]`);
    const steps = [];
    // Apart, all three show; then Bea's point moves onto Ada's cell and takes it (heavier); then
    // it moves away again and Ada's label comes back.
    steps.push({ placed: overlay.update(at([100, 100, 400, 100, 700, 100])), shown: shown() });
    const ada = chip(1);
    const cy = chip(3);
    steps.push({ placed: overlay.update(at([100, 100, 110, 100, 710, 130])), shown: shown() });
    steps.push({ placed: overlay.update(at([100, 100, 400, 300, 710, 130])), shown: shown() });
    return { steps, adaAgain: chip(1) === ada, cyKept: chip(3) === cy, chips: overlay.root.children.length };
  });
  const place = (slot, x, y) => ({ slot, x, y });
  const chipAt = (slot, x, y) => ({ slot, transform: `translate(-50%, 0px) translate(${x}px, ${y}px)` });
  assert.deepEqual(result.steps[0].placed, [place(1, 100, 110), place(2, 400, 110), place(3, 700, 110)]);
  assert.deepEqual(result.steps[0].shown, [chipAt(1, 100, 110), chipAt(2, 400, 110), chipAt(3, 700, 110)]);
  assert.deepEqual(result.steps[1].placed, [place(2, 110, 110), place(3, 710, 140)]);
  assert.deepEqual(result.steps[1].shown, [chipAt(2, 110, 110), chipAt(3, 710, 140)]);
  assert.deepEqual(result.steps[2].placed, [place(1, 100, 110), place(2, 400, 310), place(3, 710, 140)]);
  assert.deepEqual(result.steps[2].shown, [chipAt(1, 100, 110), chipAt(2, 400, 310), chipAt(3, 710, 140)]);
  assert.ok(result.adaAgain, 'the chip of a label shown again is the one it had');
  assert.ok(result.cyKept, 'a label that stays shown keeps its chip');
  assert.equal(result.chips, 3);
  await page.close();
});

// The messages of one opening, split into frames the way the server sends them.
function message(type, json, points, links) {
  const frames = [frame(type, { payload: JSON.stringify(json) })];
  if (points) frames.push(frame(MessageType.POINTS, { payload: f32Bytes(points) }));
  if (links) frames.push(frame(MessageType.LINKS, { payload: f32Bytes(links) }));
  return frames.map((buffer, seq) => {
    const view = new DataView(buffer);
    view.setUint32(8, seq, true);
    if (seq === frames.length - 1) view.setUint32(12, 1, true);
    return Buffer.from(buffer);
  });
}

test('the embedded page draws the shared view it receives on the socket', async () => {
  const launched = await startServer();
  const port = launched.info.port;
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const nodes = [
    { slot: 0, name: 'Person', count: 5, capabilities: [], supporting: false },
    { slot: 1, name: 'City', count: 2, capabilities: ['geo'], supporting: false },
  ];
  const slice = {
    first_slot: 0,
    nodes: [{ slot: 2, node_id: 42, node_type: 'Person', title: 'Ada', handle: { generation: 'g1', node_id: 42 } }],
    tombstones: [3],
    edges: [{ meta: true, edge_id: null }, { meta: false, edge_id: 7 }],
    bound: { returned: 1, total: 1, truncated: false },
    link_bound: { returned: 1, total: 1, truncated: false },
  };
  const snapshot = {
    stamp: { generation: 'g1', revision: '5' }, topology_revision: '1', subset_revision: '0', slice, layout_kernel: 'radial', calculations: [],
    highlighted: [{ kind: 'node', handle: { generation: 'g1', node_id: 42 } }], selected: [],
    presentation: { label_density: 1, prioritize_selected_labels: true, prioritize_hovered_labels: false, edge_opacity: 1, node_size_min: 4, node_size_max: 22, legend_visible: true },
  };
  const opening = [
    ...message(MessageType.SESSION_INFO, {
      generation: 'g1', protocol_version: 10, tier: 'compact', request_id: null, graph: 'g.trn', stats: { node_count: 7, edge_count: 4, node_type_count: 2 },
    }),
    ...message(MessageType.META_GRAPH_META, {
      protocol_version: 10, tier: 'compact', request_id: null, nodes, edges: [{ source_slot: 0, target_slot: 1, name: 'LIVES_IN', count: 4 }],
      stats: { node_count: 7, edge_count: 4, node_type_count: 2, relationship_type_count: 1, core_type_count: 2 },
      node_bound: { returned: 2, total: 2, truncated: false }, edge_bound: { returned: 1, total: 1, truncated: false },
    },
      [-80, 0, 80, 0], [0, 1]),
    ...message(MessageType.SHARED_UPDATE, { restored: false, compacted: false, request_id: null, focus: null, mutation_kind: null, snapshot },
      [-80, 0, 80, 0, 0, 90, NaN, NaN], [0, 1, 0, 2]),
  ];
  try {
    await page.routeWebSocket(`ws://127.0.0.1:${port}/ws`, (socket) => {
      for (const buffer of opening) socket.send(buffer);
    });
    await page.goto(`http://127.0.0.1:${port}/`);
    // The baseline holds an instance, so the page shows the instances; the schema context adds the
    // type nodes beside them.
    await page.waitForFunction(() => window.__trnv.ready && document.querySelector('.trnv-root').dataset.scope === 'instances');
    await page.getByTestId('schema-context').check();
    await page.getByTestId('fit-visible').click();
    await page.waitForFunction(() => document.querySelectorAll('.trnv-label').length === 3);
    assert.equal(await page.evaluate(() => window.__trnv.layoutMode), 'static', 'a server layout holds the simulation');
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(shots, 'trnv-canvas-embedded-page.png') });
    const labels = await page.$$eval('.trnv-label', (elements) => elements.map((e) => e.textContent));
    assert.deepEqual(labels.sort(), ['Ada', 'City2geo', 'Person5']);
    assert.equal(await page.getByTestId('legend-toggle').textContent(), 'legend (6) ▸');
    await page.getByTestId('legend-toggle').click();
    const titles = await page.$$eval('.trnv-legend-title', (e) => e.map((x) => x.textContent));
    assert.deepEqual(titles, ['colour — structural', 'found', 'size', 'links']);
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => window.__trnv.error), null);
  } finally {
    await page.close();
    await launched.stop();
  }
});
