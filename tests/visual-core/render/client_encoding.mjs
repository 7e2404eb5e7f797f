// Prints the browser client's structural encoding, read from its source module, for the server's
// comparison test: transpiles web/src/canvas/appearance.ts with the client's own TypeScript
// compiler, imports it, and writes one line per value.
//
// Arguments: the repository root, then names as hexadecimal UTF-8 ("n:HEX"), radius cases
// ("r:COUNT:LARGEST:SUPPORTING") and width cases ("w:COUNT:HEAVIEST").
// Output lines: "NAME r g b a" for the constants, "hue:HEX r g b a", "radius r", "width w".
import { importClientModule } from './client_module.mjs';

const [root, ...cases] = process.argv.slice(2);
const client = await importClientModule(root, 'canvas', 'appearance.ts');

const lines = [];
const row = (name, values) => lines.push([name, ...values.map(String)].join(' '));
client.TYPE_HUES.forEach((hue, i) => row(`TYPE_HUES.${i}`, hue));
row('TYPE_HUES.length', [client.TYPE_HUES.length]);
row('INSTANCE_COLOR', client.INSTANCE_COLOR);
row('TYPE_COLOR', client.TYPE_COLOR);
row('CAPABILITY_COLOR', client.CAPABILITY_COLOR);
for (const name of ['SUPPORTING_ALPHA', 'TYPE_MIN_PX', 'TYPE_MAX_PX', 'SUPPORTING_SCALE', 'LINK_MIN_PX',
  'LINK_MAX_PX', 'INSTANCE_RADIUS']) {
  row(name, [client[name]]);
}
for (const item of cases) {
  const [kind, ...rest] = item.split(':');
  if (kind === 'n') {
    row(`hue:${rest[0]}`, client.typeHue(Buffer.from(rest[0], 'hex').toString('utf8')));
  } else if (kind === 'r') {
    row('radius', [client.typeRadius(Number(rest[0]), Number(rest[1]), rest[2] === '1')]);
  } else if (kind === 'w') {
    row('width', [client.linkWidth(Number(rest[0]), Number(rest[1]))]);
  }
}
process.stdout.write(`${lines.join('\n')}\n`);
