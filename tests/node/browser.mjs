// Debian's chromium driven by playwright-core, headless, with WebGL2 in software; never a
// downloaded browser.
import { chromium } from 'playwright-core';

export const chromiumFlags = [
  '--headless', '--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

// A fresh browser (playwright gives it a fresh profile directory) with `extraArgs` added.
export function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...chromiumFlags, ...extraArgs],
  });
}
