// Frame timing of the explorer on a 5,000-node view, in Debian chromium (WebGL2 in software):
// prints the page's first data frame and the 95th-percentile frame period while zooming and while
// the simulation runs. A measurement, never a test: nothing here passes or fails.
//
//   node bench/web/explore_frames.mjs        (after building server_launcher; run from anywhere)
//
// It borrows the browser tests' harness and their npm packages (tests/node, `npm ci` there).
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const harness = path.resolve(here, '../../tests/node');
const { launchBrowser } = await import(path.join(harness, 'browser.mjs'));
const { startServer } = await import(path.join(harness, 'launcher.mjs'));

const NODES = 5000;
const SAMPLE_MS = 4000;

function p95(periods) {
  const sorted = [...periods].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] ?? NaN;
}

// Frame periods measured inside the page while `act` runs.
async function framePeriods(page, act) {
  await page.evaluate(() => {
    window.__benchFrames = [];
    window.__benchStop = false;
    const tick = (now) => {
      window.__benchFrames.push(now);
      if (!window.__benchStop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await act();
  const stamps = await page.evaluate(() => {
    window.__benchStop = true;
    return window.__benchFrames;
  });
  const periods = [];
  for (let i = 1; i < stamps.length; i += 1) periods.push(stamps[i] - stamps[i - 1]);
  return periods;
}

const server = await startServer(['--graph', 'crowd']);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.info.url);
  await page.waitForFunction(() => window.__trnv?.ready && window.__trnvBench?.firstDataFrameMs !== null, null, { polling: 50 });
  const firstDataFrameMs = await page.evaluate(() => window.__trnvBench.firstDataFrameMs);

  // Browse 5,000 people into the view through the inspector.
  await page.locator('.trnv-label', { has: page.locator('.trnv-label-name', { hasText: /^Person$/ }) }).first().dispatchEvent('click');
  await page.getByTestId('expand-limit').fill(String(NODES));
  await page.getByTestId('browse-type').click();
  await page.waitForFunction((n) => window.__trnv.namedSlots >= n, NODES, { polling: 100, timeout: 120000 });
  const loaded = await page.evaluate(() => window.__trnv.namedSlots);

  const box = await page.locator('.trnv-canvas').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const zooming = await framePeriods(page, async () => {
    const end = Date.now() + SAMPLE_MS;
    let step = 0;
    while (Date.now() < end) {
      await page.mouse.wheel(0, step % 40 < 20 ? -120 : 120);
      step += 1;
      await page.waitForTimeout(30);
    }
  });
  const simulating = await framePeriods(page, async () => {
    await page.evaluate(() => window.__trnvBench.graph.start(1));
    await page.waitForTimeout(SAMPLE_MS);
  });
  console.log(JSON.stringify({
    nodes: loaded,
    firstDataFrameMs: Math.round(firstDataFrameMs * 10) / 10,
    zoomFrameP95Ms: Math.round(p95(zooming) * 10) / 10,
    zoomFrames: zooming.length,
    simulationFrameP95Ms: Math.round(p95(simulating) * 10) / 10,
    simulationFrames: simulating.length,
  }));
} finally {
  await browser.close();
  await server.stop();
}
