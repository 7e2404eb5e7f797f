// Where the label chips stand, in Debian chromium against the real server: every type chip sits
// just below its own circle, judged by the chip's screen position against its point's screen
// position as the renderer reports it. The graph has the demo's shape in small (120 packages that
// depend on one another, 4 maintainers, 3 sections), so that a view can hold removed slots and an
// expansion of the packages fills the slot table far enough that collapsing it compacts it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { acceptedTool, clickLabel, startExplorer, stopExplorer, until } from './explorer_suite.mjs';

const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';
const TYPES = ['Maintainer', 'Package', 'Section'];

const suite = {};

before(() => startExplorer(suite, 'packages', 'label-placement-agent'));

const agentCall = (name, args) => acceptedTool(suite.agent, name, args);

// Every page of a test closes with it, passed or not, so that no renderer outlives its test.
const contexts = [];
afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close().catch(() => undefined);
  await agentCall('reset_view', {});
});

after(() => stopExplorer(suite));

async function openPage() {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  contexts.push(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(suite.server.info.url);
  return { page, errors };
}

// The page has drawn a view of this many slots and removed slots.
async function showing(page, slotCount, tombstoneCount) {
  await until(
    page,
    ([slots, tombstones]) => {
      const state = window.__trnv;
      return state?.ready && state.slotCount === slots && state.tombstoneCount === tombstones;
    },
    [slotCount, tombstoneCount],
  );
}

// That view is drawn and still: the simulation is not running and no point moved since the
// previous poll (a reheat may follow an update by a frame).
async function restingOn(page, slotCount, tombstoneCount) {
  await showing(page, slotCount, tombstoneCount);
  await until(page, () => {
    const graph = window.__trnvBench?.graph;
    if (!graph || window.__trnv.simRunning) return false;
    const now = Array.from(graph.getPointPositions()).join(',');
    const still = window.labelPlacementLastPositions === now;
    window.labelPlacementLastPositions = now;
    return still;
  });
}

// Every chip on the page with its own point and the point nearest to it, all in page pixels.
// A chip's anchor is the top centre of the chip less the gap the overlay leaves below a circle
// (its radius and 4 px), which is where the circle's centre must be.
function chipsAndPoints(page) {
  return page.evaluate(() => {
    const graph = window.__trnvBench.graph;
    const box = document.querySelector('.trnv-canvas').getBoundingClientRect();
    const positions = graph.getPointPositions();
    const points = [];
    for (let slot = 0; 2 * slot + 1 < positions.length; slot += 1) {
      const x = positions[2 * slot];
      const y = positions[2 * slot + 1];
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      const [sx, sy] = graph.spaceToScreenPosition([x, y]);
      const radius = graph.spaceToScreenRadius(graph.getPointRadiusByIndex(slot) ?? 0) / 2;
      points.push({ slot, x: box.left + sx, y: box.top + sy, radius });
    }
    const chips = [...document.querySelectorAll('.trnv-label')].map((element) => {
      const rect = element.getBoundingClientRect();
      const slot = Number(element.dataset.slot);
      const own = points.find((point) => point.slot === slot) ?? null;
      const anchor = { x: rect.left + rect.width / 2, y: rect.top - (own ? own.radius + 4 : 0) };
      let nearest = null;
      let nearestDistance = Infinity;
      for (const point of points) {
        const distance = Math.hypot(point.x - anchor.x, point.y - anchor.y);
        if (distance < nearestDistance) [nearest, nearestDistance] = [point.slot, distance];
      }
      return {
        text: element.querySelector('.trnv-label-name').textContent,
        slot,
        own: own && { x: own.x, y: own.y },
        offset: own ? Math.hypot(own.x - anchor.x, own.y - anchor.y) : null,
        nearest,
      };
    });
    return { points, chips };
  });
}

// Each type has exactly one chip, and it stands below its own circle: its anchor is within a few
// pixels of its own point, and no other point is nearer. The type's slot comes from the view.
async function assertTypeChipsOnTheirPoints(page, label) {
  const state = await agentCall('view_state', {});
  const slotOf = new Map(state.types.map((type) => [type.name, type.slot]));
  const { points, chips } = await chipsAndPoints(page);
  const detail = `${label}: ${JSON.stringify({ types: [...slotOf], points, chips })}`;
  for (const name of TYPES) {
    const mine = chips.filter((chip) => chip.text === name);
    assert.equal(mine.length, 1, `one chip for ${name}; ${detail}`);
    const [chip] = mine;
    assert.equal(chip.slot, slotOf.get(name), `${name}'s chip names its slot; ${detail}`);
    assert.notEqual(chip.own, null, `${name}'s point is drawn; ${detail}`);
    assert.equal(chip.nearest, chip.slot, `${name}'s chip is nearest its own point; ${detail}`);
    assert.ok(chip.offset <= 6, `${name}'s chip stands ${chip.offset} px from its point; ${detail}`);
  }
}

test('a collapse that compacts the slots: every type chip follows its renumbered point', async () => {
  const start = await agentCall('view_state', {});
  const { page, errors } = await openPage();
  await showing(page, start.slot_count, start.tombstone_count);
  await clickLabel(page, 'Package');
  await page.getByTestId('selection-title').filter({ hasText: 'Package (type)' }).waitFor();
  await page.getByTestId('expand-DEPENDS_ON-out').click();
  await until(page, () => window.__trnv.lastSliceKind === 'expand');
  await until(page, () => document.querySelector('.trnv-root').dataset.scope === 'instances');
  assert.equal(await page.getByTestId('count-loaded').textContent(), '120');

  // Back to the type: the inspector on the selected Package type, and its collapse.
  await page.getByTestId('inspector-open').click();
  await page.getByTestId('selection-title').filter({ hasText: 'Package (type)' }).waitFor();
  await page.getByTestId('collapse').click();
  await until(page, () => window.__trnv.lastSliceKind === 'collapse' && window.__trnv.compactions === 1);
  // The three types alone are left, renumbered from 0.
  await restingOn(page, 3, 0);
  await page.screenshot({ path: path.join(shots, 'trnv-labels-compacted.png') });
  await assertTypeChipsOnTheirPoints(page, 'after the compacting collapse');

  // The hover and the selection name the renumbered slots too: pointing at a chip hovers its
  // slot, and clicking it selects that type.
  const state = await agentCall('view_state', {});
  const section = state.types.find((type) => type.name === 'Section').slot;
  const chip = page.locator(`.trnv-label[data-slot="${section}"]`);
  await chip.dispatchEvent('pointerenter');
  assert.equal(await page.evaluate(() => window.__trnv.hoveredSlot), section);
  await chip.dispatchEvent('pointerleave');
  await chip.dispatchEvent('click');
  await page.getByTestId('selection-title').filter({ hasText: 'Section (type)' }).waitFor();
  await assertTypeChipsOnTheirPoints(page, 'with Section selected');
  assert.deepEqual(errors, []);
});

test('removed slots in the view: every type keeps its chip below its own circle', async () => {
  // Three packages, then a reset: the three removed slots stay as holes after the three types
  // (six slots, too few to compact).
  await agentCall('browse_type', { node_type: 'Package', limit: 3 });
  const reset = await agentCall('reset_view', {});
  assert.equal(reset.compacted, false);
  assert.equal(reset.slot_count, 6);
  assert.equal(reset.tombstone_count, 3);

  const { page, errors } = await openPage();
  await restingOn(page, 6, 3);
  await page.screenshot({ path: path.join(shots, 'trnv-labels-removed-slots.png') });
  await assertTypeChipsOnTheirPoints(page, 'after a reset');
  assert.deepEqual(errors, []);
});
