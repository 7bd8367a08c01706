// Which ripple path a frame takes in each wasm build, seen from outside: the
// streaming rows keep three rows of doubles on the stack, the plain loops
// next to nothing. The stack lies first in memory (1 MiB, growing down),
// so the host paints it before a frame and reads how deep the frame wrote.
// With module.test.mjs (which rows each build can reach at all) this shows
// that the SIMD module's disjoint frames run the SIMD128 rows, and that any
// shared buffer, and the plain-loops build, take the plain loops.
//   QTP_WASM_DIR=build/wasm/web QTP_BUILDS=simd,scalar node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {instantiate, Vm} from '../host.js';

const STACK = 1 << 20, PAINT = 0x5eed5eed;

async function stackDepth(build, share) {
  const vm = await instantiate(readFileSync(`${process.env.QTP_WASM_DIR}/QuelvarinTestPlugin-${build}.wasm`));
  assert.equal(vm.bind(), 1);
  const w = 640, h = 480, n = w * h;
  const src = vm.words(n), dst = vm.words(n), previous = vm.words(n);
  const current = share ? previous : vm.words(n);
  const words = vm.u32;
  words.fill(PAINT, 256, STACK >>> 2);
  const r = vm.call('primitiveWaterRipples1', Vm.integer(0), [src, dst, Vm.integer(w), Vm.integer(10), previous, current]);
  assert.deepEqual([r.failed, r.violations], [false, []]);
  let low = 256;
  while (low < STACK >>> 2 && vm.u32[low] === PAINT) ++low;
  return STACK - 4 * low;
}

const rowsScratch = 3 * 640 * 8;  // three rows of 640 doubles
for (const build of process.env.QTP_BUILDS.split(',')) {
  test(`the ${build} module's ripple paths`, async () => {
    const apart = await stackDepth(build, false), shared = await stackDepth(build, true);
    assert.ok(shared < 4096, `a frame with shared buffers took ${shared} bytes of stack`);
    if (build === 'plain') assert.ok(apart < 4096, `the plain loops took ${apart} bytes of stack`);
    else assert.ok(apart > rowsScratch, `a frame with its buffers apart took only ${apart} bytes of stack`);
  });
}
