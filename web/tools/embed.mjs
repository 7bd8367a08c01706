// Writes the page that opens from disk: INDEX.html with its stylesheet and
// its script inlined, the script's imports of the page's other files bound
// from a scope of their own (each file's imports of the others and its
// export keywords taken out), and the two modules and the built-in picture
// embedded as base64; and the source of the page's worker (WORKER.js with
// the same files inlined, a classic script), which the page starts from a
// blob. The scope keeps the files' other names apart from the page's.
//   node embed.mjs INDEX.html SIMD.wasm SCALAR.wasm PICTURE.png OUT.html WORKER.js FILE.js...
import {readFileSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';

const [index, simd, scalar, picture, out, workerFile, ...scripts] = process.argv.slice(2);
const here = dirname(index);
const inlinable = new Set(scripts.map((f) => basename(f)));
const importLine = /^import \{([^}]*)\} from '\.\/([\w-]+\.js)';.*\n/gm;
const safe = (code, f) => {
  if (/<\/(script|style)/i.test(code)) throw new Error(`${f}: cannot be inlined`);
  return code;
};
const inlined = (f) => {
  const code = readFileSync(f, 'utf8')
    .replace(/^import \{[^}]*\} from '\.\/[\w-]+\.js';\n/gm, '')
    .replace(/^export \{[^}]*\};\n/gm, '')
    .replace(/^export /gm, '');
  if (/^import /m.test(code)) throw new Error(`${f}: an import embed.mjs cannot inline`);
  return safe(code, f);
};
const filesCode = scripts.map(inlined).join('\n');
// A script's imports of the files, replaced by one binding of their names.
function bound(code, file) {
  const names = [];
  let first = true;
  code = code.replace(importLine, (line, list, from) => {
    if (!inlinable.has(from)) throw new Error(`${file}: imports ${from}, which is not inlined`);
    for (const s of list.split(',')) if (s.trim()) names.push(s.trim().split(/\s+as\s+/));
    const mark = first ? '\0' : '';  // where the binding goes
    first = false;
    return mark;
  });
  if (!names.length) throw new Error(`${file}: imports nothing to inline`);
  if (/^import /m.test(code)) throw new Error(`${file}: an import embed.mjs cannot inline`);
  const binding = `const {${names.map(([n, as]) => as ? `${n}: ${as}` : n).join(', ')}} = (() => {\n${filesCode}\n` +
    `return {${names.map(([n]) => n).join(', ')}};\n})();\n`;
  return safe(code.replace('\0', () => binding), file);
}
// A page opened from disk can start only a classic worker from a blob (a
// module one fails there), and a classic script has no import.meta: the
// worker never loads modules by URL, so its location stands in.
const workerCode = bound(readFileSync(workerFile, 'utf8'), workerFile).replaceAll('import.meta.url', 'self.location.href');
const b64 = (f) => readFileSync(f).toString('base64');
const embedded = `<script>window.QTP_EMBEDDED = {simd: '${b64(simd)}', scalar: '${b64(scalar)}', ` +
  `picture: 'data:image/png;base64,${b64(picture)}', worker: ${JSON.stringify(workerCode)}};</script>`;
let page = readFileSync(index, 'utf8');
const sheet = page.match(/<link rel="stylesheet" href="([\w-]+\.css)">/);
const script = page.match(/<script type="module" src="([\w-]+\.js)"><\/script>/);
if (!sheet || !script) throw new Error(`${index}: no stylesheet link or module script to inline`);
const css = safe(readFileSync(join(here, sheet[1]), 'utf8'), sheet[1]);
const js = bound(readFileSync(join(here, script[1]), 'utf8'), script[1]);
page = page.replace(sheet[0], () => `<style>\n${css}</style>`)
  .replace(script[0], () => `${embedded}\n<script type="module">\n${js}</script>`);
writeFileSync(out, page);
