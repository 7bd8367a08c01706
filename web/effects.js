// The effects for JavaScript programs: load() finds and starts a wasm variant
// of the module, and Effects runs its primitives on ImageData (or pixel
// words) through the host of host.js (the VM's stand-in). Every argument is
// checked here first, so that a wrong one is refused with the call, the
// argument, the rule and the value rather than passed to the module, and
// every size is checked against wasm32's memory before anything is
// allocated.
import {chooseVariant, instantiate, MemoryFull, SMALL_INTEGER_MAX, SMALL_INTEGER_MIN, storageBytes, Vm} from './host.js';
import {scaledDefaults} from './defaults.js';

export {chooseVariant, instantiate, Vm};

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
  constructor(call, argument, value, rule, text = `${argument} ${show(value)} ${rule}`) {
    super(`${call}: ${text}`);
    this.name = 'ArgumentError';
    this.argument = argument;
    this.rule = rule;
    this.value = value;
  }
}

// A value as a message shows it; never throws, whatever the value is.
function show(value) {
  try {
    switch (typeof value) {
      case 'string': return `'${value.length > 40 ? value.slice(0, 40) + '...' : value}'`;
      case 'bigint': return `${value}n`;
      case 'symbol': return value.toString();
      case 'function': return '(a function)';
      case 'object': {
        if (value === null) return 'null';
        const name = value.constructor?.name;
        const kind = typeof name === 'string' && name ? name : 'object';
        if (ArrayBuffer.isView(value)) return `(a ${kind} of ${value.length ?? value.byteLength}${detached(value) ? ', detached' : ''})`;
        if (Array.isArray(value)) return `(an Array of ${value.length})`;
        return `(a${/^[AEIOU]/.test(kind) ? 'n' : ''} ${kind})`;
      }
      default: return String(value);
    }
  } catch {
    return '(a value that cannot be shown)';
  }
}

// A view whose buffer was transferred away (to a worker, say): it reads as
// empty, so the size checks refuse it, saying why. Where ArrayBuffers have
// no .detached (node 20), only a detached buffer refuses a new view.
function detached(view) {
  if (view.byteLength !== 0) return false;
  if (typeof view.buffer.detached === 'boolean') return view.buffer.detached;
  try {
    new Uint8Array(view.buffer);
    return false;
  } catch {
    return true;
  }
}

// A whole number from lo to hi; by default the range of a 32-bit VM's
// SmallIntegers, which is all the module can be handed.
function whole(call, argument, value, lo = SMALL_INTEGER_MIN, hi = SMALL_INTEGER_MAX) {
  if (typeof value === 'bigint')
    throw new ArgumentError(call, argument, value, `is a BigInt; the effects take numbers (${value} without the n)`);
  if (typeof value !== 'number' || !Number.isInteger(value))
    throw new ArgumentError(call, argument, value, 'is not a whole number');
  if (value < lo || value > hi) {
    const small = lo === SMALL_INTEGER_MIN && hi === SMALL_INTEGER_MAX ? ", a 32-bit VM's SmallIntegers" : '';
    throw new ArgumentError(call, argument, value, `is out of range (${lo} to ${hi}${small})`);
  }
  return value;
}

// An options object: undefined or null means none; an option whose value
// is undefined or null is left out (and takes its default); a name that is
// not an option is refused with the nearest one that is.
function options(call, value, known, argument = 'options') {
  if (value === undefined || value === null) return {};
  if (typeof value !== 'object' || Array.isArray(value) || ArrayBuffer.isView(value))
    throw new ArgumentError(call, argument, value, `is not an options object ({${known.join(', ')}})`);
  const given = {};
  for (const name of Object.keys(value)) {
    if (!known.includes(name))
      throw new ArgumentError(call, name, value[name], 'is not an option',
        `${name}: no such option; ${nearest(name, known)}`);
    if (value[name] !== undefined && value[name] !== null) given[name] = value[name];
  }
  return given;
}

function nearest(name, known) {
  const distance = (a, b) => {
    let row = Array.from({length: b.length + 1}, (_, j) => j);
    for (let i = 1; i <= a.length; ++i) {
      const next = [i];
      for (let j = 1; j <= b.length; ++j)
        next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
      row = next;
    }
    return row[b.length];
  };
  const scored = known.map((k) => [distance(name.toLowerCase(), k.toLowerCase()), k]).sort((x, y) => x[0] - y[0]);
  const [d, best] = scored[0];
  return d <= Math.max(2, Math.floor(best.length / 3)) ? `did you mean ${best}?` : `the options are ${known.join(', ')}`;
}

// Refuses calls with more arguments than the form takes: a value passed
// where none is read is a mistake the caller should hear of.
function most(call, args, count, form) {
  if (args.length > count)
    throw new ArgumentError(call, 'arguments', args.length, `are more than ${form} takes`,
      `${args.length} arguments, more than ${form} takes (${count})`);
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

// The effects' defaults for a picture of width x height, as qtp-render
// scales them.
export function defaults(width, height, ...rest) {
  most('defaults', [width, height, ...rest], 2, 'defaults(width, height)');
  whole('defaults', 'width', width, 1);
  whole('defaults', 'height', height, 1);
  return scaledDefaults(width, height);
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
    if (Object.hasOwn(BACKGROUNDS, value)) return BACKGROUNDS[value];
    if (/^#[0-9a-fA-F]{6}$/.test(value)) return parseInt(value.slice(1), 16);
  }
  throw new ArgumentError(call, 'background', value,
    'is not a colour (white, black, grey, red, green, blue, #rrggbb, 0xrrggbb) or none');
}

// An image: anything with RGBA bytes (a Uint8ClampedArray as ImageData
// has, or a Uint8Array or node Buffer as image decoders give) and its size.
function checkImage(call, argument, image) {
  const data = image !== null && typeof image === 'object' ? image.data : undefined;
  if (!(data instanceof Uint8ClampedArray || data instanceof Uint8Array))
    throw new ArgumentError(call, argument, image,
      'is not an ImageData or {data, width, height} with data a Uint8ClampedArray, Uint8Array or Buffer');
  whole(call, `${argument}.width`, image.width, 1);
  whole(call, `${argument}.height`, image.height, 1);
  if (data.length !== 4 * image.width * image.height)
    throw new ArgumentError(call, `${argument}.data`, data,
      `does not hold width x height = ${image.width}x${image.height} RGBA pixels` +
      (detached(data) ? ' (its buffer was transferred away)' : ''));
}

// The bytes as little-endian words: a view where they start at a word
// boundary, else a copy (a node Buffer from the shared pool may start
// anywhere).
function wordsView(bytes) {
  return bytes.byteOffset % 4 === 0 ? new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4)
    : new Uint32Array(new Uint8Array(bytes).buffer);
}

// Read as a little-endian word, RGBA is alpha, blue, green, red from the
// top and a pixel word alpha, red, green, blue: one swaps red and blue to
// get the other, both ways.
const swapRedBlue = (w) => (w & 0xff00ff00) | ((w >>> 16) & 0xff) | ((w & 0xff) << 16);

// RGBA bytes (an ImageData or {data, width, height}) to pixel words: alpha
// in bits 24-31, then red, green, blue. A pixel with alpha below 255 is
// composited over the background as qtp-render does it, each channel
// (fg x a + bg x (255 - a) + 127) / 255 rounded down, unless the
// background is 'none', which keeps its bytes as they are.
export function toWords(image, given, ...rest) {
  most('toWords', [image, given, ...rest], 2, 'toWords(image, options)');
  checkImage('toWords', 'image', image);
  return wordsOf('toWords', image, options('toWords', given, ['background']).background ?? 'white');
}
function wordsOf(call, image, bg) {
  const colour = background(call, bg);
  const rgba = wordsView(image.data), words = new Uint32Array(rgba.length);
  if (colour < 0) swapAll(rgba, words, 0);
  else composite(rgba, words, colour);
  return words;
}
// Each loop a function of its own, so that V8 compiles it for these array
// types alone.
function swapAll(from, to, set) {
  const n = from.length;
  for (let i = 0; i < n; ++i) to[i] = swapRedBlue(from[i]) | set;
}
// Red and blue side by side in one word, 16 bits each, so that one
// multiplication mixes both; a channel's sum stays below 65536, and
// (x + 1 + (x >> 8)) >> 8 is x / 255 rounded down for every such x.
function composite(rgba, words, colour) {
  const bgRedBlue = colour & 0xff00ff, bgGreen = (colour >>> 8) & 0xff, n = rgba.length;
  for (let i = 0; i < n; ++i) {
    const w = rgba[i], a = w >>> 24;
    if (a === 255) {
      words[i] = swapRedBlue(w);
      continue;
    }
    const redBlue = ((w & 0xff) << 16) | ((w >>> 16) & 0xff);
    const x = (Math.imul(redBlue, a) + Math.imul(bgRedBlue, 255 - a) + 0x7f007f) >>> 0;
    const rb = ((x + ((x >>> 8) & 0xff00ff) + 0x10001) >>> 8) & 0xff00ff;
    const y = ((w >>> 8) & 0xff) * a + bgGreen * (255 - a) + 127;
    words[i] = 0xff000000 | rb | (((y + 1 + (y >>> 8)) >>> 8) << 8);
  }
}

// Pixel words to an ImageData (where the runtime has one, else {data,
// width, height}): alpha 'opaque' shows every pixel at 255, 'keep' gives
// the words' alpha bytes. `into`, when given, receives the bytes.
export function toImageData(words, width, height, given, ...rest) {
  const call = 'toImageData';
  most(call, [words, width, height, given, ...rest], 4, 'toImageData(words, width, height, options)');
  if (!(words instanceof Uint32Array)) throw new ArgumentError(call, 'words', words, 'is not a Uint32Array');
  whole(call, 'width', width, 1);
  whole(call, 'height', height, 1);
  if (words.length !== width * height)
    throw new ArgumentError(call, 'words', words, `does not hold width x height = ${width}x${height} pixels` +
      (detached(words) ? ' (its buffer was transferred away)' : ''));
  const {alpha = 'opaque', into} = options(call, given, ['alpha', 'into']);
  if (alpha !== 'opaque' && alpha !== 'keep') throw new ArgumentError(call, 'alpha', alpha, 'is not opaque or keep');
  if (into !== undefined) {
    checkImage(call, 'into', into);
    if (into.width !== width || into.height !== height)
      throw new ArgumentError(call, 'into', into, `is not ${width}x${height}`);
  }
  return imageOf(words, width, height, alpha === 'keep', into);
}
function imageOf(words, width, height, keepAlpha, into = makeImage(width, height)) {
  const bytes = into.data, aligned = bytes.byteOffset % 4 === 0;
  const out = aligned ? new Uint32Array(bytes.buffer, bytes.byteOffset, words.length) : new Uint32Array(words.length);
  swapAll(words, out, keepAlpha ? 0 : 0xff000000);
  if (!aligned) bytes.set(new Uint8Array(out.buffer));
  return into;
}

function makeImage(width, height) {
  const data = new Uint8ClampedArray(4 * width * height);
  return typeof ImageData === 'function' ? new ImageData(data, width, height) : {data, width, height};
}

// --- loading -----------------------------------------------------------------

const isNode = typeof process === 'object' && !!process.versions?.node;
const VARIANTS = ['simd', 'scalar'];

// Whether this runtime has wasm SIMD: a module of one function answering
// a v128 (i32.const 0, i8x16.splat) validates only where it does. A
// browser asks this before fetching, so that it fetches one module.
const SIMD_PROBE = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7b, 3, 2, 1, 0,
  10, 8, 1, 6, 0, 0x41, 0, 0xfd, 0x0f, 0x0b]);
const hasSimd = () => WebAssembly.validate(SIMD_PROBE);

const isSource = (s) => s instanceof WebAssembly.Module || s instanceof ArrayBuffer || ArrayBuffer.isView(s) ||
  s instanceof URL || typeof s === 'string';

// A module's bytes (or compiled module) from what the caller gave: bytes,
// a WebAssembly.Module, or a URL (a file: URL read from disk under node).
async function moduleSource(name, source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer) return new Uint8Array(source);
  if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  let url;
  try {
    url = new URL(source, import.meta.url);
  } catch {
    throw new ArgumentError('load', `sources.${name}`, source, 'is not a URL');
  }
  if (url.protocol === 'file:' && isNode) {
    const {readModuleFile} = await import('#module-file');
    return readModuleFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`host: ${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// Loads the effects. load('scalar') is load({variant: 'scalar'}).
// options.sources maps 'simd' and 'scalar' to each module's bytes,
// WebAssembly.Module or URL (default: the .wasm files beside this script,
// read from disk under node and fetched in a browser); options.variant picks
// one, else SIMD where the runtime validates it and the scalar module
// elsewhere. Only the module used is read.
export async function load(given, ...rest) {
  most('load', [given, ...rest], 1, 'load(options)');
  const {variant, sources: named} = typeof given === 'string' ? {variant: given} : options('load', given, ['variant', 'sources']);
  const sources = named ?? {
    simd: new URL('./QuelvarinTestPlugin-simd.wasm', import.meta.url),
    scalar: new URL('./QuelvarinTestPlugin-scalar.wasm', import.meta.url),
  };
  if (typeof sources !== 'object' || Array.isArray(sources))
    throw new ArgumentError('load', 'sources', sources, 'is not an object mapping simd and scalar to modules');
  for (const [name, source] of Object.entries(sources)) {
    if (source !== undefined && source !== null && !isSource(source))
      throw new ArgumentError('load', `sources.${name}`, source,
        'is not module bytes, a WebAssembly.Module, a URL or a string');
  }
  if (variant !== undefined && !VARIANTS.includes(variant) && !(typeof variant === 'string' && Object.hasOwn(sources, variant)))
    throw new ArgumentError('load', 'variant', variant, 'is not simd or scalar');
  const order = variant !== undefined ? [variant] : VARIANTS.filter((b) => sources[b] && (b !== 'simd' || hasSimd()));
  for (const name of order) {
    if (!sources[name]) break;
    const bytes = await moduleSource(name, sources[name]);
    // SIMD chosen by the probe still has to validate as a whole.
    if (variant === undefined && name === 'simd' && !(bytes instanceof WebAssembly.Module) && !WebAssembly.validate(bytes))
      continue;
    let vm;
    try {
      vm = await instantiate(bytes);
    } catch (e) {
      if (!(e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError) &&
        !/^host: the module (exports no|imports)/.test(e.message)) throw e;
      throw new ArgumentError('load', `sources.${name}`, sources[name], `is not a variant of the module (${e.message})`);
    }
    return new Effects(vm, name);
  }
  throw new ArgumentError('load', 'sources', sources, `has no ${variant ?? 'simd or scalar'} module this runtime can run`);
}

// --- the effects ---------------------------------------------------------------

// When the module's memory is at least this much larger than what is live,
// the next call moves to a fresh instance that holds only what is live.
const SPARE_BYTES = 64 * 2 ** 20;
const WORDS_FORM_MIN = 3;  // arguments from which a call is the words form

// The effects of one module instance. Each effect takes an ImageData (or
// {data, width, height}) and an options object and answers a new ImageData;
// or, in the words form, Uint32Arrays of pixel words and the width, the
// destination changed in place. The instance keeps one source and
// destination pair, of the last size used, and the height buffers of each
// live ripple animation; dispose() gives everything back.
export class Effects {
  constructor(vm, variant) {
    if (vm.bind() !== 1) throw new Error('host: setInterpreter refused the proxy');
    this.vm = vm;
    this.variant = variant;  // 'simd' or 'scalar' (or whatever the caller named it)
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

  // Refuses a width x height whose `objects` pixel arrays would not fit in
  // wasm32's memory beside what is live (less `freeing` bytes of it given
  // back first), naming the largest height that fits at this width.
  checkRoom(call, width, height, objects, what, freeing = 0) {
    const pixels = width * height, size = `${width}x${height}`;
    const refuse = (why, most) => {
      const tallest = Math.floor(most / width);
      const largest = tallest > 0 ? `the largest that fits is ${width}x${tallest} (${most} pixels)`
        : `no height fits at width ${width} (${most} pixels at most)`;
      throw new ArgumentError(call, 'width x height', size, why, `${size} is too large ${why}; ${largest}`);
    };
    const room = this.vm.room() + freeing, each = Math.floor(room / objects / 16) * 16;
    const fit = Math.max(0, Math.floor((each - storageBytes('words', 0)) / 4));
    if (pixels > SMALL_INTEGER_MAX)
      refuse(`for the module: ${pixels} pixels, and a pixel array holds at most ${SMALL_INTEGER_MAX}`,
        Math.min(fit, SMALL_INTEGER_MAX));
    const need = objects * storageBytes('words', pixels);
    if (need > room) {
      refuse(`for wasm32's memory: ${what} need ${need} bytes, and ${room} of its ${this.vm.memoryLimit} are free`,
        Math.min(fit, SMALL_INTEGER_MAX));
    }
  }

  // `objects` word objects of width x height pixels; if memory cannot grow
  // to hold them all, none is kept and the call is refused.
  allocate(call, width, height, objects, what) {
    const vm = this.vm, made = [];
    try {
      while (made.length < objects) made.push(vm.words(width * height));
    } catch (e) {
      for (const oop of made.reverse()) vm.release(oop);
      if (!(e instanceof MemoryFull)) throw e;
      const size = `${width}x${height}`;
      throw new ArgumentError(call, 'width x height', size, e.reason,
        `${size} is too large for the memory this runtime gives: ${what} need ${e.bytes} bytes more ${e.reason}`);
    }
    return made;
  }

  // The source and destination pair for src's pixels, holding src and dst.
  pictures(call, src, dst, width) {
    const vm = this.vm, count = src.length, height = count / width;
    if (!this.pair || this.pair.count !== count) {
      const freeing = this.pair ? 2 * storageBytes('words', this.pair.count) : 0;
      this.checkRoom(call, width, height, 2, 'the source and destination', freeing);
      if (this.pair) {
        vm.release(this.pair.dst);
        vm.release(this.pair.src);
        this.pair = null;
      }
      this.compactIfSpare(2 * storageBytes('words', count));
      const [s, d] = this.allocate(call, width, height, 2, 'the source and destination');
      this.pair = {count, src: s, dst: d};
    } else {
      this.compactIfSpare(0);
    }
    vm.setWords(this.pair.src, src);
    vm.setWords(this.pair.dst, dst);
    return [this.pair.src, this.pair.dst];
  }
  // Moves to a fresh instance holding only what is live when that gives
  // back SPARE_BYTES or more, or when `need` more bytes fit only so (the
  // heap's top above freed storage). A runtime that cannot grow the fresh
  // instance's memory leaves the old one as it was.
  compactIfSpare(need) {
    const vm = this.vm;
    if (vm.memoryBytes - vm.liveBytes - need < SPARE_BYTES && vm.top + need <= vm.memoryLimit) return;
    let bound;
    try {
      bound = vm.compact();
    } catch (e) {
      if (e instanceof MemoryFull) return;
      throw e;
    }
    if (bound !== 1) throw new Error('host: setInterpreter refused the proxy on the compacted instance');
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
      throw new ArgumentError(call, 'src', src, `is not width x height pixels for width ${width}` +
        (detached(src) ? ' (its buffer was transferred away)' : ''));
    return src.length / width;
  }

  // The sum of two SmallIntegers, as the module gives it: within 32 bits,
  // so a sum beyond the SmallIntegers comes back wrapped.
  add(a, b, ...rest) {
    this.live('add');
    most('add', [a, b, ...rest], 2, 'add(a, b)');
    whole('add', 'a', a);
    whole('add', 'b', b);
    return Vm.integerValue(this.run('primitiveAdd', [Vm.integer(a), Vm.integer(b)], 'the module refused its arguments'));
  }

  // Square dots of 2 * (dotSize / 2) + 1 pixels. squares(image, {dotSize,
  // calls, canvas, background}) or squares(src, dst, width, dotSize).
  squares(...args) {
    return this.dots('squares', args, ['dotSize'], 'primitivePointillize');
  }

  // Round dots of `radius`, placed by `spacing`. rounds(image, {radius,
  // spacing, calls, canvas, background}) or rounds(src, dst, width, radius,
  // spacing).
  rounds(...args) {
    return this.dots('rounds', args, ['radius', 'spacing'], 'primitivePointillize2Params');
  }

  dots(call, args, params, primitive) {
    this.live(call);
    if (args[0] instanceof Uint32Array || args.length >= WORDS_FORM_MIN) {
      most(call, args, 3 + params.length, `${call}(src, dst, width, ${params.join(', ')})`);
      const [src, dst, width, ...values] = args;
      const height = this.checkWords(call, src, dst, width);
      const named = params.map((n, i) => [n, values[i]]);
      this.dotCall(call, primitive, src, dst, width, height, named, 1);
      return dst;
    }
    const [image, given] = args;
    checkImage(call, 'image', image);
    const o = options(call, given, [...params, 'calls', 'canvas', 'background']);
    const {width, height} = image;
    const d = scaledDefaults(width, height);
    const named = params.map((n) => [n, o[n] ?? d[n]]);
    for (const [n, v] of named) whole(call, n, v);
    const calls = whole(call, 'calls', o.calls ?? 1, 1, 100000);
    const bg = o.background ?? 'white';
    background(call, bg);
    const canvas = o.canvas ?? 'white';
    if (typeof canvas === 'object') {
      checkImage(call, 'canvas', canvas);
      if (canvas.width !== width || canvas.height !== height)
        throw new ArgumentError(call, 'canvas', canvas, `is not ${width}x${height} as the image is`);
    } else if (!['white', 'black', 'picture'].includes(canvas)) {
      throw new ArgumentError(call, 'canvas', canvas, 'is not white, black, picture or an ImageData');
    }
    checkPlacement(call, named.at(-1)[0], named.at(-1)[1], width, height);
    if (!this.pair || this.pair.count !== width * height)
      this.checkRoom(call, width, height, 2, 'the source and destination',
        this.pair ? 2 * storageBytes('words', this.pair.count) : 0);
    const src = wordsOf(call, image, bg);
    let dst;
    if (canvas === 'picture') dst = src.slice();
    else if (canvas === 'white' || canvas === 'black') dst = new Uint32Array(src.length).fill(canvas === 'white' ? 0x00ffffff : 0);
    else dst = wordsOf(call, canvas, 'none');
    this.dotCall(call, primitive, src, dst, width, height, named, calls);
    return imageOf(dst, width, height, bg === 'none');
  }

  dotCall(call, primitive, src, dst, width, height, named, calls) {
    for (const [n, v] of named) whole(call, n, v);
    const [placedBy, by] = named.at(-1);
    checkPlacement(call, placedBy, by, width, height);
    const [s, d] = this.pictures(call, src, dst, width);
    const args = [s, d, Vm.integer(width), ...named.map(([, v]) => Vm.integer(v))];
    for (let k = 0; k < calls; ++k) this.run(primitive, args, 'the module refused its arguments');
    dst.set(this.vm.wordView(d));
  }

  // A ripple animation of width x height: it keeps the two height buffers
  // in the module's memory between frames, and its frames need a source and
  // destination pair of its size, so all four must fit.
  ripples(width, height, ...rest) {
    this.live('ripples');
    most('ripples', [width, height, ...rest], 2, 'ripples(width, height)');
    whole('ripples', 'width', width, 1);
    whole('ripples', 'height', height, 1);
    const count = width * height;
    if (!this.pair || this.pair.count !== count) {
      this.checkRoom('ripples', width, height, 4, 'its two height buffers and a frame\'s source and destination',
        this.pair ? 2 * storageBytes('words', this.pair.count) : 0);
    }
    this.checkRoom('ripples', width, height, 2, 'its two height buffers');
    this.compactIfSpare(2 * storageBytes('words', count));
    const [previous, current] = this.allocate('ripples', width, height, 2, 'its two height buffers');
    return new Ripples(this, width, height, previous, current);
  }
}

export class Ripples {
  constructor(effects, width, height, previous, current) {
    this.effects = effects;
    this.width = width;
    this.height = height;
    this.previous = previous;
    this.current = current;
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
    if (args[0] instanceof Uint32Array || args.length >= WORDS_FORM_MIN) {
      most('frame', args, 3, 'frame(src, dst, maxDrops)');
      const [src, dst, maxDrops] = args;
      e.checkWords('frame', src, dst, width);
      if (src.length !== width * height)
        throw new ArgumentError('frame', 'src', src, `does not hold the animation's ${width}x${height} pixels`);
      this.step(src, dst, maxDrops);
      return dst;
    }
    const [image, given] = args;
    checkImage('frame', 'image', image);
    if (image.width !== width || image.height !== height)
      throw new ArgumentError('frame', 'image', image, `is not the animation's ${width}x${height}`);
    const o = options('frame', given, ['maxDrops', 'background']);
    const bg = o.background ?? 'white';
    const maxDrops = o.maxDrops ?? scaledDefaults(width, height).maxDrops;
    this.checkDrops(maxDrops);
    const src = wordsOf('frame', image, bg), dst = new Uint32Array(src.length);
    this.step(src, dst, maxDrops);
    return imageOf(dst, width, height, bg === 'none');
  }
  checkDrops(maxDrops) {
    whole('frame', 'maxDrops', maxDrops);
    if (maxDrops === 0) throw new ArgumentError('frame', 'maxDrops', maxDrops, 'is 0 (the splash count is a remainder by it)');
  }
  step(src, dst, maxDrops) {
    this.checkDrops(maxDrops);
    const e = this.effects;
    const [s, d] = e.pictures('frame', src, dst, this.width);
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
  splash(x, y, strength = 7, ...rest) {
    const vm = this.live('splash'), {width, height} = this;
    most('splash', [x, y, strength, ...rest], 3, 'splash(x, y, strength)');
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
    for (const oop of [this.previous, this.current]) vm.floatView(oop).fill(0);
    this.frames = 0;
  }
  // Gives the heights back; memory the animation made the module grow
  // comes back as well once it is spare.
  dispose() {
    const e = this.effects, vm = e.vm;
    if (vm && this.previous) {
      vm.release(this.current);
      vm.release(this.previous);
      e.compactIfSpare(0);
    }
    this.previous = this.current = null;
  }
}
