// The JavaScript host's strictness, against small modules made here that
// break the protocol the way a faulty build could: each breach must be
// reported in host/'s words, and a trap must leave the instance refusing
// further calls.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {instantiate, Vm} from '../host.js';
import {leb as uleb, name as str, section} from '../slot-module.js';

const sleb = (n) => {
  const out = [];
  for (;;) {
    const b = n & 0x7f;
    n >>= 7;
    if ((n === 0 && !(b & 0x40)) || (n === -1 && b & 0x40)) return [...out, b];
    out.push(b | 0x80);
  }
};
const vec = (items) => [...uleb(items.length), ...items.flat()];
const I32 = 0x7f;
const TYPES = {'()i32': 0, '(i32)i32': 1, '(i32,i32)i32': 2, '()': 3};

// Instructions: the proxy's address is kept at address 0.
const int = (v) => [0x41, ...sleb(v)];
const slot = (k, type, ...args) => [...args.flat(), ...int(0), 0x28, 2, 0, 0x28, 2, ...uleb(4 * k),
  0x11, TYPES[type], 0];
const drop = [0x1a];

// A module with the wasm32 interface whose setInterpreter keeps the proxy
// and answers 1, and whose primitives run the given bodies (each must leave
// one i32, the answer).
function fakeModule(bodies) {
  const names = ['primitiveAdd', 'primitivePointillize', 'primitivePointillize2Params', 'primitiveWaterRipples1'];
  const types = [[0x60, 0, 1, I32], [0x60, 1, I32, 1, I32], [0x60, 2, I32, I32, 1, I32], [0x60, 0, 0]];
  const code = [[...int(0), 0x20, 0, 0x36, 2, 0, ...int(1)], ...names.map((n) => bodies[n] ?? int(0))];
  const exports = [[...str('memory'), 2, 0], [...str('__indirect_function_table'), 1, 0],
    [...str('__heap_base'), 3, 0], [...str('setInterpreter'), 0, 0],
    ...names.map((n, i) => [...str(n), 0, ...uleb(i + 1)])];
  return new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...section(1, vec(types)),
    ...section(3, vec([[1], ...names.map(() => [0])])), ...section(4, vec([[0x70, 0, 0]])),
    ...section(5, vec([[0, 2]])), ...section(6, vec([[I32, 0, ...int(4096), 0x0b]])),
    ...section(7, vec(exports)),
    ...section(10, vec(code.map((c) => [...uleb(c.length + 2), 0, ...c, 0x0b])))]);
}

async function vmWith(body) {
  const vm = await instantiate(fakeModule({primitiveAdd: body}));
  assert.equal(vm.bind(), 1);
  return vm;
}

const cases = [
  ['a pop beyond the stack', [...slot(2, '(i32)i32', int(5)), ...drop, ...int(0)], ['pop(5) with 2 entries']],
  ['a stack entry beyond the stack', [...slot(11, '(i32)i32', int(9)), ...drop, ...int(0)],
    ['stackValue(9) beyond a stack of 2']],
  ['an integer beyond the stack', [...slot(9, '(i32)i32', int(-1)), ...drop, ...int(0)],
    ['stackIntegerValue(-1) beyond a stack of 2']],
  ['an element address after the call has failed',
    [...slot(83, '(i32)i32', int(0)), ...drop, ...slot(22, '(i32)i32', slot(11, '(i32)i32', int(0))), ...drop, ...int(0)],
    ['firstIndexableField(0x1000) after the call had failed']],
  ['popping after the call has failed', [...slot(83, '(i32)i32', int(0)), ...drop, ...slot(2, '(i32)i32', int(1)),
    ...drop, ...int(0)], ['pop(0x1) after the call had failed']],
  ['the element address of an integer', [...slot(22, '(i32)i32', int(7)), ...drop, ...int(0)],
    ['firstIndexableField(0x7) of a non-object']],
  ['a write before an object', [...slot(22, '(i32)i32', slot(11, '(i32)i32', int(0))), ...int(4), 0x6b, ...int(-1),
    0x36, 2, 0, ...int(0)], ['guard of object 0x1000 damaged']],
  ['a write after an object', [...slot(22, '(i32)i32', slot(11, '(i32)i32', int(0))), ...int(0x5a), 0x3a, 0, 3,
    ...int(0)], ['guard of object 0x1000 damaged']],  // a byte object of 3: the pad byte
];

for (const [what, body, violations] of cases) {
  test(`reported: ${what}`, async () => {
    const vm = await vmWith(body);
    const bytes = vm.bytes(3);
    const r = vm.call('primitiveAdd', Vm.integer(0), [bytes]);
    assert.deepEqual(r.violations, violations);
    // The VM goes on; damaged guards stay damaged, and are reported again.
    assert.deepEqual(vm.call('primitivePointillize', Vm.integer(0), []).violations,
      violations.filter((v) => v.startsWith('guard')));
  });
}

test('an unlisted slot is reported and traps; the instance then refuses calls', async () => {
  const vm = await vmWith([...slot(5, '()'), ...int(0)]);
  const r = vm.call('primitiveAdd', Vm.integer(0), []);
  assert.equal(r.violations[0], 'unlisted proxy slot 5 called');
  assert.match(r.violations[1], /^trap: /);
  assert.deepEqual(r.ops.map((o) => o.text), ['slot5()=0']);
  assert.throws(() => vm.call('primitiveAdd', Vm.integer(0), []), /trapped earlier/);
});

test('a slot called with another signature traps, reported', async () => {
  const vm = await vmWith([...slot(2, '()i32'), ...drop, ...int(0)]);  // pop without its count
  const r = vm.call('primitiveAdd', Vm.integer(0), []);
  assert.equal(r.violations.length, 1);
  assert.match(r.violations[0], /^trap: .*signature/i);
});

test('the proxy lies at or above __heap_base, each entry a function of the table', async () => {
  const vm = await vmWith(int(0));
  assert.ok(vm.proxy >= 4096);
  assert.equal(vm.u32[0], vm.proxy, 'setInterpreter was handed the proxy');
  const table = vm.exports.__indirect_function_table;
  for (let k = 0; k < 84; ++k) assert.equal(typeof table.get(vm.u32[(vm.proxy >>> 2) + k]), 'function');
  // Objects sit above the proxy, on 16-byte boundaries, and memory grows for them.
  const big = vm.words(100000);
  assert.ok(vm.address(big) > vm.proxy && vm.address(big) % 16 === 0);
  assert.ok(vm.memory.buffer.byteLength >= vm.address(big) + 400000);
  assert.deepEqual(vm.damagedGuards(), []);
});
