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

// The answer of the real server at `origin` to a request of the page under /api/: the page and
// the server then look like one site, as the embedded client and its server are.
async function forwardApi(origin, request, response) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  const answer = await fetch(new URL(request.url, origin), {
    method: request.method,
    headers: request.headers['content-type'] ? { 'content-type': request.headers['content-type'] } : {},
    body: chunks.length > 0 ? Buffer.concat(chunks) : undefined,
  });
  const headers = {};
  for (const name of ['content-type', 'content-disposition']) if (answer.headers.has(name)) headers[name] = answer.headers.get(name);
  response.writeHead(answer.status, headers).end(Buffer.from(await answer.arrayBuffer()));
}

// `config` is the page's Vite configuration, relative to web/; `apiOrigin`, when given, is the
// server that answers the page's /api/ requests.
export async function serveHarnessPage(prefix, config = 'test/page/vite.config.mjs', apiOrigin = null) {
  const dist = mkdtempSync(path.join(os.tmpdir(), prefix));
  execFileSync(path.join(web, 'node_modules/.bin/vite'), ['build', '--bypass-lock', '-c', config, '--outDir', dist], {
    cwd: web,
    stdio: 'pipe',
  });
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://page').pathname.replace(/\/$/, '/index.html');
    if (apiOrigin !== null && name.startsWith('/api/')) {
      forwardApi(apiOrigin, request, response).catch(() => response.writeHead(502).end());
      return;
    }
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
