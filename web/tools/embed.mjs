// Writes the page that opens from disk: web/index.html with the JavaScript
// host's files inlined (in the order given, each one's imports of the
// others and its export keywords taken out) and the two modules and the
// built-in picture embedded as base64.
//   node embed.mjs INDEX.html SIMD.wasm SCALAR.wasm PICTURE.png OUT.html FILE.js...
import {readFileSync, writeFileSync} from 'node:fs';

const [index, simd, scalar, picture, out, ...scripts] = process.argv.slice(2);
const page = readFileSync(index, 'utf8');
const importLine = /^import \{([^}]*)\} from '\.\/host\.js';.*$/m;
const imported = page.match(importLine);
if (!imported) throw new Error(`${index}: no import of ./host.js to inline`);
// The page's names for what it imports, bound from a scope of the host's own,
// so that neither side's other names can clash.
const names = imported[1].split(',').map((s) => s.trim()).filter(Boolean).map((s) => s.split(/\s+as\s+/));
const hostCode = scripts.map((f) => {
  const code = readFileSync(f, 'utf8')
    .replace(/^import \{[^}]*\} from '\.\/[\w-]+\.js';\n/gm, '')
    .replace(/^export \{[^}]*\};\n/gm, '')
    .replace(/^export /gm, '');
  if (/^import /m.test(code)) throw new Error(`${f}: an import embed.mjs cannot inline`);
  if (code.includes('</script')) throw new Error(`${f}: cannot be inlined`);
  return code;
}).join('\n');
const b64 = (f) => readFileSync(f).toString('base64');
const embedded = `<script>window.QTP_EMBEDDED = {simd: '${b64(simd)}', scalar: '${b64(scalar)}', ` +
  `picture: 'data:image/png;base64,${b64(picture)}'};</script>\n`;
const binding = `const {${names.map(([n, as]) => as ? `${n}: ${as}` : n).join(', ')}} = (() => {\n${hostCode}\n` +
  `return {${names.map(([n]) => n).join(', ')}};\n})();`;
const built = page.replace(importLine, () => binding).replace('<script type="module">', () => embedded + '<script type="module">');
writeFileSync(out, built);
