// Builds the canvas harness page for the browser tests.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

import { resolve } from '../../vite.config.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  base: './',
  resolve,
  logLevel: 'warn',
  build: { emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false } },
});
