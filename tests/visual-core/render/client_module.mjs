// Imports one of the browser client's source modules for the server's comparison tests:
// transpiles it with the client's own TypeScript compiler and imports the result. The module must
// import nothing itself.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

export async function importClientModule(root, ...path) {
  const require = createRequire(join(root, 'web', 'package.json'));
  const ts = require('typescript');
  const source = readFileSync(join(root, 'web', 'src', ...path), 'utf8');
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  return import(`data:text/javascript;base64,${Buffer.from(outputText).toString('base64')}`);
}
