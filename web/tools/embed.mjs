// Writes the page that opens from disk: web/index.html with host.js inlined
// and the two modules and the built-in picture embedded as base64.
//   node embed.mjs INDEX.html HOST.js SIMD.wasm SCALAR.wasm PICTURE.png OUT.html
import {readFileSync, writeFileSync} from 'node:fs';

const [index, host, simd, scalar, picture, out] = process.argv.slice(2);
const page = readFileSync(index, 'utf8');
const importLine = /^import \{[^}]*\} from '\.\/host\.js';.*$/m;
if (!importLine.test(page)) throw new Error(`${index}: no import of ./host.js to inline`);
const hostCode = readFileSync(host, 'utf8').replace(/^export /gm, '');
if (hostCode.includes('</script')) throw new Error(`${host}: cannot be inlined`);
const b64 = (f) => readFileSync(f).toString('base64');
const embedded = `<script>window.QTP_EMBEDDED = {simd: '${b64(simd)}', scalar: '${b64(scalar)}', ` +
  `picture: 'data:image/png;base64,${b64(picture)}'};</script>\n`;
const built = page.replace(importLine, () => hostCode).replace('<script type="module">', () => embedded + '<script type="module">');
writeFileSync(out, built);
