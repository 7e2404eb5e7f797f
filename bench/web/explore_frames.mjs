// Frame timing of the explorer on a 5,000-node view, in Debian chromium (WebGL2 in software).
// A measurement, never a test: nothing here passes or fails.
//
//   node bench/web/explore_frames.mjs
//       the crowd fixture through the test launcher: the page's first data frame and the
//       95th-percentile frame period while zooming and while the simulation runs.
//   node bench/web/explore_frames.mjs --graph /tmp/pkg/packages.trn [--server BIN] [--runs N]
//                                     [--profile-ms MS] [--warm-up-ms MS] [--settle-cap-ms MS]
//       a real graph (`build/release/tools/package_graph /tmp/pkg`) served by the command line
//       (BIN, default build/release/visual-cli/tarnel-visual; another build's binary measures
//       that build's page): the Package type expanded over DEPENDS_ON (3,982 packages), then
//       1,015 Maintainers browsed, 4,997 nodes. Prints, per run, after a warm-up (default 5,000): the
//       main thread's busy time per simulation frame (a frame the renderer drew with a step)
//       over MS (default 15,000) and the share of it in WebGL readbacks (chromium's sampling
//       profiler, with the callers of the readbacks, and each kind of readback's calls, size,
//       caller and waits), the simulation frames per second, a label click to its selection
//       preview while the simulation runs, and the time from the update to the
//       simulation's rest (waited for at most the cap, default 300,000) with the ticks and the
//       readbacks that waited for the GPU until then. The machine is shared:
//       compare builds in interleaved runs. BENCH_SCREENSHOT=FILE saves the page as it is while
//       the simulation runs.
//
// It borrows the browser tests' harness and their npm packages (tests/node, `npm ci` there).
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const harness = path.resolve(here, '../../tests/node');
const { launchBrowser } = await import(path.join(harness, 'browser.mjs'));
const { startServer } = await import(path.join(harness, 'launcher.mjs'));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const NODES = 5000;
const SAMPLE_MS = 4000;
const PROFILE_MS = Number(option('--profile-ms', '15000'));
const WARM_UP_MS = Number(option('--warm-up-ms', '5000'));
const SETTLE_CAP_MS = Number(option('--settle-cap-ms', '300000'));
// The expand's limit leaves room for the Maintainers under the view's 5,000-node bound.
const PACKAGE_EXPAND_LIMIT = 3982;
const MAINTAINERS = 1015;

function p95(periods) {
  const sorted = [...periods].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] ?? NaN;
}

const round = (value) => Math.round(value * 10) / 10;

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

// What copies GPU memory into script memory, each waiting for the GPU to get there.
const READBACKS = new Set(['readPixels', 'getBufferSubData', 'clientWaitSync']);

// The main thread's busy time and the part of it whose innermost frame is a readback, from the
// sampling profiler over `act`. Idle samples are the thread waiting for work.
async function profiled(page, act) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const result = await act();
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.detach();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parentOf = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parentOf.set(child, node.id);
  const nameOf = (id) => byId.get(id)?.callFrame.functionName || '(anonymous)';
  let busy = 0;
  let readback = 0;
  const selfByName = new Map();
  // Time under each function, itself and what it called (once per sample when it recurses).
  const totalByName = new Map();
  const readbackCallers = new Map();
  profile.samples.forEach((id, i) => {
    const delta = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const name = nameOf(id);
    if (name === '(idle)') return;
    busy += delta;
    selfByName.set(name, (selfByName.get(name) ?? 0) + delta);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parentOf.get(at)) {
      const outer = nameOf(at);
      if (seen.has(outer) || outer === '(root)' || outer === '(anonymous)') continue;
      seen.add(outer);
      totalByName.set(outer, (totalByName.get(outer) ?? 0) + delta);
    }
    if (!READBACKS.has(name)) return;
    readback += delta;
    // The renderer's readers sit a few frames up, under the page's own callers.
    const chain = [];
    for (let at = parentOf.get(id); at !== undefined && chain.length < 6; at = parentOf.get(at)) chain.push(nameOf(at));
    const key = chain.join(' < ');
    readbackCallers.set(key, (readbackCallers.get(key) ?? 0) + delta);
  });
  const ranked = (map, count) => [...map].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, ms]) => `${name} ${round(ms)}`);
  return { result, busy, readback, top: ranked(selfByName, 8), under: ranked(totalByName, 30), readbackCallers: ranked(readbackCallers, 4) };
}

async function crowdRun() {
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
      firstDataFrameMs: round(firstDataFrameMs),
      zoomFrameP95Ms: round(p95(zooming)),
      zoomFrames: zooming.length,
      simulationFrameP95Ms: round(p95(simulating)),
      simulationFrames: simulating.length,
    }));
  } finally {
    await browser.close();
    await server.stop();
  }
}

function startCommandLine(binary, graph) {
  const child = spawn(binary, [graph, '--no-open', '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`${binary} exited (${code}): ${stderr}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const end = out.indexOf('\n');
      if (end < 0) return;
      resolve({ info: JSON.parse(out.slice(0, end)), stop: () => child.kill('SIGTERM') });
    });
  });
}

async function post(server, route, body) {
  const reply = await fetch(`${server.info.url}api/${route}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!reply.ok) throw new Error(`${route}: ${reply.status} ${await reply.text()}`);
}

async function packagesRun(binary, graph) {
  const server = await startCommandLine(binary, graph);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    // Each readback's wait and size as the page saw it, with where it went: a readPixels into a
    // pixel-pack buffer (an offset, not an array) only queues a copy on the GPU.
    await page.addInitScript(() => {
      window.__benchReadbacks = [];
      window.__benchWaitingReads = 0;
      const proto = WebGL2RenderingContext.prototype;
      const bytesOf = (name, args) => {
        if (name === 'getBufferSubData') return args[2]?.byteLength ?? 0;
        const [, , width, height, format, type, target] = args;
        const channels = format === 0x1908 ? 4 : format === 0x1907 ? 3 : format === 0x8227 ? 2 : 1;
        const size = type === 0x1406 ? 4 : type === 0x1401 ? 1 : 2;
        return { bytes: width * height * channels * size, toBuffer: typeof target === 'number' };
      };
      // The callers of a kind and size, from stack traces of its first few calls only.
      window.__benchCallers = new Map();
      const noteCaller = (key) => {
        const known = window.__benchCallers.get(key) ?? { calls: 0, callers: new Set() };
        window.__benchCallers.set(key, known);
        known.calls += 1;
        if (known.calls > 3) return;
        known.callers.add(new Error().stack.split('\n').slice(3, 6).map((line) => line.trim().replace(/^at /, '').replace(/ \(.*$/, '')).join(' < '));
      };
      for (const name of ['readPixels', 'getBufferSubData']) {
        const original = proto[name];
        proto[name] = function (...args) {
          const before = performance.now();
          const result = original.apply(this, args);
          const ms = performance.now() - before;
          const size = bytesOf(name, args);
          const kind = typeof size === 'number' ? name : size.toBuffer ? 'readPixels into a buffer' : 'readPixels';
          const bytes = typeof size === 'number' ? size : size.bytes;
          noteCaller(`${kind} of ${bytes} bytes`);
          if (kind !== 'readPixels into a buffer') window.__benchWaitingReads += 1;
          window.__benchReadbacks.push([kind, ms, bytes]);
          return result;
        };
      }
    });
    await page.goto(server.info.url);
    await page.waitForFunction(() => window.__trnv?.ready && window.__trnvBench?.firstDataFrameMs !== null, null, { polling: 50 });

    // The Package type is slot 0 of the meta-graph; the page sees both changes as shared updates.
    await post(server, 'expand', { slot: 0, relationship: 'DEPENDS_ON', limit: PACKAGE_EXPAND_LIMIT });
    await post(server, 'browse-type', { node_type: 'Maintainer', limit: MAINTAINERS });
    const sent = Date.now();
    await page.waitForFunction((n) => window.__trnv.namedSlots >= n, PACKAGE_EXPAND_LIMIT + MAINTAINERS, { polling: 50, timeout: 300000 });
    const readyMs = Date.now() - sent;
    const loaded = await page.evaluate(() => ({ nodes: window.__trnv.namedSlots, links: window.__trnv.linkCount }));
    // Ticks and the readbacks that wait for the GPU, from here to the simulation's rest: a count
    // that a loaded machine does not change, unlike the times.
    await page.evaluate(() => {
      window.__benchWaitingReads = 0;
      window.__benchAllTicks = 0;
      const config = window.__trnvBench.graph.config;
      const tick = config.onSimulationTick;
      config.onSimulationTick = (...args) => {
        window.__benchAllTicks += 1;
        return tick?.(...args);
      };
    });

    // Main-thread cost while the simulation runs, once the update's own work is over. A
    // simulation frame is one the renderer drew with a simulation step.
    await page.waitForTimeout(WARM_UP_MS);
    await page.evaluate(() => {
      window.__benchReadbacks = [];
      window.__benchTicks = 0;
      const config = window.__trnvBench.graph.config;
      const tick = config.onSimulationTick;
      config.onSimulationTick = (...args) => {
        window.__benchTicks += 1;
        return tick?.(...args);
      };
    });
    // No animation frames of the bench's own: they would be page work the page does not do.
    const sim = await profiled(page, () => page.waitForTimeout(PROFILE_MS));
    const frames = await page.evaluate(() => window.__benchTicks);
    // Per kind of readback and caller: calls, bytes a call, the longest wait.
    const readbacks = await page.evaluate(() => {
      const byKey = new Map();
      for (const [kind, ms, bytes] of window.__benchReadbacks) {
        const key = `${kind} of ${bytes} bytes`;
        const entry = byKey.get(key) ?? { calls: 0, totalMs: 0, maxMs: 0 };
        entry.calls += 1;
        entry.totalMs += ms;
        entry.maxMs = Math.max(entry.maxMs, ms);
        byKey.set(key, entry);
      }
      return [...byKey].map(([key, { calls, totalMs, maxMs }]) => {
        const from = [...(window.__benchCallers.get(key)?.callers ?? [])].join(' | ');
        return `${calls} x ${key} from ${from}: ${Math.round(totalMs * 10) / 10} ms, longest ${Math.round(maxMs * 10) / 10}`;
      });
    });

    // What a person sees while the simulation runs: the labels next to their points.
    if (process.env.BENCH_SCREENSHOT) await page.screenshot({ path: process.env.BENCH_SCREENSHOT });

    // A label click answered by its selection preview, while the simulation still runs. The
    // answer is stamped by an observer of the selection card, not by a frame callback, which
    // would round it up to the next frame.
    const clicked = await page.evaluate(() => {
      const chip = [...document.querySelectorAll('.trnv-label')].find((element) => !element.querySelector('.trnv-label-count'));
      if (!chip) return null;
      const name = chip.querySelector('.trnv-label-name').textContent;
      window.__benchClickDone = null;
      const card = document.querySelector('[data-testid="selection-card"]');
      const observer = new MutationObserver(() => {
        const title = document.querySelector('[data-testid="selection-title"]');
        if (window.__benchClickDone !== null || !title || !title.textContent.includes(name)) return;
        window.__benchClickDone = performance.now();
        observer.disconnect();
      });
      observer.observe(card, { childList: true, subtree: true, characterData: true });
      window.__benchClickAt = performance.now();
      chip.click();
      return { name, running: window.__trnvBench.graph.isSimulationRunning };
    });
    let clickMs = null;
    if (clicked) {
      await page.waitForFunction(() => window.__benchClickDone !== null, null, { polling: 50, timeout: 120000 });
      clickMs = await page.evaluate(() => window.__benchClickDone - window.__benchClickAt);
    }

    console.error(`while simulating: ${frames} simulation frames, ${round(sim.busy)} ms busy, ${round(sim.readback)} ms in readbacks, click ${round(clickMs)} ms; ${sim.top.join(', ')}`);
    let settleMs = null;
    let toRest = null;
    try {
      await page.waitForFunction(() => !window.__trnvBench.graph.isSimulationRunning, null, { polling: 200, timeout: SETTLE_CAP_MS });
      settleMs = Date.now() - sent;
      toRest = await page.evaluate(() => ({ ticks: window.__benchAllTicks, waitingReadbacks: window.__benchWaitingReads }));
    } catch {
      settleMs = `> ${SETTLE_CAP_MS}`;
    }
    console.log(JSON.stringify({
      nodes: loaded.nodes,
      links: loaded.links,
      readyMs,
      simulationFrames: frames,
      framesPerSecond: round((1000 * frames) / PROFILE_MS),
      mainThreadMsPerFrame: round(sim.busy / Math.max(1, frames)),
      readbackShare: round((100 * sim.readback) / Math.max(1e-9, sim.busy)),
      labelClickToPreviewMs: clickMs === null ? null : round(clickMs),
      clickedWhileSimulating: clicked?.running ?? null,
      settleMs,
      ticksToRest: toRest?.ticks ?? null,
      waitingReadbacksToRest: toRest?.waitingReadbacks ?? null,
      topSelfMs: sim.top,
      topTotalMs: sim.under,
      readbackCallersMs: sim.readbackCallers,
      readbacks,
    }));
  } finally {
    await browser.close();
    server.stop();
  }
}

const graph = option('--graph', null);
if (graph === null) {
  await crowdRun();
} else {
  const binary = option('--server', path.resolve(here, '../../build/release/visual-cli/tarnel-visual'));
  const runs = Number(option('--runs', '1'));
  for (let run = 0; run < runs; run += 1) await packagesRun(binary, graph);
}
