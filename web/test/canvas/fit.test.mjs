import assert from 'node:assert/strict';
import { test } from 'node:test';

import { fitCamera, MIN_FIT_ZOOM } from '../../build/node/canvas/fit.js';
import { fitFrame, NO_INSETS } from '../../build/node/canvas/explore.js';

// The screen box of each item at a fit: its circle and its chip, as the renderer and the label
// overlay draw them.
function boxes(items, fit, cap) {
  return items.map((item) => {
    const radius = Math.min(item.size * fit.zoom, cap) / 2;
    const x = fit.originX + fit.zoom * item.x;
    const y = fit.originY + fit.zoom * item.y;
    const half = Math.max(radius, item.halfWidth);
    return { left: x - half, right: x + half, top: y - radius, bottom: y + radius + item.drop };
  });
}

const item = (x, y, size, halfWidth = 0, drop = 0) => ({ x, y, size, halfWidth, drop });
const area = { left: 10, top: 40, right: 610, bottom: 440 };

test('a fit shows every circle and chip inside the area and fills it one way', () => {
  const cases = [
    { name: 'circles only', items: [item(0, 0, 10), item(100, 50, 20)], cap: Infinity },
    { name: 'a wide chip at the left edge', items: [item(0, 0, 10, 150, 27), item(100, 0, 10, 20, 27)], cap: Infinity },
    { name: 'chips under the lowest circle', items: [item(0, 0, 10, 20, 27), item(0, 100, 10, 20, 27), item(60, 40, 30)], cap: Infinity },
    { name: 'circles at the renderer cap', items: [item(0, 0, 400, 10, 27), item(1, 1, 400, 10, 27)], cap: 300 },
    { name: 'negative coordinates', items: [item(-80, -300, 8, 60, 27), item(-20, -10, 8, 60, 27)], cap: Infinity },
  ];
  for (const { name, items, cap } of cases) {
    const fit = fitCamera(items, area, cap, 1000);
    assert.ok(fit !== null, name);
    const drawn = boxes(items, fit, cap);
    const left = Math.min(...drawn.map((box) => box.left));
    const right = Math.max(...drawn.map((box) => box.right));
    const top = Math.min(...drawn.map((box) => box.top));
    const bottom = Math.max(...drawn.map((box) => box.bottom));
    const slack = 1e-6;
    assert.ok(left >= area.left - slack && right <= area.right + slack, `${name}: ${left}–${right}`);
    assert.ok(top >= area.top - slack && bottom <= area.bottom + slack, `${name}: ${top}–${bottom}`);
    // Centred in the area, and as large as the area allows along one axis (or the zoom bound).
    assert.ok(Math.abs((left + right) / 2 - (area.left + area.right) / 2) < 1e-6, `${name}: centred across`);
    assert.ok(Math.abs((top + bottom) / 2 - (area.top + area.bottom) / 2) < 1e-6, `${name}: centred down`);
    const filled = Math.max((right - left) / (area.right - area.left), (bottom - top) / (area.bottom - area.top));
    assert.ok(filled > 0.999 || fit.zoom === 1000, `${name}: fills ${filled} at zoom ${fit.zoom}`);
  }
});

test('no fit when there is nothing to fit or the chips alone overflow the area', () => {
  assert.equal(fitCamera([], area, Infinity, 1000), null);
  assert.equal(fitCamera([item(0, 0, 10, 301), item(5, 5, 10)], area, Infinity, 1000), null, 'a chip wider than the area');
  assert.equal(fitCamera([item(0, 0, 10, 10, 401), item(5, 5, 10)], area, Infinity, 1000), null, 'a drop taller than the area');
  assert.equal(fitCamera([item(0, 0, 10), item(5, 5, 10)], { left: 5, top: 5, right: 5, bottom: 50 }, Infinity, 1000), null, 'an empty area');
});

test('points closer than a pixel stop at the zoom bound', () => {
  const fit = fitCamera([item(0, 0, 1), item(0, 0, 1)], area, Infinity, 50);
  assert.equal(fit.zoom, 50);
  assert.equal(fitCamera([item(0, 0, 1), item(1e9, 0, 1)], area, Infinity, 50), null, `too far apart at zoom ${MIN_FIT_ZOOM}`);
});

test('the frame is the canvas less its bars and a margin, with room under each labelled circle', () => {
  const frame = fitFrame(1000, 600, { top: 40, right: 0, bottom: 60, left: 0 }, (slot) => (slot === 1 ? 100 : null));
  assert.deepEqual(frame.area, { left: 50, top: 65, right: 950, bottom: 515 });
  assert.equal(frame.width, 1000);
  assert.equal(frame.height, 600);
  assert.equal(frame.chip(0), null);
  assert.deepEqual(frame.chip(1), { halfWidth: 54, drop: 27 });
  const small = fitFrame(200, 100, NO_INSETS, () => null);
  assert.deepEqual(small.area, { left: 12, top: 12, right: 188, bottom: 88 }, 'never less than the smallest margin');
});

test('a fit keeps every circle and chip clear of the boxes over the area\'s corners', () => {
  const items = [item(0, 0, 10, 30, 27), item(200, 0, 10, 30, 27), item(100, 150, 10, 30, 27)];
  const corner = { left: 0, top: 30, right: 100, bottom: 80 };
  const free = fitCamera(items, area, Infinity, 1000);
  const blocked = fitCamera(items, area, Infinity, 1000, [corner]);
  const hits = (fit) => boxes(items, fit, Infinity).some((box) => box.left < corner.right && corner.left < box.right && box.top < corner.bottom && corner.top < box.bottom);
  assert.ok(hits(free), 'without the box the top left item runs under it');
  assert.ok(!hits(blocked), 'with it the fit keeps clear');
  assert.ok(blocked.zoom < free.zoom);
  assert.deepEqual(fitCamera(items, area, Infinity, 1000, [{ left: 1000, top: 0, right: 1100, bottom: 50 }]), free, 'a box away from the items changes nothing');
});
