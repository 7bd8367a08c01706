// The effects for JavaScript programs: load() finds and starts a wasm variant
// of the module, and Effects runs its primitives on ImageData (or pixel
// words) through the host of host.js (the VM's stand-in). Every argument is
// checked here first, so that a wrong one is refused with the call, the
// argument, the rule and the value rather than passed to the module, and
// every size is checked against wasm32's memory before anything is
// allocated.
import {chooseVariant, instantiate, MemoryFull, SMALL_INTEGER_MAX, SMALL_INTEGER_MIN, storageBytes, Vm} from './host.js';
import {scaledDefaults} from './defaults.js';
import {ArgumentError, checkPlacement, detached, most, options, PrimitiveFailed, whole} from './arguments.js';
import {background, checkImage, imageOf, toImageData, toWords, wordsOf} from './image-form.js';

export {ArgumentError, chooseVariant, instantiate, PrimitiveFailed, toImageData, toWords, Vm};

// The effects' defaults for a picture of width x height, as qtp-render
// scales them.
export function defaults(width, height, ...rest) {
  most('defaults', [width, height, ...rest], 2, 'defaults(width, height)');
  whole('defaults', 'width', width, 1);
  whole('defaults', 'height', height, 1);
  return scaledDefaults(width, height);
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

// The two modules beside this script. Bundlers follow new URL('...',
// import.meta.url) and emit the files it names. A bundle without
// import.meta (esbuild's default output, a classic script) has no URL for
// this script: there the modules are looked for beside the page.
function besideThisScript() {
  try {
    return {
      simd: new URL('./QuelvarinTestPlugin-simd.wasm', import.meta.url),
      scalar: new URL('./QuelvarinTestPlugin-scalar.wasm', import.meta.url),
    };
  } catch {
    const page = globalThis.location?.href;
    return {
      simd: new URL('QuelvarinTestPlugin-simd.wasm', page),
      scalar: new URL('QuelvarinTestPlugin-scalar.wasm', page),
    };
  }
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
  const sources = named ?? besideThisScript();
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
