// A wasm variant against the native module, through the JavaScript host: the
// native build's table of cases (qtp-web-cases table) replayed step by step,
// each group on a new instance. Every answer, success flag, proxy call,
// violation, stack entry and byte of every object handed over must be the
// native one; only a NaN height may carry another payload, as between the
// native kernels. No call may grow the module's memory or table.
//   QTP_CASES=cases.json QTP_WASM=QuelvarinTestPlugin-simd.wasm node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {instantiate, Vm} from '../host.js';

const cases = JSON.parse(readFileSync(process.env.QTP_CASES, 'utf8'));
const module = new WebAssembly.Module(readFileSync(process.env.QTP_WASM));

const toHex = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).toString('hex');
const isNan = (w) => (w & 0x7f800000) === 0x7f800000 && (w & 0x007fffff) !== 0;

// Whether two byte strings agree, NaN words of a height buffer being alike.
function sameHeights(actual, expected) {
  const a = Buffer.from(actual, 'hex'), e = Buffer.from(expected, 'hex');
  if (a.length !== e.length) return false;
  let nans = 0;
  const whole = a.length & ~3;
  for (let i = 0; i < whole; i += 4) {
    const x = a.readUInt32LE(i), y = e.readUInt32LE(i);
    if (x === y) continue;
    if (!isNan(x) || !isNan(y)) return false;
    ++nans;
  }
  return a.subarray(whole).equals(e.subarray(whole)) ? nans : false;
}

let payloads = 0;
for (const group of cases.groups) {
  test(group.name, async () => {
    const vm = await instantiate(module);
    group.steps.forEach((step, n) => {
      const where = `${group.name}, step ${n}`;
      if (step.do === 'bind') {
        vm.majorVersionAnswer = step.major;
        vm.minorVersionAnswer = step.minor;
        assert.equal(vm.bind(), step.answer, `${where}: setInterpreter's answer`);
        assert.deepEqual(vm.ops.map((o) => o.text), step.ops, `${where}: proxy calls`);
      } else if (step.do === 'make') {
        const bytes = Buffer.from(step.hex, 'hex');
        const oop = step.kind === 'pointers' ? vm.pointers(step.count)
          : step.kind === 'bytes' ? vm.bytes(bytes) : vm.words(step.count);
        if (step.kind === 'words') vm.setBytes(oop, bytes);
        assert.equal(oop, step.oop, `${where}: object numbering`);
        assert.equal(toHex(vm.bytesOf(oop)), step.hex, `${where}: made as asked`);
      } else {
        const sizes = () => [vm.memory.buffer.byteLength, vm.exports.__indirect_function_table.length];
        const before = sizes();
        const r = vm.call(step.primitive, step.receiver, step.args);
        const what = `${where}: ${step.primitive}`;
        assert.deepEqual(sizes(), before, `${what}: memory or table grown during the call`);
        assert.deepEqual(r.violations, step.violations, `${what}: violations`);
        assert.equal(r.returned, step.returned, `${what}: answer`);
        assert.equal(r.failed, step.failed, `${what}: success flag`);
        assert.deepEqual(r.ops.map((o) => o.text), step.ops, `${what}: proxy calls`);
        assert.deepEqual(vm.stack, step.stack, `${what}: stack`);
        for (const [oop, expected] of Object.entries(step.objects)) {
          const actual = toHex(vm.bytesOf(Number(oop)));
          if (actual === expected) continue;
          const nans = step.heights.includes(Number(oop)) ? sameHeights(actual, expected) : false;
          assert.notEqual(nans, false, `${what}: object ${oop} differs from the native build's`);
          payloads += nans;
        }
        vm.stack.length = 0;
      }
    });
  });
}

test.after(() => {
  if (payloads) console.log(`# NaN heights with another payload than native: ${payloads}`);
});
