// The JavaScript API on the built modules: the build it picks, the answers
// it returns and how it reports a refusal.
//   QTP_WASM_DIR=build/wasm/web node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {loadEffects, PrimitiveFailed} from '../host.js';

const dir = process.env.QTP_WASM_DIR;
const sources = {simd: readFileSync(`${dir}/QuelvarinTestPlugin-simd.wasm`),
  scalar: readFileSync(`${dir}/QuelvarinTestPlugin-scalar.wasm`)};

test('the SIMD build where it validates, the scalar one when asked', async () => {
  assert.equal((await loadEffects({sources})).build, 'simd');
  assert.equal((await loadEffects({sources: {scalar: sources.scalar}})).build, 'scalar');
  assert.equal((await loadEffects({sources, build: 'scalar'})).build, 'scalar');
});

test('answers, refusals, and the ripples keeping their heights', async () => {
  const fx = await loadEffects({sources});
  assert.equal(fx.add(1073741823, -1073741824), -1);
  const src = new Uint32Array(12 * 8).map((_, i) => 0xff000000 + i * 0x10203), dst = new Uint32Array(src.length);
  assert.throws(() => fx.squares(src, new Uint32Array(5), 12, 1), PrimitiveFailed);
  fx.rounds(src, dst, 12, 1, 1);
  assert.ok(dst.some((w) => w >>> 24 === 0x7f || w >>> 24 === 0xff), 'round dots painted');
  const water = fx.ripples(12, 8);
  for (let k = 0; k < 5; ++k) water.frame(src, dst, 20);
  const {previous, current} = water.heights();
  assert.equal(previous.length, 96);
  assert.ok(current.some((h) => h !== 0), 'splashes in the heights');
  water.reset();
  assert.ok(water.heights().current.every((h) => h === 0));
});
