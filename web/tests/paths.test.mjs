// Which ripple path and which round-dot painter a call takes in each wasm
// build, seen from outside. Ripples: the one thing the paths may differ in
// is the payload a NaN height comes out with. A frame whose source is its
// destination takes the plain loops (the heights do not depend on that), so
// the same frame with them apart must leave other payloads: the rows ran
// (in the plain-loops build, the same ones). That shared buffers give the
// plain loops' bits, the table of cases checks.
// Round dots: the bands' batch and the last-to-first coverage live on the
// stack, dot after dot needs neither. The stack lies first in memory
// (1 MiB, growing down), so the host paints it before a call and reads how
// deep the call wrote. With module.test.mjs (which rows each build can
// reach at all) this shows that the SIMD module's disjoint frames run the
// SIMD128 rows.
//   QTP_WASM_DIR=build/wasm/web QTP_BUILDS=simd,scalar node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {instantiate, Vm} from '../host.js';

const STACK = 1 << 20, PAINT = 0x5eed5eed;

const load = async (build) => {
  const vm = await instantiate(readFileSync(`${process.env.QTP_WASM_DIR}/QuelvarinTestPlugin-${build}.wasm`));
  assert.equal(vm.bind(), 1);
  return vm;
};

// How many bytes of stack a round-dot call wrote, on a 640x480 picture.
async function stackDepth(build, radius, spacing) {
  const vm = await load(build);
  const w = 640, n = w * 480;
  const src = vm.words(n), dst = vm.words(n);
  vm.u32.fill(PAINT, 256, STACK >>> 2);
  const r = vm.call('primitivePointillize2Params', Vm.integer(0),
                    [src, dst, Vm.integer(w), Vm.integer(radius), Vm.integer(spacing)]);
  assert.deepEqual([r.failed, r.violations], [false, []]);
  let low = 256;
  while (low < STACK >>> 2 && vm.u32[low] === PAINT) ++low;
  return STACK - 4 * low;
}

// The height words after one frame of heights that are all NaNs of random
// payloads, maxDrops 1 (no splash), on a fresh module: with the source and
// destination apart or the same.
async function nanHeights(build, what) {
  const vm = await load(build);
  const w = 40, n = w * 30;
  let seed = 5;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
  const nans = () => Uint32Array.from({length: n}, () => (0x7fc00000 | (next() >>> 10)) >>> 0);
  const src = vm.words(Uint32Array.from({length: n}, next));
  const dst = what === 'same picture' ? src : vm.words(n);
  const previous = vm.words(nans()), current = vm.words(nans());
  const r = vm.call('primitiveWaterRipples1', Vm.integer(0), [src, dst, Vm.integer(w), Vm.integer(1), previous, current]);
  assert.deepEqual([r.failed, r.violations], [false, []]);
  return [...vm.wordsOf(previous), ...vm.wordsOf(current)];
}

const coverage = 4096 * 8;  // last to first: a bit a pixel of a band
for (const build of process.env.QTP_BUILDS.split(',')) {
  test(`the ${build} module's ripple paths`, async () => {
    const apart = await nanHeights(build, 'apart'), loops = await nanHeights(build, 'same picture');
    if (build === 'plain') assert.deepEqual(apart, loops);
    else assert.notDeepEqual(apart, loops, 'a frame with its buffers apart took the plain loops');
  });

  // Dot after dot (no batch, no coverage) below a radius of 25 x spacing,
  // last to first from there; the plain loops always dot after dot.
  test(`the ${build} module's round dot painters`, async () => {
    const small = await stackDepth(build, 5, 2), large = await stackDepth(build, 50, 2);
    assert.ok(small < 4096, `round dots r5 s2 took ${small} bytes of stack`);
    if (build === 'plain') assert.ok(large < 4096, `the plain loops took ${large} bytes of stack`);
    else assert.ok(large > coverage, `round dots r50 s2 took only ${large} bytes of stack`);
  });
}
