// Which ripple path a frame takes in each wasm build, seen from outside: the
// streaming rows keep three rows of doubles on the stack, the plain loops
// next to nothing. The stack lies first in memory (1 MiB, growing down),
// so the host paints it before a frame and reads how deep the frame wrote.
// With module.test.mjs (which rows each build can reach at all) this shows
// that the SIMD module's disjoint frames run the SIMD128 rows, and that any
// shared buffer, and the plain-loops build, take the plain loops. The round
// dots' painters show the same way: the last-to-first coverage lives on the
// stack, dot after dot needs none.
//   QTP_WASM_DIR=build/wasm/web QTP_BUILDS=simd,scalar node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {instantiate, Vm} from '../host.js';

const STACK = 1 << 20, PAINT = 0x5eed5eed;

// How many bytes of stack a call wrote, on a 640x480 picture: ripples with
// their buffers apart or shared, or round dots of radius and spacing.
async function stackDepth(build, what, ...values) {
  const vm = await instantiate(readFileSync(`${process.env.QTP_WASM_DIR}/QuelvarinTestPlugin-${build}.wasm`));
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

const rowsScratch = 3 * 640 * 8;  // three rows of 640 doubles
const coverage = 2048 * 8;  // last to first: a bit a pixel of a band
for (const build of process.env.QTP_BUILDS.split(',')) {
  test(`the ${build} module's ripple paths`, async () => {
    const apart = await stackDepth(build, 'apart'), shared = await stackDepth(build, 'shared');
    assert.ok(shared < 4096, `a frame with shared buffers took ${shared} bytes of stack`);
    if (build === 'plain') assert.ok(apart < 4096, `the plain loops took ${apart} bytes of stack`);
    else assert.ok(apart > rowsScratch, `a frame with its buffers apart took only ${apart} bytes of stack`);
  });

  // Dot after dot (no coverage) below a radius of 25 x spacing,
  // last to first from there; the plain loops always dot after dot.
  test(`the ${build} module's round dot painters`, async () => {
    const small = await stackDepth(build, 'rounds', 5, 2), large = await stackDepth(build, 'rounds', 50, 2);
    assert.ok(small < 4096, `round dots r5 s2 took ${small} bytes of stack`);
    if (build === 'plain') assert.ok(large < 4096, `the plain loops took ${large} bytes of stack`);
    else assert.ok(large > coverage, `round dots r50 s2 took only ${large} bytes of stack`);
  });
}
