// Builds the test page of the field detail reader and the export card from the client's
// sources. A plain object: this folder has no Vite of its own to import.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export default {
  root: path.dirname(fileURLToPath(import.meta.url)),
  base: './',
  logLevel: 'warn',
  build: { emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false } },
};
