// The harness page (web/test/page) built from the client's modules into a private folder and
// served on 127.0.0.1 port 0. Suites build it at the same time into their own folders, so the
// build takes no lock: the builds share nothing but their sources.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');

// `config` is the page's Vite configuration, relative to web/.
export async function serveHarnessPage(prefix, config = 'test/page/vite.config.mjs') {
  const dist = mkdtempSync(path.join(os.tmpdir(), prefix));
  execFileSync(path.join(web, 'node_modules/.bin/vite'), ['build', '--bypass-lock', '-c', config, '--outDir', dist], {
    cwd: web,
    stdio: 'pipe',
  });
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://page').pathname.replace(/\/$/, '/index.html');
    const file = path.join(dist, path.normalize(name));
    if (!file.startsWith(dist) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : 'text/html';
    response.writeHead(200, { 'content-type': type }).end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close() {
      server.close();
      rmSync(dist, { recursive: true, force: true });
    },
  };
}
