// Arbitrary arguments for every function of the API, by fast-check: each
// call either is refused with an ArgumentError before the module is called,
// or is valid and gives the native module's bits; never an engine error, a
// trap or a broken instance. The valid calls run on one instance, so its
// random sequence is the native replay's only if no refused call reached
// the module. A failure prints fast-check's seed and path; replay with
//   QTP_FC_SEED=... QTP_FC_PATH=... QTP_WASM_DIR=build/wasm/web QTP_WEB_CASES=... node --test
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import fc from 'fast-check';

import {ArgumentError, defaults, load, toImageData, toWords} from '../effects.js';
import {nativeRun} from './native.mjs';

const dir = process.env.QTP_WASM_DIR;
const sources = {simd: readFileSync(`${dir}/QuelvarinTestPlugin-simd.wasm`)};
const RUNS = 3000;

// --- what a call is made of ----------------------------------------------------

const words = (count, seed) => Uint32Array.from({length: count}, (_, i) => Math.imul(i + seed, 2654435761) >>> 0);
// RGBA bytes in each container a caller may have, a Buffer at an odd offset among them.
function rgba(count, seed, container) {
  const bytes = new Uint8Array(words(count, seed).buffer);
  if (container === 'Uint8Array') return bytes;
  if (container === 'Buffer') return Buffer.concat([Buffer.alloc(1), bytes]).subarray(1);
  return new Uint8ClampedArray(bytes.buffer);
}
const detached = () => {
  const a = new Uint32Array(8);
  structuredClone(a.buffer, {transfer: [a.buffer]});
  a[fc.toStringMethod] = () => 'a detached Uint32Array';  // fast-check cannot read its elements to show it
  return a;
};

// Values that break one rule or another, beside whatever fast-check makes.
const wrong = fc.oneof(
  fc.constantFrom(NaN, Infinity, -Infinity, 0.5, -1, 0, 2 ** 30, 2 ** 31, -(2 ** 30) - 1, 2 ** 53, 4n, -1n, '3', '',
    'white', 'none', null, undefined, true, [], [1, 2], Symbol('s')),
  fc.constant(null).map(() => ({})),
  fc.constant(null).map(() => Object.create(null)),
  fc.constant(null).map(() => new Uint8Array(3)),
  fc.constant(null).map(() => new Float32Array(4)),
  fc.constant(null).map(detached),
  fc.constant(null).map(() => ({data: new Uint8ClampedArray(4), width: 2, height: 2})),
  fc.constant(null).map(() => ({dotsize: 2, maxdrops: 3})),
  fc.anything({withBigInt: true, withTypedArray: true, withNullPrototype: true, withMap: true, withDate: true}),
);

const size = fc.record({width: fc.integer({min: 1, max: 24}), height: fc.integer({min: 1, max: 16}),
  seed: fc.nat(1000)});
const container = fc.constantFrom('Uint8ClampedArray', 'Uint8Array', 'Buffer');
const bg = fc.constantFrom(undefined, null, 'white', 'black', 'none', '#102030', 0x0a7fc3);
const canvas = fc.constantFrom(undefined, 'white', 'black', 'picture');
const calls = fc.option(fc.integer({min: 1, max: 3}), {nil: undefined});
const start = fc.constantFrom('zeros', 'white', 'copy');
const dotParams = {squares: [fc.integer({min: -3, max: 12})],
  rounds: [fc.integer({min: -3, max: 12}), fc.integer({min: -3, max: 6})]};
const optionNames = {squares: ['dotSize'], rounds: ['radius', 'spacing']};

// A valid call of each kind, as {kind, args}; the arrays are made when run.
const valid = fc.oneof(
  fc.record({kind: fc.constant('add'), args: fc.tuple(fc.integer({min: -(2 ** 30), max: 2 ** 30 - 1}),
    fc.integer({min: -(2 ** 30), max: 2 ** 30 - 1}))}),
  fc.record({kind: fc.constant('defaults'), args: fc.tuple(fc.integer({min: 1, max: 2 ** 30 - 1}),
    fc.integer({min: 1, max: 2 ** 30 - 1}))}),
  ...['squares', 'rounds'].flatMap((effect) => [
    fc.record({kind: fc.constant(`${effect} words`), args: fc.tuple(size, start, ...dotParams[effect])}),
    fc.record({kind: fc.constant(`${effect} image`), args: fc.tuple(size, container,
      fc.record({...Object.fromEntries(optionNames[effect].map((n, i) => [n, fc.option(dotParams[effect][i], {nil: undefined})])),
        calls, canvas, background: bg}, {requiredKeys: []}))}),
  ]),
  fc.record({kind: fc.constant('ripples words'), args: fc.tuple(size, fc.integer({min: -40, max: 40}).filter((d) => d !== 0),
    fc.option(fc.tuple(fc.nat(), fc.nat(), fc.integer({min: 0, max: 7})), {nil: undefined}))}),
  fc.record({kind: fc.constant('ripples image'), args: fc.tuple(size, container,
    fc.record({maxDrops: fc.integer({min: -40, max: 40}).filter((d) => d !== 0), background: bg}, {requiredKeys: []}))}),
  fc.record({kind: fc.constant('toImageData'), args: fc.tuple(size, fc.constantFrom(undefined, 'opaque', 'keep'))}),
  fc.record({kind: fc.constant('toWords'), args: fc.tuple(size, container, fc.record({background: bg}, {requiredKeys: []}))}),
);

// The arguments each kind's function is called with.
function argumentsOf({kind, args}) {
  const [s] = args, n = s?.width * s?.height;
  switch (kind) {
    case 'add': case 'defaults': return args;
    case 'squares words': case 'rounds words': {
      const src = words(n, s.seed);
      const dst = args[1] === 'copy' ? src.slice() : new Uint32Array(n).fill(args[1] === 'white' ? 0x00ffffff : 0);
      return [src, dst, s.width, ...args.slice(2)];
    }
    case 'squares image': case 'rounds image': case 'ripples image': case 'toWords':
      return [{data: rgba(n, s.seed, args[1]), width: s.width, height: s.height}, args[2]];
    case 'ripples words': return [s.width, s.height, words(n, s.seed), new Uint32Array(n), args[1], args[2]];
    case 'toImageData': return [words(n, s.seed), s.width, s.height, args[1] === undefined ? undefined : {alpha: args[1]}];
  }
}

// A valid call with one argument (or one option) replaced by a wrong value.
const mutated = fc.tuple(valid, fc.nat(), wrong).map(([call, at, value]) => {
  const list = argumentsOf(call);
  const i = at % list.length, options = list[i];
  if (options && typeof options === 'object' && !ArrayBuffer.isView(options) && !('data' in options) &&
    Object.keys(options).length && at % 2) {
    const keys = Object.keys(options);
    list[i] = {...options, [keys[at % keys.length]]: value};
  } else {
    list[i] = value;
  }
  return {kind: call.kind, list};
});

// --- running a call, and what the native module must give for it ----------------

function run(fx, kind, list) {
  switch (kind) {
    case 'add': return fx.add(...list);
    case 'defaults': return defaults(...list);
    case 'squares words': case 'squares image': return fx.squares(...list);
    case 'rounds words': case 'rounds image': return fx.rounds(...list);
    case 'toImageData': return toImageData(...list);
    case 'toWords': return toWords(...list);
    case 'ripples words': case 'ripples image': {
      const image = kind === 'ripples image';
      const [width, height] = image ? [list[0]?.width, list[0]?.height] : list;
      const water = fx.ripples(width, height);
      try {
        if (!image && list[5] !== undefined) {
          const [x, y, strength] = Array.isArray(list[5]) ? list[5] : [list[5], 0, 0];
          const wrap = (v, m) => (typeof v === 'number' ? v % m : v);
          water.splash(wrap(x, width), wrap(y, height), strength);
        }
        return image ? water.frame(list[0], list[1]) : water.frame(list[2], list[3], list[4]);
      } finally {
        water.dispose();
      }
    }
  }
}

// For a call that succeeded: the native replay's case and the words it
// answered; `before` is the words form's destination before the call.
function replay(kind, list, result, before) {
  const imageWords = (image, keep) => {
    const w = toWords(image, {background: 'none'});
    return keep ? w : w.map((v) => (v | 0xff000000) >>> 0);
  };
  const effect = kind.split(' ')[0];
  if (kind === 'squares words' || kind === 'rounds words') {
    const [src, , width, ...params] = list;
    const start = before.every((v) => v === 0) ? 'blank 0' : before.every((v) => v === 0x00ffffff) ? 'blank ffffff'
      : before.every((v, i) => v === src[i]) ? 'copy' : null;
    if (!start) return null;
    return {width, height: src.length / width, src, steps: [start, `${effect} ${params.join(' ')} 1`], got: result};
  }
  if (kind === 'squares image' || kind === 'rounds image') {
    const [image, given] = list, o = given ?? {}, d = defaults(image.width, image.height);
    const background = o.background ?? 'white', c = o.canvas ?? 'white';
    const params = optionNames[effect].map((n) => o[n] ?? d[n]);
    return {width: image.width, height: image.height, src: toWords(image, {background}),
      steps: [c === 'picture' ? 'copy' : `blank ${c === 'white' ? 'ffffff' : '0'}`, `${effect} ${params.join(' ')} ${o.calls ?? 1}`],
      got: imageWords(result, background === 'none'), opaque: background !== 'none'};
  }
  if (kind === 'ripples words') {
    const [width, height, src, , maxDrops, splash] = list;
    const steps = splash ? [`splash ${splash[0] % width} ${splash[1] % height} ${splash[2]}`] : [];
    return {width, height, src, steps: [...steps, `ripples ${maxDrops} 1`], got: result};
  }
  if (kind === 'ripples image') {
    const [image, given] = list, o = given ?? {}, background = o.background ?? 'white';
    const maxDrops = o.maxDrops ?? defaults(image.width, image.height).maxDrops;
    return {width: image.width, height: image.height, src: toWords(image, {background}),
      steps: [`ripples ${maxDrops} 1`], got: imageWords(result, background === 'none'), opaque: background !== 'none'};
  }
  return null;
}

test('arbitrary arguments to every function: an ArgumentError, or the native bits', async (t) => {
  const fx = await load({sources, variant: 'simd'});
  const replays = [], sizes = [], answers = [];
  let refused = 0, answered = 0;
  const seed = process.env.QTP_FC_SEED === undefined ? Date.now() % 2 ** 31 : Number(process.env.QTP_FC_SEED);
  const calls = fc.oneof({arbitrary: valid.map((c) => ({kind: c.kind, list: argumentsOf(c)})), weight: 4},
    {arbitrary: mutated, weight: 2});
  fc.assert(fc.property(calls, ({kind, list}) => {
    const dst = list[1], before = dst instanceof Uint32Array && dst.buffer.byteLength ? dst.slice() : null;
    let result;
    try {
      result = run(fx, kind, list);
    } catch (e) {
      if (!(e instanceof ArgumentError)) throw new Error(`${kind}: not an ArgumentError: ${e?.stack ?? String(e)}`);
      if (!/^\w+: \S/.test(e.message) || typeof e.argument !== 'string' || typeof e.rule !== 'string')
        throw new Error(`${kind}: a message without its call, argument or rule: ${e.message}`);
      refused += 1;
      return;
    } finally {
      if (fx.vm.broken) throw new Error(`${kind}: the instance broke: ${fx.vm.broken}`);
    }
    answered += 1;
    if (kind === 'add') {
      const sum = list[0] + list[1];
      if (sum >= -(2 ** 30) && sum < 2 ** 30) assert.equal(result, sum);
    } else if (kind === 'defaults') {
      sizes.push(list.slice(0, 2));
      answers.push(result);
    } else {
      const r = replay(kind, list, result, before);
      if (r) replays.push(r);
    }
  }), {numRuns: RUNS, seed, path: process.env.QTP_FC_PATH, includeErrorInReport: true});

  const native = nativeRun(replays);
  replays.forEach((r, i) => {
    const want = r.opaque ? native[i].map((v) => (v | 0xff000000) >>> 0) : native[i];
    assert.deepEqual(r.got, want, `${r.width}x${r.height} ${r.steps.join(', ')} (seed ${seed})`);
  });
  if (sizes.length) {
    const lines = execFileSync(process.env.QTP_WEB_CASES, ['defaults', ...sizes.flat().map(String)]).toString().trim().split('\n');
    answers.forEach((d, i) => assert.equal(`${d.dotSize} ${d.radius} ${d.spacing} ${d.maxDrops}`, lines[i], `defaults ${sizes[i]}`));
  }
  const compared = replays.length + sizes.length;
  assert.ok(compared >= RUNS / 3, `${compared} of ${RUNS} calls compared with the native module (seed ${seed})`);
  assert.ok(refused >= RUNS / 4, `${refused} of ${RUNS} calls refused (seed ${seed})`);
  t.diagnostic(`${compared} calls compared natively, ${answered - compared} answered otherwise, ${refused} refused (seed ${seed})`);
});
