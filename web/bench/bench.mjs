// Each effect timed on the wasm variants under node against the native
// module on the same machine, after untimed calls that let V8 compile the
// module's hot functions fully (it starts them in its baseline compiler),
// the paths interleaved: every repetition runs
// each case on every path in turn, from a fresh random state (a new thread
// natively, a new instance here), so that all paths do the same work and a
// busy machine disturbs them alike. Prints the best repetition per path as
// a Markdown table.
//   node bench.mjs QTP_WEB_CASES WASM_DIR NATIVE_MODULE [NATIVE_AVX2_MODULE] [REPETITIONS]
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';

import {instantiate, Vm} from '../host.js';

const [cases, wasmDir, nativeModule, avx2Module, repetitions = '5'] = process.argv.slice(2);
const modules = Object.fromEntries(['simd', 'scalar'].map((b) =>
  [b, new WebAssembly.Module(readFileSync(`${wasmDir}/QuelvarinTestPlugin-${b}.wasm`))]));

// name, the case's words for qtp-web-cases bench, pixels
const table = [
  ['ripples 640x480', ['ripples', 640, 480, 10, 60, 100]],
  ['ripples 1920x1080', ['ripples', 1920, 1080, 10, 20, 20]],
  ['square dots 3, 1920x1080', ['squares', 1920, 1080, 3, 40, 40]],
  ['round dots r5 s2, 1920x1080', ['rounds', 1920, 1080, 5, 2, 20, 20]],
  ['round dots r20 s1, 1920x1080', ['rounds', 1920, 1080, 20, 1, 8, 8]],
];

function native(module, c) {
  const out = execFileSync(cases, ['bench', ...c.map(String)], {env: {...process.env, QTP_PLUGIN: module}});
  return Number(out.toString());
}

// The same run as qtp-web-cases bench, through the JavaScript host.
async function wasm(variant, c) {
  const vm = await instantiate(modules[variant]);
  if (vm.bind() !== 1) throw new Error('setInterpreter refused');
  const [effect, w, h] = c, cells = w * h;
  const picture = new Uint32Array(cells);
  for (let i = 0; i < cells; ++i) picture[i] = Math.imul(i, 2654435761) >>> 0;
  const args = [vm.words(picture), vm.words(cells), Vm.integer(w)];
  let primitive, warm = 0, calls;
  if (effect === 'ripples') {
    primitive = 'primitiveWaterRipples1';
    args.push(Vm.integer(c[3]), vm.words(cells), vm.words(cells));
    [warm, calls] = [c[4], c[5]];
  } else if (effect === 'squares') {
    primitive = 'primitivePointillize';
    args.push(Vm.integer(c[3]));
    [warm, calls] = [c[4], c[5]];
  } else {
    primitive = 'primitivePointillize2Params';
    args.push(Vm.integer(c[3]), Vm.integer(c[4]));
    [warm, calls] = [c[5], c[6]];
  }
  const once = () => {
    const r = vm.call(primitive, Vm.integer(0), args);
    if (r.failed || r.violations.length) throw new Error(`${primitive} failed`);
    vm.stack.length = 0;
  };
  for (let k = 0; k < warm; ++k) once();
  const start = performance.now();
  for (let k = 0; k < calls; ++k) once();
  return (performance.now() - start) / calls;
}

const paths = [['native', (c) => native(nativeModule, c)]];
if (avx2Module) paths.push(['native AVX2', (c) => native(avx2Module, c)]);
paths.push(['wasm SIMD', (c) => wasm('simd', c)], ['wasm scalar', (c) => wasm('scalar', c)]);

const best = new Map();
for (let rep = 0; rep < Number(repetitions); ++rep) {
  for (const [name, c] of table) {
    for (const [path, run] of paths) {
      const ms = await run(c);
      const key = `${name}|${path}`;
      if (!best.has(key) || ms < best.get(key)) best.set(key, ms);
    }
  }
  process.stderr.write(`repetition ${rep + 1} of ${repetitions} done\n`);
}

const baseline = avx2Module ? 'native AVX2' : 'native';
console.log(`| case | ${paths.map(([p]) => p + ', ms').join(' | ')} | SIMD / ${baseline} | SIMD / native |`);
console.log(`|---|${paths.map(() => '---:').join('|')}|---:|---:|`);
for (const [name] of table) {
  const ms = (p) => best.get(`${name}|${p}`);
  const dots = !name.startsWith('ripples');
  const ratio = (a, b) => (ms(a) / ms(b)).toFixed(2);
  console.log(`| ${name} | ${paths.map(([p]) => ms(p).toFixed(3)).join(' | ')} | ` +
    `${dots ? '' : ratio('wasm SIMD', baseline)} | ${ratio('wasm SIMD', 'native')} |`);
}
