// Sizes the module's memory cannot hold: refused by name before anything
// is allocated, whether wasm32's limit or a runtime that will not grow
// memory stops them, and the instance going on as before, bit for bit.
//   QTP_WASM_DIR=build/wasm/web QTP_WEB_CASES=build/linux-i386/bin/qtp-web-cases node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {ArgumentError, load} from '../effects.js';
import {nativeRun, picture} from './native.mjs';

const dir = process.env.QTP_WASM_DIR;
const sources = {simd: readFileSync(`${dir}/QuelvarinTestPlugin-simd.wasm`),
  scalar: readFileSync(`${dir}/QuelvarinTestPlugin-scalar.wasm`)};

// wasm32 addresses 65536 pages of 64 KiB; an object of n pixel words takes
// its words and four guard words each side, at a 16-byte boundary.
const LIMIT = 65536 * 65536;
const storage = (n) => Math.ceil((4 * n + 2 * 4 * 4) / 16) * 16;

// A small call's answer against the native module's: square dots on a
// white canvas, then three frames of a new animation.
function smallCalls(fx) {
  const [w, h] = [40, 30], src = picture(w * h);
  const dots = fx.squares(src, new Uint32Array(w * h).fill(0x00ffffff), w, 3);
  const water = fx.ripples(w, h), frame = new Uint32Array(w * h);
  for (let k = 0; k < 3; ++k) water.frame(src, frame, 20);
  water.dispose();
  const [nativeDots, nativeFrame] = nativeRun([
    {width: w, height: h, src, steps: ['blank ffffff', 'squares 3 1']},
    {width: w, height: h, src, steps: ['ripples 20 3']}]);
  assert.deepEqual(dots, nativeDots, 'square dots after the refusals');
  assert.deepEqual(frame, nativeFrame, 'ripples after the refusals');
}

const tooLarge = (call, w, h) => (e) => e instanceof ArgumentError && e.argument === 'width x height' &&
  e.message.startsWith(`${call}: ${w}x${h} is too large`) && /the largest that fits is|no height fits/.test(e.message);

test('sizes past wasm32\'s memory are refused before anything is allocated; the largest that fits is accepted', async () => {
  const fx = await load({sources, variant: 'simd'});
  const memory = fx.memoryBytes, live = fx.vm.liveBytes;
  for (const [w, h] of [[16384, 32768], [23200, 23200], [30000, 30000], [23170, 23170], [65536, 65536],
    [2 ** 20, 2 ** 12], [1, 2 ** 30 - 1]]) {
    assert.throws(() => fx.ripples(w, h), tooLarge('ripples', w, h));
    assert.equal(fx.memoryBytes, memory, `${w}x${h}: memory unchanged`);
    assert.equal(fx.vm.liveBytes, live, `${w}x${h}: nothing live`);
  }
  // Dots of 2^29 pixels: a source and destination of 2 GiB each.
  const huge = new Uint32Array(2 ** 29);
  assert.throws(() => fx.squares(huge, huge, 2 ** 15, 1), tooLarge('squares', 2 ** 15, 2 ** 14));
  assert.equal(fx.memoryBytes, memory);

  // An animation holds its two heights and its frames' source and
  // destination: four objects of width x height words beside what is live.
  const width = 16384, room = LIMIT - fx.vm.liveBytes;
  let tallest = 0;
  while (4 * storage(width * (tallest + 1)) <= room) tallest += 1;
  assert.throws(() => fx.ripples(width, tallest + 1),
    (e) => tooLarge('ripples', width, tallest + 1)(e) && e.message.includes(`the largest that fits is ${width}x${tallest} `));
  const water = fx.ripples(width, tallest);
  assert.ok(fx.memoryBytes > LIMIT / 2, `${fx.memoryBytes} bytes for the largest animation's heights`);
  water.dispose();
  assert.equal(fx.memoryBytes, memory, 'memory back to what is live once the animation is gone');
  smallCalls(fx);
});

test('memory the runtime will not grow, far below the limit, is refused the same way and breaks nothing', async () => {
  const fx = await load({sources, variant: 'scalar'});
  const live = fx.vm.liveBytes;
  // As a phone's browser does: memory.grow throws.
  fx.vm.memory.grow = () => { throw new RangeError('WebAssembly.Memory.grow(): Maximum memory size exceeded'); };
  for (const call of [() => fx.ripples(1500, 1000), () => fx.squares(picture(1500 * 1000), new Uint32Array(1500 * 1000), 1500, 3)]) {
    assert.throws(call, (e) => e instanceof ArgumentError && /^\w+: 1500x1000 is too large for the memory this runtime gives: .* \d+ bytes more/.test(e.message) &&
      e.message.includes('Maximum memory size exceeded'));
    assert.equal(fx.vm.liveBytes, live, 'nothing allocated is kept');
  }
  delete fx.vm.memory.grow;
  smallCalls(fx);
});
