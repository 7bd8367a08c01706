// The JavaScript API on the built modules: the variant it picks, ImageData
// in and out, every refusal naming its argument, touches of the water
// replayed natively bit for bit, memory that comes back, and the defaults
// qtp-render gives.
//   QTP_WASM_DIR=build/wasm/web QTP_WEB_CASES=build/default/bin/qtp-web-cases node --test
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {ArgumentError, defaults, load, PrimitiveFailed, toImageData, toWords} from '../effects.js';

const dir = process.env.QTP_WASM_DIR;
const sources = {simd: readFileSync(`${dir}/QuelvarinTestPlugin-simd.wasm`),
  scalar: readFileSync(`${dir}/QuelvarinTestPlugin-scalar.wasm`)};
const cases = process.env.QTP_WEB_CASES;

test('the SIMD variant where it validates, the scalar one when asked; URLs read from disk under node', async () => {
  assert.equal((await load({sources})).variant, 'simd');
  assert.equal((await load({sources: {scalar: sources.scalar}})).variant, 'scalar');
  assert.equal((await load({sources, variant: 'scalar'})).variant, 'scalar');
  const url = (b) => pathToFileURL(`${dir}/QuelvarinTestPlugin-${b}.wasm`);
  assert.equal((await load({sources: {simd: url('simd'), scalar: url('scalar')}})).variant, 'simd');
  assert.equal((await load({sources: {simd: new WebAssembly.Module(sources.simd)}})).variant, 'simd');
});

test('answers, the module\'s own refusal, and the ripples keeping their heights', async () => {
  const fx = await load({sources});
  assert.equal(fx.add(1073741823, -1073741824), -1);
  const src = new Uint32Array(12 * 8).map((_, i) => 0xff000000 + i * 0x10203), dst = new Uint32Array(src.length);
  fx.rounds(src, dst, 12, 1, 1);
  assert.ok(dst.some((w) => w >>> 24 === 0x7f || w >>> 24 === 0xff), 'round dots painted');
  const water = fx.ripples(12, 8);
  for (let k = 0; k < 5; ++k) water.frame(src, dst, 20);
  assert.ok(water.heights().current.some((h) => h !== 0), 'splashes in the heights');
  water.reset();
  assert.ok(water.heights().current.every((h) => h === 0));
  // What only the module knows to refuse still comes back as PrimitiveFailed.
  const vmDst = fx.vm.words(5);
  const r = fx.vm.call('primitivePointillize', 1, [fx.vm.words(src), vmDst, 25, 3]);
  assert.equal(r.failed, true);
  assert.ok(new PrimitiveFailed('x') instanceof Error);
});

test('each wrong argument is refused before any call, naming argument, rule and value', async () => {
  const fx = await load({sources});
  const src = new Uint32Array(320 * 2), dst = new Uint32Array(320 * 2);
  const image = {data: new Uint8ClampedArray(4 * 6 * 4), width: 6, height: 4};
  const water = fx.ripples(320, 200);
  const transferred = new Uint8Array(16);
  structuredClone(transferred.buffer, {transfer: [transferred.buffer]});
  const rows = [
    [() => fx.squares(src, dst, 320, 2 ** 31), 'dotSize', /dotSize 2147483648 is out of range \(-1073741824 to 1073741823, a 32-bit VM's SmallIntegers\)/],
    [() => fx.squares(src, dst, 320, 2 ** 30), 'dotSize', /out of range/],
    [() => fx.squares(src, dst, -1, 2), 'width', /width -1 is out of range \(1 to/],
    [() => fx.squares(src, dst, 1.5, 2), 'width', /width 1.5 is not a whole number/],
    [() => fx.squares(src, dst, '320', 2), 'width', /width '320' is not a whole number/],
    [() => fx.squares(src, new Uint32Array(5), 320, 1), 'dst', /does not hold as many pixels as src \(640\)/],
    [() => fx.squares(src, dst, 300, 1), 'src', /not width x height pixels for width 300/],
    [() => fx.squares(new Uint8Array(640), dst, 320, 1), 'src', /not a Uint32Array/],
    [() => fx.rounds(src, dst, 320, 3, 'x'), 'spacing', /spacing 'x' is not a whole number/],
    [() => fx.rounds(new Uint32Array(40000 * 3), new Uint32Array(40000 * 3), 40000, 3, 1), 'spacing',
      /too small for a 40000x3 picture.*\(904 or more\)/],
    [() => fx.rounds(src, dst, 320, 3, -1), 'spacing', /is not positive/],
    [() => fx.add('3', 4), 'a', /add: a '3' is not a whole number/],
    [() => fx.add(3, 2 ** 30), 'b', /out of range/],
    [() => water.frame(new Uint32Array(10), new Uint32Array(10), 20), 'src', /not width x height pixels for width 320/],
    [() => water.frame(new Uint32Array(640), new Uint32Array(640), 20), 'src', /animation's 320x200 pixels/],
    [() => water.frame(new Uint32Array(64000), new Uint32Array(64000), 0), 'maxDrops', /maxDrops 0 is 0/],
    [() => water.splash(320, 0), 'x', /x 320 is out of range \(0 to 319\)/],
    [() => water.splash(1, 1, 8), 'strength', /strength 8 is out of range \(0 to 7\)/],
    [() => fx.ripples(0, 10), 'width', /width 0 is out of range/],
    [() => fx.squares(image, {dotSize: 0.5}), 'dotSize', /not a whole number/],
    [() => fx.squares({data: new Uint8ClampedArray(7), width: 6, height: 4}), 'image.data', /6x4 RGBA pixels/],
    [() => fx.squares(image, {canvas: 'red'}), 'canvas', /not white, black, picture or an ImageData/],
    [() => fx.squares(image, {background: 'pink'}), 'background', /is not a colour/],
    [() => toImageData(new Uint32Array(3), 2, 2), 'words', /2x2 pixels/],
    [() => fx.add(4n, 1), 'a', /add: a 4n is a BigInt; the effects take numbers \(4 without the n\)/],
    [() => fx.squares(image, {dotsize: 4}), 'dotsize', /^squares: dotsize: no such option; did you mean dotSize\?$/],
    [() => fx.rounds(image, {colour: 'red'}), 'colour', /no such option; the options are radius, spacing, calls/],
    [() => fx.squares(image, 'big'), 'options', /options 'big' is not an options object/],
    [() => fx.squares(null), 'image', /image null is not an ImageData/],
    [() => fx.squares(image, {}, 3), 'src', /not a Uint32Array/],
    [() => fx.squares(src, dst, 320, 2, 9), 'arguments', /5 arguments, more than squares\(src, dst, width, dotSize\) takes/],
    [() => defaults(NaN, 10), 'width', /defaults: width NaN is not a whole number/],
    [() => defaults('4', 10), 'width', /'4' is not a whole number/],
    [() => defaults(4, 10n), 'height', /10n is a BigInt/],
    [() => toWords({data: new Int8Array(16), width: 2, height: 2}), 'image', /image \(an Object\) is not an ImageData/],
    [() => toWords(image, {background: 'none', alpha: 'keep'}), 'alpha', /no such option; the options are background/],
    [() => fx.ripples(4, 4).frame(image), 'image', /is not the animation's 4x4/],
    [() => water.frame({data: transferred, width: 2, height: 2}), 'image.data',
      /\(a Uint8Array of 0, detached\) does not hold .* \(its buffer was transferred away\)/],
  ];
  for (const [call, argument, message] of rows) {
    assert.throws(call, (e) => e instanceof ArgumentError && e.argument === argument && message.test(e.message),
      `${call}: ${argument} ${message}`);
  }
});

test('left out means the default: no options, null options and undefined or null values alike', async () => {
  const image = {data: new Uint8ClampedArray(4 * 40 * 30).map((_, i) => i * 7), width: 40, height: 30};
  const answers = [];
  for (const o of [undefined, null, {}, {dotSize: undefined, calls: null, canvas: undefined, background: null}]) {
    const fx = await load({sources, variant: 'scalar'});
    answers.push([...fx.squares(image, o).data]);
  }
  for (const a of answers.slice(1)) assert.deepEqual(a, answers[0]);
  // The package as built, its modules beside it: a variant's name alone, or null for no options.
  const built = await import(pathToFileURL(`${dir}/effects.js`));
  assert.equal((await built.load('scalar')).variant, 'scalar');
  assert.equal((await built.load(null)).variant, 'simd');
  for (const [given, message] of [[{variant: 'avx'}, /load: variant 'avx' is not simd or scalar/],
    [{sources: {simd: 42}}, /sources.simd 42 is not module bytes/], [7, /options 7 is not an options object/],
    [{sources: {simd: 'http://['}}, /sources.simd 'http:\/\/\[' is not a URL/],
    [{sources: {scalar: new Uint8Array(8)}}, /sources.scalar .* is not a variant of the module/],
    [{varaint: 'simd'}, /varaint: no such option; did you mean variant\?/]])
    await assert.rejects(load(given), (e) => e instanceof ArgumentError && message.test(e.message), String(message));
});

test('picture bytes as a Uint8Array or a node Buffer, at any offset, and misaligned into: the same words and bytes', () => {
  const rgba = new Uint8ClampedArray(4 * 5 * 3).map((_, i) => (i * 37) % 256);
  const expected = toWords({data: rgba, width: 5, height: 3});
  const pool = Buffer.alloc(rgba.length + 3);
  const odd = pool.subarray(1, 1 + rgba.length);
  odd.set(rgba);
  for (const data of [new Uint8Array(rgba), Buffer.from(rgba), odd])
    assert.deepEqual(toWords({data, width: 5, height: 3}), expected, `${data.constructor.name} at ${data.byteOffset}`);
  const into = {data: Buffer.alloc(rgba.length + 1).subarray(1), width: 5, height: 3};
  toImageData(toWords({data: rgba, width: 5, height: 3}, {background: 'none'}), 5, 3, {alpha: 'keep', into});
  assert.deepEqual([...into.data], [...rgba]);
});

test('ImageData in and out: channels in order, alpha by the renderer\'s rules', async () => {
  const fx = await load({sources});
  const data = new Uint8ClampedArray([255, 0, 0, 255, 0, 0, 255, 255, 10, 20, 30, 0, 200, 100, 50, 128]);
  const image = {data, width: 2, height: 2};
  const words = toWords(image);
  assert.deepEqual([...words].map((w) => w.toString(16)), ['ffff0000', 'ff0000ff', 'ffffffff', 'ffe3b198']);
  assert.deepEqual([...toWords(image, {background: 'none'})].map((w) => w.toString(16)),
    ['ffff0000', 'ff0000ff', 'a141e', '80c86432']);
  assert.deepEqual([...toImageData(toWords(image, {background: 'none'}), 2, 2, {alpha: 'keep'}).data], [...data]);
  // Every colour byte at every alpha, composited over backgrounds of low,
  // high and middle channels: the renderer's (fg x a + bg x (255 - a) + 127) / 255.
  const every = new Uint8ClampedArray(4 * 65536).map((_, i) => (i % 4 === 3 ? (i >> 2) >> 8 : (i >> 2) & 255));
  for (const bg of [0x000000, 0xffffff, 0x80ff01, 0x0a7fc3]) {
    const got = toWords({data: every, width: 256, height: 256}, {background: bg});
    for (let p = 0; p < 65536; ++p) {
      const a = p >> 8, mix = (shift, fg) => Math.floor((fg * a + ((bg >> shift) & 255) * (255 - a) + 127) / 255);
      const want = (0xff000000 | (mix(16, p & 255) << 16) | (mix(8, p & 255) << 8) | mix(0, p & 255)) >>> 0;
      if (got[p] !== want) assert.fail(`background ${bg.toString(16)}, byte ${p & 255}, alpha ${a}: ${got[p].toString(16)}, not ${want.toString(16)}`);
    }
  }
  // The picture as canvas with dots too wide to leave it: the source's own colours come back.
  const red = {data: new Uint8ClampedArray(4 * 16 * 16).map((_, i) => [255, 0, 0, 255][i % 4]), width: 16, height: 16};
  const out = fx.squares(red, {dotSize: 3, calls: 4, canvas: 'picture'});
  assert.equal(out.width, 16);
  for (let i = 0; i < out.data.length; i += 4) assert.deepEqual([...out.data.subarray(i, i + 4)], [255, 0, 0, 255]);
  const frame = fx.ripples(16, 16).frame(red, {maxDrops: 30});
  assert.deepEqual([...frame.data.subarray(0, 4)], [255, 0, 0, 255]);
});

test('touches of the water give, frame for frame, what the native module gives for the same writes', async () => {
  const work = mkdtempSync(join(tmpdir(), 'qtp-api-'));
  try {
    for (const variant of ['simd', 'scalar']) {
      const fx = await load({sources, variant});
      const [w, h] = [97, 61];
      const src = new Uint32Array(w * h).map((_, i) => Math.imul(i, 2654435761) >>> 0), dst = new Uint32Array(w * h);
      const water = fx.ripples(w, h);
      const steps = [['ripples', 40, 3], ['splash', 10, 10, 7], ['splash', 0, 5, 3], ['ripples', 40, 2],
        ['splash', 96, 60, 5], ['splash', 50, 30, 0], ['ripples', 3, 6]];
      for (const s of steps) {
        if (s[0] === 'splash') water.splash(s[1], s[2], s[3]);
        else for (let k = 0; k < s[2]; ++k) water.frame(src, dst, s[1]);
      }
      writeFileSync(join(work, 'picture.words'), src);
      writeFileSync(join(work, 'request'),
        [`picture ${w} ${h} ${join(work, 'picture.words')}`, ...steps.map((s) => s.join(' '))].join('\n') + '\n');
      execFileSync(cases, ['run', join(work, 'request'), join(work, 'out')]);
      const native = new Uint32Array(new Uint8Array(readFileSync(join(work, 'out'))).buffer);
      assert.deepEqual(dst, native, `${variant}: the frames after the splashes`);
    }
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
});

test('memory comes back: after an 8000x8000 picture, small ones do not hold its memory; dispose gives all back', async () => {
  const fx = await load({sources});
  const start = fx.memoryBytes;
  const big = new Uint32Array(8000 * 8000), bigDst = new Uint32Array(big.length);
  fx.squares(big, bigDst, 8000, 200);
  assert.ok(fx.memoryBytes > 2 * 4 * big.length);
  const water = fx.ripples(64, 48);
  const small = new Uint32Array(64 * 48).fill(0xff336699), smallDst = new Uint32Array(small.length);
  for (let k = 0; k < 3; ++k) {
    water.frame(small, smallDst, 40);
    fx.rounds(small, smallDst, 64, 3, 2);
  }
  assert.ok(fx.memoryBytes < start + 4 * 2 ** 20, `${fx.memoryBytes} bytes after the small pictures, ${start} at first`);
  // Six pictures of about a million pixels one after the other hold one pair.
  for (const [pw, ph] of [[1000, 1000], [1024, 1000], [1000, 1024], [1100, 900], [900, 1100], [1024, 1024]]) {
    const p = new Uint32Array(pw * ph);
    fx.squares(p, p.slice(), pw, 3);
  }
  assert.ok(fx.memoryBytes < start + 2 * 4 * 1024 * 1024 + 64 * 2 ** 20 + 2 ** 20, `${fx.memoryBytes} bytes`);
  water.frame(small, smallDst, 40);  // the ripples' heights moved with the compaction
  fx.dispose();
  assert.equal(fx.memoryBytes, 0);
  assert.throws(() => fx.add(1, 2), /disposed/);
});

test('the defaults are qtp-render\'s for a table of picture sizes', () => {
  const sizes = [[480, 320], [720, 477], [1, 1], [3, 1000], [2880, 1908], [8000, 8000], [1920, 1080], [161, 479],
    [639, 481], [65535, 2], [100000, 100000], [481, 321]];
  const native = execFileSync(cases, ['defaults', ...sizes.flat().map(String)]).toString().trim().split('\n');
  sizes.forEach(([w, h], i) => {
    const d = defaults(w, h);
    assert.equal(`${d.dotSize} ${d.radius} ${d.spacing} ${d.maxDrops}`, native[i], `${w}x${h}`);
  });
});
