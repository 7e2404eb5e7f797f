// Captions in Debian chromium against the real server: a graph whose nodes' titles are not their
// names. Selecting the Person type brings its property statistics, whose caption candidate is
// "name"; once the type's people are loaded, the page reads their names with the socket's
// "records" requests and draws them on the canvas in place of the titles, each chip under its
// point. The page must report no error on the way.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { startServer } from './launcher.mjs';

const shots = process.env.TARNEL_SCREENSHOT_DIR ?? '/tmp';
const names = ['Ada', 'Brian', 'Chen', 'Dora'];

let server;
let browser;

before(async () => {
  server = await startServer(['--graph', 'captions']);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server) {
    const { code } = await server.stop();
    assert.equal(code, 0);
  }
});

// Polled on a timer: a page whose tab is in the background gets no animation frames.
function until(page, predicate, arg) {
  return page.waitForFunction(predicate, arg, { polling: 50 });
}

// The label chips on the canvas: text, slot, and where the chip stands against the point it
// names (both in pixels of the labels layer, which covers the canvas).
function chips(page) {
  return page.evaluate(() => {
    const graph = window.__trnvBench?.graph;
    const layer = document.querySelector('[data-testid="labels"]');
    if (!graph || !layer) return [];
    const origin = layer.getBoundingClientRect();
    const positions = graph.getPointPositions();
    return [...layer.querySelectorAll('.trnv-label')].map((element) => {
      const slot = Number(element.dataset.slot);
      const box = element.getBoundingClientRect();
      const [x, y] = graph.spaceToScreenPosition([positions[2 * slot], positions[2 * slot + 1]]);
      return {
        slot,
        text: element.querySelector('.trnv-label-name')?.textContent ?? '',
        chip: { centerX: box.left + box.width / 2 - origin.left, top: box.top - origin.top },
        point: { x, y },
      };
    });
  });
}

test('a type whose caption property has values shows those values as its nodes\' captions', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    const records = [];
    page.on('websocket', (socket) => {
      socket.on('framesent', ({ payload }) => {
        const request = typeof payload === 'string' ? JSON.parse(payload) : null;
        if (request?.type === 'records') records.push(request);
      });
    });
    // The deterministic page mode runs no simulation: a point stays where the server put it.
    await page.goto(`${server.info.url}?deterministic=1`);
    await until(page, () => window.__trnv?.ready === true);

    const person = page.locator('.trnv-label', { has: page.locator('.trnv-label-name', { hasText: /^Person$/ }) });
    await person.first().dispatchEvent('click');
    await page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
    await page.getByTestId('expand-WORKS_AT-out').click();
    await until(page, () => document.querySelector('[data-testid="count-loaded"]')?.textContent === '6');

    // Every person's chip on the canvas reads its name; the companies keep their titles.
    await until(
      page,
      (expected) => {
        const texts = [...document.querySelectorAll('[data-testid="labels"] .trnv-label-name')].map((e) => e.textContent);
        const drawn = expected.every((name) => texts.includes(name)) && !texts.includes('person');
        // A failure the page reports ends the wait: the assertions below then name it.
        return drawn || window.__trnv.error !== null;
      },
      names,
    );
    const path = `${shots}/trnv-captions.png`;
    await page.screenshot({ path });

    assert.deepEqual(errors, []);
    const drawn = await chips(page);
    const captions = drawn.filter((chip) => names.includes(chip.text));
    assert.deepEqual(captions.map((chip) => chip.text).sort(), names, `chips drawn: ${JSON.stringify(drawn.map((chip) => chip.text))}`);
    assert.ok(!drawn.some((chip) => /^person$/.test(chip.text)), 'no person is drawn by its title');
    assert.ok(drawn.some((chip) => /^company$/.test(chip.text)), 'a company keeps its title');
    for (const { text, chip, point } of captions) {
      // A chip is centred under its point, below the circle.
      assert.ok(Math.abs(chip.centerX - point.x) < 3, `${text}: chip centre ${chip.centerX} against point ${point.x}`);
      assert.ok(chip.top > point.y && chip.top - point.y < 40, `${text}: chip top ${chip.top} against point ${point.y}`);
    }

    // The names were read with the socket's records requests, one field, in pages of 500.
    assert.ok(records.length >= 1);
    for (const request of records) {
      assert.deepEqual(request.fields, ['name']);
      assert.equal(request.limit, 500);
      assert.equal(request.expected, null);
      assert.ok(request.handles.length >= 1 && request.handles.length <= 500);
    }
    const seen = await page.evaluate(() => ({ error: window.__trnv.error }));
    assert.equal(seen.error, null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The texts of the chips on the canvas, in slot order.
const chipTexts = (page) =>
  page.evaluate(() => [...document.querySelectorAll('[data-testid="labels"] .trnv-label')].sort((a, b) => a.dataset.slot - b.dataset.slot).map((e) => e.querySelector('.trnv-label-name')?.textContent ?? ''));

// Waits until the chips of the loaded people read `expected` (their names or their titles).
function chipsRead(page, expected) {
  return until(
    page,
    (wanted) => {
      const texts = [...document.querySelectorAll('[data-testid="labels"] .trnv-label-name')].map((e) => e.textContent);
      return wanted.every((text) => texts.includes(text)) || window.__trnv.error !== null;
    },
    expected,
  );
}

// Chooses a caption in the Appearance drawer, then closes it so that the whole canvas shows.
async function captionBy(page, value) {
  await page.getByTestId('drawer-appearance').click();
  await page.getByTestId('caption-by').selectOption(value);
  await page.getByTestId('drawer-close').click();
}

test('"title (as stored)" gives every page its titles back, and later updates keep them', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${server.info.url}?deterministic=1`);
    await until(page, () => window.__trnv?.ready === true);
    // The type picker reaches the type whichever scope the shared view left the page in.
    await page.getByTestId('browse-type-picker').selectOption({ label: 'Person' });
    await page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
    await page.getByTestId('expand-WORKS_AT-out').click();
    await until(page, () => document.querySelector('[data-testid="count-loaded"]')?.textContent === '6');

    // The person's name, chosen as the view's caption, is drawn on every person's chip.
    await captionBy(page, 'name');
    await until(page, () => fetch('api/view-state').then((r) => r.json()).then((s) => s.caption_by === 'name'));
    await chipsRead(page, names);
    await page.screenshot({ path: `${shots}/trnv-captions-by-name.png` });

    // Back to the stored titles: the view has no caption property and the chips read "person".
    await captionBy(page, '');
    await until(page, () => fetch('api/view-state').then((r) => r.json()).then((s) => s.caption_by === null));
    assert.equal(await page.getByTestId('caption-by').inputValue(), '');
    const titles = ['person', 'person', 'person', 'person', 'company', 'company'];
    await page.waitForTimeout(1000);
    const shot = `${shots}/trnv-captions-titles-back.png`;
    await page.screenshot({ path: shot });
    const drawn = await chipTexts(page);
    assert.ok(!drawn.some((text) => names.includes(text)), `no chip reads a name once titles are chosen: ${JSON.stringify(drawn)}`);
    assert.deepEqual(drawn.filter((text) => text === 'person').length, 4, `every person reads its title: ${JSON.stringify(drawn)}`);

    // Any number of later shared updates keeps the titles: the type selected again (new
    // statistics), and a readability setting turned on and off (two new revisions).
    await page.getByTestId('browse-type-picker').selectOption({ label: 'Person' });
    await page.getByTestId('selection-title').filter({ hasText: 'Person (type)' }).waitFor();
    await page.getByTestId('drawer-appearance').click();
    for (let turn = 0; turn < 2; turn += 1) {
      const before = await page.evaluate(() => document.querySelector('.trnv-root').dataset.sharedRevision);
      await page.getByTestId('readability-prioritize_hovered_labels').click();
      await until(page, (seen) => document.querySelector('.trnv-root').dataset.sharedRevision !== seen, before);
    }
    await page.getByTestId('drawer-close').click();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${shots}/trnv-captions-titles-kept.png` });
    const after = await chipTexts(page);
    assert.ok(!after.some((text) => names.includes(text)), `after later updates no chip reads a name: ${JSON.stringify(after)}`);

    // A second page of the same shared view agrees with the first.
    const second = await context.newPage();
    await second.goto(`${server.info.url}?deterministic=1`);
    await until(second, () => window.__trnv?.ready === true && document.querySelectorAll('[data-testid="labels"] .trnv-label').length >= 6);
    await second.waitForTimeout(500);
    const other = await chipTexts(second);
    assert.deepEqual(other.filter((text) => titles.includes(text)).sort(), after.filter((text) => titles.includes(text)).sort());
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
