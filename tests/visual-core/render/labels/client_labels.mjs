// Prints the browser client's label grid, read from its source module, for the server's
// comparison test: transpiles web/src/canvas/labels.ts with the client's own TypeScript compiler,
// imports it, and writes one line per value. The canvas background is read from the text of
// web/src/canvas/render.ts.
//
// Arguments: the repository root, then width cases "e:TEXTHEX:WEIGHT:SHOWCOUNT:BADGES" (text as
// hexadecimal UTF-8), column cases "c:X:WIDTH" and row cases "r:Y".
// Output lines: "NAME value..." for the constants, then "estimate w", "columns a b", "rows a b".
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { importClientModule } from '../client_module.mjs';

const [root, ...cases] = process.argv.slice(2);
const client = await importClientModule(root, 'canvas', 'labels.ts');

const lines = [];
const row = (name, values) => lines.push([name, ...values.map(String)].join(' '));
row('CELL_WIDTH', [client.CELL_WIDTH]);
row('CELL_HEIGHT', [client.CELL_HEIGHT]);
row('CHIP_HEIGHT', [client.CHIP_HEIGHT]);
row('NUDGES', client.NUDGES.flat());
for (const [badge, title] of Object.entries(client.BADGE_TITLES)) {
  row(`BADGE_TITLE.${badge}`, [Buffer.from(title, 'utf8').toString('hex')]);
}
const render = readFileSync(join(root, 'web', 'src', 'canvas', 'render.ts'), 'utf8');
row('BACKGROUND', [/backgroundColor:\s*'([^']*)'/.exec(render)?.[1] ?? 'none']);
for (const item of cases) {
  const [kind, ...rest] = item.split(':');
  if (kind === 'e') {
    const text = Buffer.from(rest[0], 'hex').toString('utf8');
    const badges = rest[3] === '' ? [] : rest[3].split(',');
    const spec = { text, weight: Number(rest[1]), showCount: rest[2] === '1', badges };
    row('estimate', [client.estimateWidth(spec)]);
  } else if (kind === 'c') {
    row('columns', client.columnRange(Number(rest[0]), Number(rest[1])));
  } else if (kind === 'r') {
    row('rows', client.rowRange(Number(rest[0])));
  }
}
process.stdout.write(`${lines.join('\n')}\n`);
