// Which path a call takes in each wasm variant, seen from outside. Ripples:
// the streaming rows and the plain loops give the same bits except where a
// height is not a number, whose payload each path carries its own way; on a
// frame of NaN heights, the heights a frame with its buffers apart leaves
// differ from those the same frame leaves when source and destination are
// one object (which takes the plain loops and changes no height), and the
// plain loops leave the same in every variant (under node --liftoff-only,
// whose code keeps the module's operand order; see tests.cmake). Neither
// path takes more than a few KB of stack. Round dots: the stack lies first
// in memory (1 MiB, growing down), so the host paints it before a call and
// reads how deep the call wrote; the last-to-first coverage lives on the
// stack, dot after dot needs none. With module.test.mjs (which rows each
// variant can reach at all) this shows that the SIMD module's disjoint frames
// run the SIMD128 rows, and that any shared buffer, and the plain-loops
// variant, take the plain loops.
//   QTP_WASM_DIR=build/wasm/web QTP_VARIANTS=simd,scalar node --liftoff-only --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {instantiate, Vm} from '../host.js';

const STACK = 1 << 20, PAINT = 0x5eed5eed;

// How many bytes of stack a call wrote, on a 640x480 picture: ripples with
// their buffers apart or shared, or round dots of radius and spacing.
async function stackDepth(variant, what, ...values) {
  const vm = await instantiate(readFileSync(`${process.env.QTP_WASM_DIR}/QuelvarinTestPlugin-${variant}.wasm`));
  assert.equal(vm.bind(), 1);
  const w = 640, h = 480, n = w * h;
  const src = vm.words(n), dst = vm.words(n), previous = vm.words(n);
  const current = what === 'shared' ? previous : vm.words(n);
  vm.u32.fill(PAINT, 256, STACK >>> 2);
  const r = what === 'rounds'
    ? vm.call('primitivePointillize2Params', Vm.integer(0), [src, dst, Vm.integer(w), ...values.map(Vm.integer)])
    : vm.call('primitiveWaterRipples1', Vm.integer(0), [src, dst, Vm.integer(w), Vm.integer(10), previous, current]);
  assert.deepEqual([r.failed, r.violations], [false, []]);
  let low = 256;
  while (low < STACK >>> 2 && vm.u32[low] === PAINT) ++low;
  return STACK - 4 * low;
}

// The heights a 40x30 frame of NaN heights with assorted payloads leaves,
// with source and destination apart or one object.
async function nanHeights(variant, sameObject) {
  const vm = await instantiate(readFileSync(`${process.env.QTP_WASM_DIR}/QuelvarinTestPlugin-${variant}.wasm`));
  assert.equal(vm.bind(), 1);
  const w = 40, h = 30, n = w * h;
  let seed = 5;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
  const src = vm.words(Array.from({length: n}, next));
  const previous = vm.words(Array.from({length: n}, () => (0x7fc00000 | (next() & 0x3fffff) | (next() & 1 ? 0x80000000 : 0)) >>> 0));
  const current = vm.words(Array.from({length: n}, () => (0x7fc00000 | (next() & 0x3fffff)) >>> 0));
  const dst = sameObject ? src : vm.words(n);
  const r = vm.call('primitiveWaterRipples1', Vm.integer(0), [src, dst, Vm.integer(w), Vm.integer(1), previous, current]);
  assert.deepEqual([r.failed, r.violations], [false, []]);
  return [...vm.wordsOf(previous), ...vm.wordsOf(current)];
}

const coverage = 2048 * 8;  // last to first: a bit a pixel of a band
const plainLoops = [];  // each variant's heights by the plain loops
for (const variant of process.env.QTP_VARIANTS.split(',')) {
  test(`the ${variant} module's ripple paths`, async () => {
    const apart = await stackDepth(variant, 'apart'), shared = await stackDepth(variant, 'shared');
    assert.ok(apart < 4096 && shared < 4096, `frames took ${apart} and ${shared} bytes of stack`);
    const rows = await nanHeights(variant, false), loops = await nanHeights(variant, true);
    const same = rows.every((word, k) => word === loops[k]);
    if (variant === 'plain') assert.ok(same, 'the plain-loops module took another path for buffers apart');
    else assert.ok(!same, 'a frame with its buffers apart left the plain loops\' NaN payloads');
    for (const other of plainLoops)
      assert.deepEqual(loops, other.loops, `the plain loops of ${variant} and ${other.variant} differ`);
    plainLoops.push({variant, loops});
  });

  // Dot after dot (no coverage) below a radius of 20 and of 15 x spacing,
  // last to first from there; the plain loops always dot after dot.
  test(`the ${variant} module's round dot painters`, async () => {
    const small = await stackDepth(variant, 'rounds', 5, 2), large = await stackDepth(variant, 'rounds', 50, 2);
    assert.ok(small < 4096, `round dots r5 s2 took ${small} bytes of stack`);
    if (variant === 'plain') assert.ok(large < 4096, `the plain loops took ${large} bytes of stack`);
    else assert.ok(large > coverage, `round dots r50 s2 took only ${large} bytes of stack`);
  });
}
