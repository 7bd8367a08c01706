// The effects for JavaScript programs: load() finds and starts a wasm build
// of the module, and Effects runs its primitives on ImageData (or pixel
// words) through the host of host.js (the VM's stand-in). Every argument is checked here first, so
// that a wrong one is refused with the argument, the rule and the value
// rather than passed to the module.
import {chooseBuild, instantiate, SMALL_INTEGER_MAX, SMALL_INTEGER_MIN, Vm} from './host.js';
import {defaults} from './defaults.js';

export {chooseBuild, defaults, instantiate, Vm};

// A call the module refused (after every check here passed).
export class PrimitiveFailed extends Error {
  constructor(message) {
    super(message);
    this.name = 'PrimitiveFailed';
  }
}

// An argument refused before any call: .argument names it, .rule says what
// it breaks, .value is what was given.
export class ArgumentError extends RangeError {
  constructor(call, argument, value, rule) {
    super(`${call}: ${argument} ${show(value)} ${rule}`);
    this.name = 'ArgumentError';
    this.argument = argument;
    this.rule = rule;
    this.value = value;
  }
}

function show(value) {
  if (typeof value === 'string') return `'${value}'`;
  if (value === null || value === undefined) return String(value);
  if (typeof value === 'object') {
    const kind = value.constructor?.name ?? 'object';
    return 'length' in value ? `(a ${kind} of ${value.length})` : `(a ${kind})`;
  }
  return String(value);
}

// A whole number from lo to hi; by default the range of a 32-bit VM's
// SmallIntegers, which is all the module can be handed.
function whole(call, argument, value, lo = SMALL_INTEGER_MIN, hi = SMALL_INTEGER_MAX) {
  if (typeof value !== 'number' || !Number.isInteger(value))
    throw new ArgumentError(call, argument, value, 'is not a whole number');
  if (value < lo || value > hi) {
    const small = lo === SMALL_INTEGER_MIN && hi === SMALL_INTEGER_MAX ? ", a 32-bit VM's SmallIntegers" : '';
    throw new ArgumentError(call, argument, value, `is out of range (${lo} to ${hi}${small})`);
  }
  return value;
}

// The module draws dot centres below 32768 and steps 8 x stride past the
// picture; a placement that could never end it refuses, and so does this.
const DRAW_LIMIT = 32768;
function checkPlacement(call, argument, value, width, height) {
  const stride = 8 * value;
  if (width < 3 || (height < 3 && stride > 0)) return;
  if (height < 3 ? stride <= 0 : stride < 0)
    throw new ArgumentError(call, argument, value, 'is not positive, so the dot placement would never step past the picture');
  if (width > DRAW_LIMIT + stride || height > DRAW_LIMIT + stride) {
    const need = Math.ceil((Math.max(width, height) - DRAW_LIMIT) / 8);
    throw new ArgumentError(call, argument, value, `is too small for a ${width}x${height} picture: dot centres are ` +
      `drawn below ${DRAW_LIMIT}, so the placement would never end (${need} or more)`);
  }
}

// --- pixels as JavaScript has them -------------------------------------------

const BACKGROUNDS = {white: 0xffffff, black: 0x000000, grey: 0x808080, gray: 0x808080, red: 0xff0000,
  green: 0x00ff00, blue: 0x0000ff};

// The background rule as qtp-render's: a colour name, '#rrggbb' or a
// number 0xrrggbb to composite over, or 'none' to keep the raw words.
function background(call, value) {
  if (value === 'none') return -1;
  if (typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 0xffffff) return value;
  if (typeof value === 'string') {
    if (value in BACKGROUNDS) return BACKGROUNDS[value];
    if (/^#[0-9a-fA-F]{6}$/.test(value)) return parseInt(value.slice(1), 16);
  }
  throw new ArgumentError(call, 'background', value,
    'is not a colour (white, black, grey, red, green, blue, #rrggbb, 0xrrggbb) or none');
}

function checkImage(call, argument, image) {
  if (!image || typeof image !== 'object' || !(image.data instanceof Uint8ClampedArray || image.data instanceof Uint8Array))
    throw new ArgumentError(call, argument, image, 'is not an ImageData or {data: Uint8ClampedArray, width, height}');
  whole(call, `${argument}.width`, image.width, 1);
  whole(call, `${argument}.height`, image.height, 1);
  if (image.data.length !== 4 * image.width * image.height)
    throw new ArgumentError(call, `${argument}.data`, image.data,
      `does not hold width x height = ${image.width}x${image.height} RGBA pixels`);
}

// RGBA bytes (an ImageData or {data, width, height}) to pixel words: alpha
// in bits 24-31, then red, green, blue. A pixel with alpha below 255 is
// composited over the background as qtp-render does it, unless the
// background is 'none', which keeps its bytes as they are.
export function toWords(image, {background: bg = 'white'} = {}) { return wordsOf('toWords', image, bg); }
function wordsOf(call, image, bg) {
  checkImage(call, 'image', image);
  const colour = background(call, bg);
  const rgba = image.data, n = rgba.length >>> 2, words = new Uint32Array(n);
  for (let i = 0; i < n; ++i) {
    const r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
    if (colour < 0 || a === 255) {
      words[i] = (a << 24 | r << 16 | g << 8 | b) >>> 0;
      continue;
    }
    const mix = (fg, shift) => Math.floor((fg * a + (colour >> shift & 255) * (255 - a) + 127) / 255);
    words[i] = (0xff000000 | mix(r, 16) << 16 | mix(g, 8) << 8 | mix(b, 0)) >>> 0;
  }
  return words;
}

// Pixel words to an ImageData (where the runtime has one, else {data,
// width, height}): alpha 'opaque' shows every pixel at 255, 'keep' gives
// the words' alpha bytes. `into`, when given, receives the bytes.
export function toImageData(words, width, height, {alpha = 'opaque', into} = {}) {
  if (!(words instanceof Uint32Array)) throw new ArgumentError('toImageData', 'words', words, 'is not a Uint32Array');
  whole('toImageData', 'width', width, 1);
  whole('toImageData', 'height', height, 1);
  if (words.length !== width * height)
    throw new ArgumentError('toImageData', 'words', words, `does not hold width x height = ${width}x${height} pixels`);
  if (alpha !== 'opaque' && alpha !== 'keep') throw new ArgumentError('toImageData', 'alpha', alpha, 'is not opaque or keep');
  const image = into ?? makeImage(width, height);
  checkImage('toImageData', 'into', image);
  if (image.width !== width || image.height !== height)
    throw new ArgumentError('toImageData', 'into', image, `is not ${width}x${height}`);
  // Read as a little-endian word, RGBA is alpha, blue, green, red from the
  // top, so a pixel word only swaps red and blue.
  const out = new Uint32Array(image.data.buffer, image.data.byteOffset, words.length);
  const set = alpha === 'keep' ? 0 : 0xff000000;
  for (let i = 0; i < words.length; ++i) {
    const w = words[i];
    out[i] = (w & 0xff00ff00 | w >>> 16 & 0xff | (w & 0xff) << 16 | set) >>> 0;
  }
  return image;
}

function makeImage(width, height) {
  const data = new Uint8ClampedArray(4 * width * height);
  return typeof ImageData === 'function' ? new ImageData(data, width, height) : {data, width, height};
}

// --- loading -----------------------------------------------------------------

const isNode = typeof process === 'object' && !!process.versions?.node;

// A module's bytes (or compiled module) from what the caller gave: bytes,
// a WebAssembly.Module, or a URL (a file: URL read from disk under node).
async function moduleSource(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source))
    return new Uint8Array(source.buffer ?? source, source.byteOffset ?? 0, source.byteLength);
  const url = new URL(source, import.meta.url);
  if (url.protocol === 'file:' && isNode) {
    const {readFile} = await import('node:fs/promises');
    return new Uint8Array(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`host: ${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// Loads the effects. options.sources maps 'simd' and 'scalar' to each
// module's bytes, WebAssembly.Module or URL (default: the .wasm files beside
// this script, read from disk under node and fetched in a browser);
// options.build picks one, else SIMD where the runtime validates it and
// the scalar module elsewhere.
export async function load(options = {}) {
  const sources = options.sources ?? {
    simd: new URL('QuelvarinTestPlugin-simd.wasm', import.meta.url),
    scalar: new URL('QuelvarinTestPlugin-scalar.wasm', import.meta.url),
  };
  if (options.build !== undefined && !['simd', 'scalar'].includes(options.build) && !sources[options.build])
    throw new ArgumentError('load', 'build', options.build, 'is not simd or scalar');
  const bytes = {};
  for (const build of options.build ? [options.build] : ['simd', 'scalar'])
    if (sources[build]) bytes[build] = await moduleSource(sources[build]);
  const build = options.build ?? chooseBuild(bytes);
  if (!bytes[build]) throw new ArgumentError('load', 'sources', sources, `has no ${build} module`);
  return new Effects(await instantiate(bytes[build]), build);
}
// The name load() had before.
export const loadEffects = load;

// --- the effects ---------------------------------------------------------------

// When the module's memory is at least this much larger than what is live,
// the next call moves to a fresh instance that holds only what is live.
const SPARE_BYTES = 64 * 2 ** 20;

// The effects of one module instance. Each effect takes an ImageData (or
// {data, width, height}) and an options object and answers a new ImageData;
// or, in the words form, Uint32Arrays of pixel words and the width, the
// destination changed in place. The instance keeps one source and
// destination pair, of the last size used, and the height buffers of each
// live ripple animation; dispose() gives everything back.
export class Effects {
  constructor(vm, build) {
    if (vm.bind() !== 1) throw new Error('host: setInterpreter refused the proxy');
    this.vm = vm;
    this.build = build;  // 'simd' or 'scalar' (or whatever the caller named it)
    this.pair = null;  // {count, src, dst}
  }

  // Bytes of linear memory the module holds now (wasm32: 4 GiB at most).
  get memoryBytes() { return this.vm ? this.vm.memoryBytes : 0; }

  // Gives the module's memory back; the effects cannot be used afterwards.
  dispose() {
    this.vm = null;
    this.pair = null;
  }

  live(call) {
    if (!this.vm) throw new Error(`${call}: the effects were disposed`);
    return this.vm;
  }

  // The source and destination pair for `count` pixels, holding src and dst.
  pictures(src, dst) {
    const vm = this.vm, count = src.length;
    if (!this.pair || this.pair.count !== count) {
      if (this.pair) {
        vm.release(this.pair.dst);
        vm.release(this.pair.src);
        this.pair = null;
      }
      this.compactIfSpare(2 * 4 * count);
      this.pair = {count, src: vm.words(count), dst: vm.words(count)};
    }
    vm.setWords(this.pair.src, src);
    vm.setWords(this.pair.dst, dst);
    return [this.pair.src, this.pair.dst];
  }
  compactIfSpare(need) {
    const vm = this.vm;
    if (vm.memoryBytes - vm.liveBytes - need >= SPARE_BYTES && vm.compact() !== 1)
      throw new Error('host: setInterpreter refused the proxy on the compacted instance');
  }

  // Runs a primitive on receiver 0; answers what it left on the stack's top.
  run(primitive, args, why) {
    const vm = this.vm;
    const r = vm.call(primitive, Vm.integer(0), args);
    const answer = vm.stack.at(-1);
    vm.stack.length = 0;
    if (r.violations.length) throw new Error(`${primitive}: ${r.violations.join('; ')}`);
    if (r.failed) throw new PrimitiveFailed(`${primitive} failed: ${why}`);
    return answer;
  }

  // The words form's pixel arrays: Uint32Arrays of one length, width x
  // some height.
  checkWords(call, src, dst, width) {
    if (!(src instanceof Uint32Array)) throw new ArgumentError(call, 'src', src, 'is not a Uint32Array of pixel words');
    if (!(dst instanceof Uint32Array)) throw new ArgumentError(call, 'dst', dst, 'is not a Uint32Array of pixel words');
    if (src.length !== dst.length)
      throw new ArgumentError(call, 'dst', dst, `does not hold as many pixels as src (${src.length})`);
    whole(call, 'width', width, 1);
    if (src.length % width !== 0 || src.length === 0)
      throw new ArgumentError(call, 'src', src, `is not width x height pixels for width ${width}`);
    whole(call, 'pixel count', src.length, 1, SMALL_INTEGER_MAX);
    return src.length / width;
  }

  // The sum of two SmallIntegers, as the module gives it: within 32 bits,
  // so a sum beyond the SmallIntegers comes back wrapped.
  add(a, b) {
    this.live('add');
    whole('add', 'a', a);
    whole('add', 'b', b);
    return Vm.integerValue(this.run('primitiveAdd', [Vm.integer(a), Vm.integer(b)], 'the module refused its arguments'));
  }

  // Square dots of 2 * (dotSize / 2) + 1 pixels. squares(image, {dotSize,
  // calls, canvas, background}) or squares(src, dst, width, dotSize).
  squares(...args) {
    return this.dots('squares', args, ({dotSize}) => [['dotSize', dotSize]], 'primitivePointillize');
  }

  // Round dots of `radius`, placed by `spacing`. rounds(image, {radius,
  // spacing, calls, canvas, background}) or rounds(src, dst, width, radius,
  // spacing).
  rounds(...args) {
    return this.dots('rounds', args, ({radius, spacing}) => [['radius', radius], ['spacing', spacing]],
      'primitivePointillize2Params');
  }

  dots(call, args, params, primitive) {
    this.live(call);
    if (args[0] instanceof Uint32Array || !(args[0]?.data)) {
      const [src, dst, width, ...values] = args;
      const height = this.checkWords(call, src, dst, width);
      const named = params(Object.fromEntries(params({}).map(([n], i) => [n, values[i]])));
      this.dotCall(call, primitive, src, dst, width, height, named, 1);
      return dst;
    }
    const [image, options = {}] = args;
    checkImage(call, 'image', image);
    const {width, height} = image;
    const d = defaults(width, height);
    const named = params({...d, ...options});
    const calls = whole(call, 'calls', options.calls ?? 1, 1, 100000);
    const bg = options.background ?? 'white';
    const src = wordsOf(call, image, bg);
    const canvas = options.canvas ?? 'white';
    let dst;
    if (canvas === 'picture') dst = src.slice();
    else if (canvas === 'white' || canvas === 'black') dst = new Uint32Array(src.length).fill(canvas === 'white' ? 0x00ffffff : 0);
    else if (canvas?.data) {
      checkImage(call, 'canvas', canvas);
      if (canvas.width !== width || canvas.height !== height)
        throw new ArgumentError(call, 'canvas', canvas, `is not ${width}x${height} as the image is`);
      dst = toWords(canvas, {background: 'none'});
    } else {
      throw new ArgumentError(call, 'canvas', canvas, 'is not white, black, picture or an ImageData');
    }
    this.dotCall(call, primitive, src, dst, width, height, named, calls);
    return toImageData(dst, width, height, {alpha: bg === 'none' ? 'keep' : 'opaque'});
  }

  dotCall(call, primitive, src, dst, width, height, named, calls) {
    for (const [n, v] of named) whole(call, n, v);
    const [placedBy, by] = named.at(-1);
    checkPlacement(call, placedBy, by, width, height);
    const [s, d] = this.pictures(src, dst);
    const args = [s, d, Vm.integer(width), ...named.map(([, v]) => Vm.integer(v))];
    for (let k = 0; k < calls; ++k) this.run(primitive, args, 'the module refused its arguments');
    dst.set(this.vm.wordView(d));
  }

  // A ripple animation of width x height: it keeps the two height buffers
  // in the module's memory between frames.
  ripples(width, height) {
    this.live('ripples');
    whole('ripples', 'width', width, 1);
    whole('ripples', 'height', height, 1);
    whole('ripples', 'width x height', width * height, 1, SMALL_INTEGER_MAX);
    return new Ripples(this, width, height);
  }
}

export class Ripples {
  constructor(effects, width, height) {
    this.effects = effects;
    this.width = width;
    this.height = height;
    const vm = effects.vm, n = width * height;
    effects.compactIfSpare(2 * 4 * n);
    this.previous = vm.words(n);
    this.current = vm.words(n);
    this.frames = 0;
  }

  live(call) {
    this.effects.live(call);
    if (!this.previous) throw new Error(`${call}: the ripples were disposed`);
    return this.effects.vm;
  }

  // One frame: the module's random splashes, the waves, and the picture
  // seen through them. frame(image, {maxDrops, background}) answers an
  // ImageData; frame(src, dst, maxDrops) paints pixel words into dst.
  frame(...args) {
    this.live('frame');
    const e = this.effects, {width, height} = this;
    if (args[0] instanceof Uint32Array || !(args[0]?.data)) {
      const [src, dst, maxDrops] = args;
      e.checkWords('frame', src, dst, width);
      if (src.length !== width * height)
        throw new ArgumentError('frame', 'src', src, `does not hold the animation's ${width}x${height} pixels`);
      this.step(src, dst, maxDrops);
      return dst;
    }
    const [image, options = {}] = args;
    checkImage('frame', 'image', image);
    if (image.width !== width || image.height !== height)
      throw new ArgumentError('frame', 'image', image, `is not the animation's ${width}x${height}`);
    const bg = options.background ?? 'white';
    const src = wordsOf('frame', image, bg), dst = new Uint32Array(src.length);
    this.step(src, dst, options.maxDrops ?? defaults(width, height).maxDrops);
    return toImageData(dst, width, height, {alpha: bg === 'none' ? 'keep' : 'opaque'});
  }
  step(src, dst, maxDrops) {
    whole('frame', 'maxDrops', maxDrops);
    if (maxDrops === 0) throw new ArgumentError('frame', 'maxDrops', maxDrops, 'is 0 (the splash count is a remainder by it)');
    const e = this.effects;
    const [s, d] = e.pictures(src, dst);
    e.run('primitiveWaterRipples1',
      [s, d, Vm.integer(this.width), Vm.integer(maxDrops), this.previous, this.current], 'the module refused its arguments');
    dst.set(e.vm.wordView(d));
    this.frames += 1;
  }

  // A touch of the water: a splash of strength 0 to 7 centred at (x, y),
  // written into the heights before the next frame as the module writes
  // its own (strength x (1 - q / 25) at the cells within q < 25 of the
  // centre, q the squared distance, the centre itself and the picture's
  // first row and column left alone).
  splash(x, y, strength = 7) {
    const vm = this.live('splash'), {width, height} = this;
    whole('splash', 'x', x, 0, width - 1);
    whole('splash', 'y', y, 0, height - 1);
    whole('splash', 'strength', strength, 0, 7);
    const h = vm.floatView(this.previous);
    for (let ox = -4; ox <= 4; ++ox) {
      for (let oy = -4; oy <= 4; ++oy) {
        const q = ox * ox + oy * oy, px = x + ox, py = y + oy;
        if (q === 0 || q >= 25 || px <= 0 || py <= 0 || px >= width || py >= height) continue;
        h[px + py * width] = strength * (1 - q / 25);  // rounded to single precision by the store
      }
    }
  }

  // The two height buffers as floats (copies).
  heights() {
    const vm = this.live('heights');
    return {previous: vm.floatsOf(this.previous), current: vm.floatsOf(this.current)};
  }
  // Calm water again.
  reset() {
    const vm = this.live('reset');
    for (const oop of [this.previous, this.current]) vm.setWords(oop, new Uint32Array(this.width * this.height));
    this.frames = 0;
  }
  dispose() {
    const vm = this.effects.vm;
    if (vm && this.previous) {
      vm.release(this.current);
      vm.release(this.previous);
    }
    this.previous = this.current = null;
  }
}
