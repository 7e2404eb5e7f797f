// Debian's chromium driven by playwright-core, headless, with WebGL2 in software; never a
// downloaded browser.
import { chromium } from 'playwright-core';

export const chromiumFlags = [
  '--headless', '--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

// Page waits allow for a loaded machine: under a parallel build, software WebGL can take most of
// a minute to draw a first frame. A wait that cannot succeed still fails, only later.
export const pageWaitMs = 120_000;

// A fresh browser (playwright gives it a fresh profile directory) with `extraArgs` added; its
// contexts and pages wait up to `pageWaitMs`.
export async function launchBrowser(extraArgs = []) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...chromiumFlags, ...extraArgs],
  });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(pageWaitMs);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await newPage(options);
    page.setDefaultTimeout(pageWaitMs);
    return page;
  };
  return browser;
}

// The pixel of a screenshot at a point of the page, read back by the browser's own PNG decoder.
export const screenshotPixel = (page, png, x, y) =>
  page.evaluate(async ({ bytes, x, y }) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return [...context.getImageData(Math.round(x), Math.round(y), 1, 1).data];
  }, { bytes: [...png], x, y });
