// How many times each vector instruction, and each scalar conversion
// between float, double and integer, appears in one function of wasm
// modules, a column per module: what a change to a kernel added to or took
// from the code V8 compiles. Reads llvm-objdump's disassembly (LLVM's tools,
// found on PATH or in LLVM_OBJDUMP).
//   node ops.mjs FUNCTION MODULE.wasm [MODULE.wasm ...]
import {execFileSync} from 'node:child_process';

const [fn, ...wasms] = process.argv.slice(2);
if (!fn || !wasms.length) throw new Error('usage: node ops.mjs FUNCTION MODULE.wasm [MODULE.wasm ...]');
const objdump = process.env.LLVM_OBJDUMP ?? 'llvm-objdump';
const counted = /^((f64x2|f32x4|i64x2|i32x4|i16x8|i8x16|v128)\.\S+|f32\.demote_f64|f64\.promote_f32|i(32|64)\.trunc\S*_f(32|64)\S*)$/;

// The instructions of the function whose symbol starts with fn, a count each.
function ops(wasm) {
  const lines = execFileSync(objdump, ['-d', wasm], {maxBuffer: 1 << 28}).toString().split('\n');
  const start = lines.findIndex((l) => /^[0-9a-f]+ </.test(l) && l.includes(`<${fn}`));
  if (start < 0) throw new Error(`${wasm} has no function ${fn}`);
  const counts = new Map();
  for (const l of lines.slice(start + 1)) {
    if (/^[0-9a-f]+ </.test(l)) break;
    const op = l.split('\t')[1]?.trim().split(/\s+/)[0];
    if (op && counted.test(op)) counts.set(op, (counts.get(op) ?? 0) + 1);
  }
  return counts;
}

const columns = wasms.map(ops);
const names = [...new Set(columns.flatMap((c) => [...c.keys()]))].sort(
  (a, b) => Math.max(...columns.map((c) => c.get(b) ?? 0)) - Math.max(...columns.map((c) => c.get(a) ?? 0)));
console.log(`| instruction | ${wasms.join(' | ')} |`);
console.log(`|---|${wasms.map(() => '---:').join('|')}|`);
for (const n of names) console.log(`| \`${n}\` | ${columns.map((c) => c.get(n) ?? 0).join(' | ')} |`);
