// Starts the test launcher (a fixture graph served on 127.0.0.1 and a port the system chose) and
// stops it with SIGTERM. The launcher is built by tools/build.sh into build/release/tests; set
// TARNEL_BUILD_DIR to use another build folder.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.TARNEL_BUILD_DIR ?? path.resolve(here, '../../build/release');

// Resolves to { info, stop } once the launch line is printed; info is the parsed line
// ({url, port, pid, graph, mcp}); stop() sends SIGTERM and resolves to { code, stderr }.
export function startServer(args = []) {
  const child = spawn(path.join(buildDir, 'tests', 'server_launcher'), args, {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    exited.then(({ code }) => reject(new Error(`server_launcher exited (${code}): ${stderr}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const end = out.indexOf('\n');
      if (end < 0) return;
      const info = JSON.parse(out.slice(0, end));
      resolve({
        info,
        stop: async () => {
          child.kill('SIGTERM');
          const { code } = await exited;
          return { code, stderr };
        },
      });
    });
  });
}
