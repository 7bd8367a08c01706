// The host in JavaScript: it plays the Smalltalk VM for a wasm variant of
// QuelvarinTestPlugin as host/ does for the native library; effects.js offers
// the effects to JavaScript programs on top of it.
//
// The module's side of the bargain (the wasm32 binary interface):
//   - it exports memory, __indirect_function_table (growable), __heap_base
//     and setInterpreter (i32) -> i32 with the four primitives () -> i32;
//     it imports nothing and grows neither memory nor table during a call;
//   - the host puts one function per served slot into the table and writes
//     the proxy (84 i32 entries, slot k at byte 4k, each an index into the
//     table) at or above __heap_base; every slot argument and result is an
//     i32, firstIndexableField's an address in linear memory;
//   - each served slot answers an i32 (pop, popthenPush and success too),
//     since a call through the table checks the exact signature; the other
//     slots hold functions that report the call and trap.
// Objects live in linear memory above the proxy, each between guard words
// that are checked after every call. Pixel words are little-endian 32-bit
// words: alpha in bits 24-31, then red, green, blue.
import {slotModuleBytes} from './slot-module.js';

// index, name, argument count, whether a primitive may call it once its
// success flag is clear (the checks after a failed one go on; taking an
// element address or touching the stack does not).
export const SLOTS = [
  [0, 'minorVersion', 0, true],
  [1, 'majorVersion', 0, true],
  [2, 'pop', 1, false],
  [3, 'popthenPush', 2, false],
  [9, 'stackIntegerValue', 1, true],
  [11, 'stackValue', 1, true],
  [22, 'firstIndexableField', 1, false],
  [32, 'stSizeOf', 1, true],
  [44, 'isWords', 1, true],
  [45, 'isWordsOrBytes', 1, true],
  [76, 'failed', 0, true],
  [83, 'success', 1, true],
];
export const PROXY_SLOTS = 84;
export const GUARD_WORDS = 4;
export const GUARD = 0xc0defa11;
export const PAD_BYTE = 0xa5;
// wasm32's linear memory at most: 65536 pages of 64 KiB.
export const MEMORY_LIMIT = 65536 * 65536;
const PAGE_BYTES = 65536;
// A 32-bit VM's SmallIntegers: the integers a tagged oop holds.
export const SMALL_INTEGER_MIN = -0x40000000;
export const SMALL_INTEGER_MAX = 0x3fffffff;

const slotByIndex = new Map(SLOTS.map(([index, name, argc, whileFailed]) => [index, {index, name, argc, whileFailed}]));
const hex = (v) => '0x' + (v >>> 0).toString(16);
let slotModule = null;

// Sizes are plain numbers throughout, never 32-bit operations: an object
// may take nearly all of wasm32's 4 GiB, past what an int32 holds.
const roundUp16 = (bytes) => Math.ceil(bytes / 16) * 16;

// The linear memory an object of `count` elements of `kind` takes: its
// elements and guard words, at a 16-byte boundary as reserve() hands it out.
export function storageBytes(kind, count) {
  const dataBytes = kind === 'bytes' ? count : count * 4;
  return roundUp16((GUARD_WORDS * 2 + Math.ceil(dataBytes / 4)) * 4);
}

// Linear memory that cannot hold what was asked: past wasm32's limit, or
// refused by the runtime below it (a phone's browser may stop far sooner).
// Nothing was allocated; .bytes is the size asked for.
export class MemoryFull extends RangeError {
  constructor(bytes, reason) {
    super(`host: ${bytes} bytes more ${reason}`);
    this.name = 'MemoryFull';
    this.bytes = bytes;
    this.reason = reason;
  }
}

// A host-made object: its elements between guard words; a byte object is
// padded to whole words with PAD_BYTE, checked like the guards.
class HostObject {
  constructor(kind, count, base) {
    this.kind = kind;  // 'words', 'bytes' or 'pointers'
    this.count = count;
    this.base = base;  // the first guard word
    this.dataBytes = kind === 'bytes' ? count : count * 4;
    this.dataWords = Math.ceil(this.dataBytes / 4);
    this.data = base + GUARD_WORDS * 4;
    this.storageBytes = storageBytes(kind, count);
  }
}

export class Vm {
  // instance: a WebAssembly.Instance of the module; module, when given, the
  // WebAssembly.Module it came from (compact() needs it).
  constructor(instance, module = null) {
    this.module = module;
    // The versions slots 0 and 1 answer.
    this.majorVersionAnswer = 1;
    this.minorVersionAnswer = 1;
    this.stack = [];  // last is the top
    this.objects = new Map();  // oop -> HostObject
    this.nextOop = 0x1000;  // even, so never a tagged integer; as host/ numbers them
    this.failed = false;
    this.ops = [];
    this.violations = [];
    this.broken = null;  // why the instance can no longer be called
    this.attach(instance);
  }

  // Takes the instance's exports, and puts the proxy first above its heap base.
  attach(instance) {
    const e = instance.exports;
    // The primitives are the module's exports named primitive...: the build
    // exports exactly those of the module's list, so the host keeps none.
    this.primitives = Object.keys(e).filter((f) => f.startsWith('primitive') && typeof e[f] === 'function');
    if (typeof e.setInterpreter !== 'function') throw new Error('host: the module exports no setInterpreter');
    if (!this.primitives.length) throw new Error('host: the module exports no primitive');
    if (!(e.memory instanceof WebAssembly.Memory)) throw new Error('host: the module exports no memory');
    if (!(e.__indirect_function_table instanceof WebAssembly.Table))
      throw new Error('host: the module exports no __indirect_function_table');
    if (!(e.__heap_base instanceof WebAssembly.Global)) throw new Error('host: the module exports no __heap_base');
    this.exports = e;
    this.memory = e.memory;
    this.viewBuffer = null;
    this.free = [];  // storage given back: [base, bytes]
    this.heapBase = e.__heap_base.value;
    this.top = roundUp16(this.heapBase);
    // Memory at and above this has never been handed out, so it is still
    // the zeros that memory.grow gives.
    this.untouched = this.top;
    this.proxy = this.reserve(PROXY_SLOTS * 4);

    if (!slotModule) slotModule = new WebAssembly.Module(slotModuleBytes(SLOTS, PROXY_SLOTS));
    const host = {unlisted: (k) => this.doUnlisted(k)};
    for (const [, slot] of SLOTS) host[slot] = this['do' + slot[0].toUpperCase() + slot.slice(1)].bind(this);
    const slots = new WebAssembly.Instance(slotModule, {host}).exports;
    const table = e.__indirect_function_table;
    const first = table.grow(PROXY_SLOTS);
    const words = this.u32;
    for (let k = 0; k < PROXY_SLOTS; ++k) {
      table.set(first + k, slots['s' + k]);
      words[(this.proxy >>> 2) + k] = first + k;
    }
  }

  // Moves everything to a new instance of the same module whose memory
  // holds only what is live: the module's own data (its random state
  // included) and every object, oops unchanged. Linear memory never
  // shrinks, so this is how memory a large picture needed comes back.
  compact() {
    if (!this.module) throw new Error('host: compact() needs the Vm made with its WebAssembly.Module');
    if (this.broken) throw new Error(`host: the module trapped earlier (${this.broken}); load it again`);
    const old = this.u8, objects = this.objects;
    // Where the instance stands, kept so that a fresh memory the runtime
    // will not grow leaves everything as it was.
    const before = {exports: this.exports, memory: this.memory, viewBuffer: this.viewBuffer, views: this.views,
      free: this.free, heapBase: this.heapBase, top: this.top, untouched: this.untouched, proxy: this.proxy, objects};
    try {
      this.attach(new WebAssembly.Instance(this.module, {}));
      this.u8.set(old.subarray(0, this.heapBase));
      this.objects = new Map();
      for (const [oop, o] of objects) {
        const base = this.reserve(o.storageBytes);
        this.u8.set(old.subarray(o.base, o.base + o.storageBytes), base);
        this.objects.set(oop, new HostObject(o.kind, o.count, base));
      }
    } catch (e) {
      Object.assign(this, before);
      throw e;
    }
    return this.bind();
  }

  // Bytes of linear memory the module has now.
  get memoryBytes() { return this.memory.buffer.byteLength; }
  // Bytes the module's data, the proxy and the live objects need: where
  // the top of the heap is after compact().
  get liveBytes() {
    let n = roundUp16(this.heapBase) + roundUp16(PROXY_SLOTS * 4);
    for (const o of this.objects.values()) n += o.storageBytes;
    return n;
  }
  // The most memory can hold: wasm32's limit.
  get memoryLimit() { return MEMORY_LIMIT; }
  // Bytes more objects can take beside what is live (compact() brings the
  // heap's top down to liveBytes when freed storage lies below it).
  room() { return MEMORY_LIMIT - this.liveBytes; }

  // Views of linear memory, made again whenever it has grown.
  get u8() { return this.view(Uint8Array); }
  get u32() { return this.view(Uint32Array); }
  get f32() { return this.view(Float32Array); }
  view(Type) {
    if (this.viewBuffer !== this.memory.buffer) {
      this.viewBuffer = this.memory.buffer;
      this.views = new Map();
    }
    let v = this.views.get(Type);
    if (!v) this.views.set(Type, v = new Type(this.viewBuffer));
    return v;
  }

  // `bytes` of linear memory at a 16-byte boundary, growing memory as
  // needed; MemoryFull, with nothing changed, when memory cannot grow so far.
  reserve(bytes) {
    bytes = roundUp16(bytes);
    const reuse = this.free.findIndex(([, size]) => size === bytes);
    if (reuse >= 0) return this.free.splice(reuse, 1)[0][0];
    const at = this.top;
    const end = at + bytes;
    const have = this.memory.buffer.byteLength;
    if (end > MEMORY_LIMIT) throw new MemoryFull(bytes, `than wasm32's ${MEMORY_LIMIT} bytes of memory hold`);
    if (end > have) {
      try {
        this.memory.grow(Math.ceil((end - have) / PAGE_BYTES));
      } catch (e) {
        throw new MemoryFull(bytes, `than the runtime lets memory grow to (it refused ${end} bytes: ${e.message})`);
      }
    }
    this.top = end;
    return at;
  }

  // --- object memory ---------------------------------------------------------
  // Tagged: value * 2 + 1. The VM never wraps: a number that is not a
  // SmallInteger has no tagged form (vm.integer() makes it an object).
  static integer(value) {
    if (!Vm.isSmallInteger(value)) throw new RangeError(`host: ${value} is not a SmallInteger`);
    return (value << 1) | 1;
  }
  static isSmallInteger(value) {
    return Number.isInteger(value) && value >= SMALL_INTEGER_MIN && value <= SMALL_INTEGER_MAX;
  }
  static isInteger(oop) { return (oop & 1) !== 0; }
  static integerValue(oop) { return oop >> 1; }

  // An integer as a VM holds it: a SmallInteger tagged; any other whole
  // number a large integer, a byte object of its magnitude, least
  // significant byte first, which no primitive takes for an integer.
  integer(value) {
    if (Vm.isSmallInteger(value)) return Vm.integer(value);
    if (!Number.isInteger(value)) throw new TypeError(`host: ${value} is not a whole number`);
    const magnitude = [];
    for (let m = BigInt(Math.abs(value)); m > 0n; m >>= 8n) magnitude.push(Number(m & 255n));
    return this.bytes(magnitude);
  }

  allocate(kind, count, fill = 0) {
    if (!Number.isInteger(count) || count < 0 || count > 0x3fffffff) throw new RangeError(`host: ${count} elements`);
    const base = this.reserve(storageBytes(kind, count));
    const obj = new HostObject(kind, count, base);
    const w = this.u32, b = this.u8, end = obj.data + obj.dataBytes;
    w.fill(GUARD, base / 4, obj.data / 4);
    w.fill(GUARD, obj.data / 4 + obj.dataWords, obj.data / 4 + obj.dataWords + GUARD_WORDS);
    b.fill(PAD_BYTE, end, obj.data + obj.dataWords * 4);
    // Zeros need writing only where memory was used before: a picture's
    // pages are then touched once, by its pixels, not first by a fill.
    if (fill !== 0) b.fill(fill, obj.data, end);
    else if (obj.data < this.untouched) b.fill(0, obj.data, Math.min(end, this.untouched));
    this.untouched = Math.max(this.untouched, base + obj.storageBytes);
    const oop = this.nextOop;
    this.nextOop += 8;
    this.objects.set(oop, obj);
    return oop;
  }
  // A word object: a count of zeros, or a copy of an array of 32-bit words
  // (a Uint32Array, or an Array of numbers).
  words(countOrElements) {
    if (typeof countOrElements === 'number') return this.allocate('words', countOrElements);
    const oop = this.allocate('words', countOrElements.length);
    this.setWords(oop, countOrElements);
    return oop;
  }
  floats(elements) {  // a word object of 32-bit floats
    const oop = this.allocate('words', elements.length);
    this.f32.set(elements, this.object(oop).data >>> 2);
    return oop;
  }
  bytes(countOrElements, fill = 0) {
    if (typeof countOrElements === 'number') return this.allocate('bytes', countOrElements, fill);
    const oop = this.allocate('bytes', countOrElements.length);
    this.u8.set(countOrElements, this.object(oop).data);
    return oop;
  }
  pointers(count) {  // indexable, but neither words nor bytes
    const oop = this.allocate('pointers', count);
    const o = this.object(oop);
    this.u32.fill(Vm.integer(0), o.data >>> 2, (o.data >>> 2) + count);
    return oop;
  }
  // Gives an object's storage back; its oop is never used again. Storage at
  // the top of the heap lowers the top, so that no freed piece of it stays
  // reserved for one size for ever.
  release(oop) {
    const o = this.object(oop);
    this.objects.delete(oop);
    this.free.push([o.base, o.storageBytes]);
    for (let i; (i = this.free.findIndex(([base, size]) => base + size === this.top)) >= 0;)
      this.top = this.free.splice(i, 1)[0][0];
  }
  object(oop) {
    const o = Vm.isInteger(oop) ? undefined : this.objects.get(oop);
    if (!o) throw new Error(`host: no object ${hex(oop)}`);
    return o;
  }
  kind(oop) { return this.object(oop).kind; }
  sizeOf(oop) { return this.object(oop).count; }
  address(oop) { return this.object(oop).data; }
  bytesOf(oop) {  // a copy of the elements' bytes
    const o = this.object(oop);
    return this.u8.slice(o.data, o.data + o.dataBytes);
  }
  wordsOf(oop) {  // a copy, 4 bytes an element
    const o = this.object(oop);
    return this.u32.slice(o.data >>> 2, (o.data >>> 2) + (o.dataBytes >>> 2));
  }
  floatsOf(oop) {
    const o = this.object(oop);
    return this.f32.slice(o.data >>> 2, (o.data >>> 2) + (o.dataBytes >>> 2));
  }
  // A live view of a word object's elements; valid until memory grows.
  wordView(oop) {
    const o = this.object(oop);
    return new Uint32Array(this.memory.buffer, o.data, o.dataBytes >>> 2);
  }
  floatView(oop) {
    const o = this.object(oop);
    return new Float32Array(this.memory.buffer, o.data, o.dataBytes >>> 2);
  }
  setWords(oop, elements) {
    const o = this.object(oop);
    if (elements.length * 4 > o.dataBytes) throw new RangeError('host: setWords too long');
    this.u32.set(elements, o.data >>> 2);
  }
  setBytes(oop, elements) {
    const o = this.object(oop);
    if (elements.length > o.dataBytes) throw new RangeError('host: setBytes too long');
    this.u8.set(elements, o.data);
  }

  // Guard words or padding bytes that differ from what they were made with.
  damagedGuards() {
    const damaged = [];
    const w = this.u32, b = this.u8;
    for (const [oop, o] of this.objects) {
      let ok = true;
      const head = o.base >>> 2, tail = head + GUARD_WORDS + o.dataWords;
      for (let i = 0; i < GUARD_WORDS; ++i) ok = ok && w[head + i] === GUARD && w[tail + i] === GUARD;
      for (let i = o.dataBytes; i < o.dataWords * 4; ++i) ok = ok && b[o.data + i] === PAD_BYTE;
      if (!ok) damaged.push(`guard of object ${hex(oop)} damaged`);
    }
    return damaged;
  }

  // --- calls -----------------------------------------------------------------
  push(oop) { this.stack.push(oop | 0); }

  // Hands this VM's proxy to the module; answers setInterpreter's answer.
  // The proxy calls it made are in this.ops.
  bind() {
    this.ops = [];
    this.violations = [];
    return this.enter(() => this.exports.setInterpreter(this.proxy));
  }

  // Pushes receiver and arguments (first argument deepest), starts a fresh
  // success flag and runs the named primitive. Answers {returned, failed,
  // ops, violations}; ops are {slot, name, args, result, text}.
  call(primitive, receiver, args) {
    this.push(receiver);
    for (const a of args) this.push(a);
    return this.callOnStack(primitive);
  }
  callOnStack(primitive) {
    if (!this.primitives.includes(primitive)) throw new Error(`host: no export ${primitive}`);
    this.ops = [];
    this.violations = [];
    this.failed = false;
    const returned = this.enter(() => this.exports[primitive]());
    const violations = [...this.violations, ...this.damagedGuards()];
    return {returned, failed: this.failed, ops: this.ops, violations};
  }
  // A trap leaves the module's stack pointer where it was: the instance is
  // reported broken and refuses every later call.
  enter(run) {
    if (this.broken) throw new Error(`host: the module trapped earlier (${this.broken}); load it again`);
    try {
      return run();
    } catch (e) {
      this.broken = e.message;
      this.violations.push(`trap: ${e.message}`);
      return -1;
    }
  }

  record(index, args, result) {
    const info = slotByIndex.get(index);
    if (this.failed && !info.whileFailed)
      this.violation(`${info.name}(${args.map(hex).join(', ')}) after the call had failed`);
    this.ops.push({slot: index, name: info.name, args, result, text: opText(info.name, args, result)});
  }
  violation(what) { this.violations.push(what); }

  doUnlisted(k) {
    this.ops.push({slot: k, name: 'slot' + k, args: [], result: 0, text: `slot${k}()=0`});
    this.violation(`unlisted proxy slot ${k} called`);
  }
  doMinorVersion() {
    this.record(0, [], this.minorVersionAnswer);
    return this.minorVersionAnswer | 0;
  }
  doMajorVersion() {
    this.record(1, [], this.majorVersionAnswer);
    return this.majorVersionAnswer | 0;
  }
  doPop(count) {
    this.record(2, [count], 0);
    if (count < 0 || count > this.stack.length) {
      this.violation(`pop(${count}) with ${this.stack.length} entries`);
      return 0;
    }
    this.stack.length -= count;
    return 0;
  }
  doPopthenPush(count, value) {
    this.record(3, [count, value], 0);
    if (count < 0 || count > this.stack.length) {
      this.violation(`popthenPush(${count}) with ${this.stack.length} entries`);
      return 0;
    }
    this.stack.length -= count;
    this.stack.push(value);
    return 0;
  }
  entryAt(depth, what) {
    if (depth < 0 || depth >= this.stack.length) {
      this.violation(`${what}(${depth}) beyond a stack of ${this.stack.length}`);
      return undefined;
    }
    return this.stack[this.stack.length - 1 - depth];
  }
  doStackIntegerValue(depth) {
    const entry = this.entryAt(depth, 'stackIntegerValue');
    let value = 0;
    if (entry !== undefined && Vm.isInteger(entry)) value = Vm.integerValue(entry);
    else this.failed = true;
    this.record(9, [depth], value);
    return value;
  }
  doStackValue(depth) {
    const entry = this.entryAt(depth, 'stackValue') ?? 0;
    this.record(11, [depth], entry);
    return entry;
  }
  find(oop) { return Vm.isInteger(oop) ? undefined : this.objects.get(oop); }
  doFirstIndexableField(oop) {
    const o = this.find(oop);
    if (!o) this.violation(`firstIndexableField(${hex(oop)}) of a non-object`);
    this.record(22, [oop], o ? 1 : 0);  // the address shown as 1 (an object's) or 0
    return o ? o.data : 0;
  }
  doStSizeOf(oop) {
    const o = this.find(oop);
    const n = o ? o.count : 0;
    this.record(32, [oop], n);
    return n;
  }
  doIsWords(oop) {
    const o = this.find(oop);
    const r = o && o.kind === 'words' ? 1 : 0;
    this.record(44, [oop], r);
    return r;
  }
  doIsWordsOrBytes(oop) {
    const o = this.find(oop);
    const r = o && (o.kind === 'words' || o.kind === 'bytes') ? 1 : 0;
    this.record(45, [oop], r);
    return r;
  }
  doFailed() {
    const r = this.failed ? 1 : 0;
    this.record(76, [], r);
    return r;
  }
  doSuccess(flag) {
    this.record(83, [flag], 0);
    if (!flag) this.failed = true;
    return 0;
  }
}

// "stackValue(3)=4104", as host/ writes a proxy call; the slots whose answer
// goes unused show none.
function opText(slot, args, result) {
  const shown = slot === 'pop' || slot === 'popthenPush' || slot === 'success' ? '' : `=${result}`;
  return `${slot}(${args.join(', ')})${shown}`;
}

// Which variant a runtime can run: 'simd' when the SIMD module validates,
// else 'scalar' (a module with SIMD instructions does not validate where
// SIMD is missing). `bytes` maps each variant to its module's bytes.
export function chooseVariant(bytes) {
  for (const variant of ['simd', 'scalar']) {
    const b = bytes[variant];
    if (b instanceof WebAssembly.Module || (b && WebAssembly.validate(b))) return variant;
  }
  throw new Error('host: this runtime can run neither the SIMD nor the scalar module');
}

// A VM for the module (its bytes or a compiled WebAssembly.Module):
// instantiated, not yet bound.
export async function instantiate(bytes, {major = 1, minor = 1} = {}) {
  const module = bytes instanceof WebAssembly.Module ? bytes : await WebAssembly.compile(bytes);
  if (WebAssembly.Module.imports(module).length) throw new Error('host: the module imports something');
  const vm = new Vm(await WebAssembly.instantiate(module, {}), module);
  vm.majorVersionAnswer = major;
  vm.minorVersionAnswer = minor;
  return vm;
}
