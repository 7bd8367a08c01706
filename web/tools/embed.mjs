// Writes the page that opens from disk: web/index.html with the JavaScript
// host's files inlined (in the order given, each one's imports of the
// others and its export keywords taken out) and the two modules and the
// built-in picture embedded as base64; and the source of the page's worker
// (WORKER.js with the same host files inlined, a classic script), which the
// page starts from a blob. Each file's names for what it imports are bound from a scope of the
// host's own, so that neither side's other names can clash.
//   node embed.mjs INDEX.html SIMD.wasm SCALAR.wasm PICTURE.png OUT.html WORKER.js FILE.js...
import {readFileSync, writeFileSync} from 'node:fs';

const [index, simd, scalar, picture, out, workerFile, ...scripts] = process.argv.slice(2);
const page = readFileSync(index, 'utf8');
const importLine = /^import \{([^}]*)\} from '\.\/effects\.js';.*$/m;
const inlined = (f) => {
  const code = readFileSync(f, 'utf8')
    .replace(/^import \{[^}]*\} from '\.\/[\w-]+\.js';\n/gm, '')
    .replace(/^export \{[^}]*\};\n/gm, '')
    .replace(/^export /gm, '');
  if (/^import /m.test(code)) throw new Error(`${f}: an import embed.mjs cannot inline`);
  if (code.includes('</script')) throw new Error(`${f}: cannot be inlined`);
  return code;
};
const hostCode = scripts.map(inlined).join('\n');
function bound(code, file) {
  const imported = code.match(importLine);
  if (!imported) throw new Error(`${file}: no import of ./effects.js to inline`);
  const names = imported[1].split(',').map((s) => s.trim()).filter(Boolean).map((s) => s.split(/\s+as\s+/));
  const binding = `const {${names.map(([n, as]) => as ? `${n}: ${as}` : n).join(', ')}} = (() => {\n${hostCode}\n` +
    `return {${names.map(([n]) => n).join(', ')}};\n})();`;
  return code.replace(importLine, () => binding);
}
// A page opened from disk can start only a classic worker from a blob (a
// module one fails there), and a classic script has no import.meta: the
// worker never loads modules by URL, so its location stands in.
const workerCode = bound(readFileSync(workerFile, 'utf8'), workerFile).replaceAll('import.meta.url', 'self.location.href');
if (workerCode.includes('</script')) throw new Error(`${workerFile}: cannot be inlined`);
const b64 = (f) => readFileSync(f).toString('base64');
const embedded = `<script>window.QTP_EMBEDDED = {simd: '${b64(simd)}', scalar: '${b64(scalar)}', ` +
  `picture: 'data:image/png;base64,${b64(picture)}', worker: ${JSON.stringify(workerCode)}};</script>\n`;
const built = bound(page, index).replace('<script type="module">', () => embedded + '<script type="module">');
writeFileSync(out, built);
