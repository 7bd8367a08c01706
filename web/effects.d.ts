// Types of the effects' JavaScript API (effects.js). They need no DOM
// library: the web types they name (ImageData, WebAssembly's) are taken
// from the compiler's globals where it has them, else the package's own
// structural ones stand in.

type Globals = typeof globalThis;

/** RGBA bytes, row after row: an ImageData, or anything of its shape (a Uint8Array or node Buffer as decoders give). */
export interface ImageLike {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}
/** The image an effect answers, where the runtime has no ImageData. */
export interface PlainImage {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}
/** What the effects answer: an ImageData in a browser (its type under the DOM library), else a PlainImage. */
export type Image = Globals extends {ImageData: {prototype: infer I}} ? I : PlainImage;

/** WebAssembly's own types where the compiler knows them, else what the package relies on. */
type WasmModule = Globals extends {WebAssembly: {Module: {prototype: infer M}}} ? M : object;
type WasmInstance = Globals extends {WebAssembly: {Instance: {prototype: infer I}}} ? I : {readonly exports: object};
/** Module bytes. */
export type Bytes = ArrayBuffer | ArrayBufferView;

/** A colour name, '#rrggbb', a number 0xrrggbb, or 'none' to keep the raw words. */
export type Background = 'white' | 'black' | 'grey' | 'gray' | 'red' | 'green' | 'blue' | 'none' | `#${string}` | number;

export interface DotOptions {
  /** Calls of the primitive on one destination, each adding dots: 1 to 100000 (default 1). */
  calls?: number | null;
  /** The destination before the first call: white or black with alpha 0 (default white), the picture, or an image. */
  canvas?: 'white' | 'black' | 'picture' | ImageLike | null;
  /** How pixels with alpha below 255 become words (default white); 'none' also keeps the result's alpha bytes. */
  background?: Background | null;
}
export interface SquareOptions extends DotOptions {
  /** Squares of 2 * (dotSize / 2) + 1 pixels, placed 8 * dotSize apart (default: defaults(width, height)). */
  dotSize?: number | null;
}
export interface RoundOptions extends DotOptions {
  radius?: number | null;
  spacing?: number | null;
}
export interface FrameOptions {
  /** Bounds the module's random splashes a frame, not 0 (default: defaults(width, height)). */
  maxDrops?: number | null;
  background?: Background | null;
}
export interface Defaults {
  dotSize: number;
  radius: number;
  spacing: number;
  maxDrops: number;
}
/** Module bytes, a compiled module, or a URL (a file: URL is read from disk under node). */
export type ModuleSource = Bytes | WasmModule | URL | string;
export interface LoadOptions {
  variant?: 'simd' | 'scalar' | null;
  sources?: {simd?: ModuleSource | null; scalar?: ModuleSource | null} | null;
}

/** A call the module refused after every check had passed. */
export class PrimitiveFailed extends Error {}
/** An argument refused before any call. */
export class ArgumentError extends RangeError {
  readonly argument: string;
  readonly rule: string;
  readonly value: unknown;
}

/** load('scalar') is load({variant: 'scalar'}); null or nothing is no options. */
export function load(options?: LoadOptions | 'simd' | 'scalar' | null): Promise<Effects>;
export function defaults(width: number, height: number): Defaults;
export function toWords(image: ImageLike, options?: {background?: Background | null} | null): Uint32Array;
export function toImageData(words: Uint32Array, width: number, height: number,
  options?: {alpha?: 'opaque' | 'keep' | null; into?: ImageLike | null} | null): Image;
export function chooseVariant(bytes: {simd?: Bytes | WasmModule; scalar?: Bytes | WasmModule}): 'simd' | 'scalar';
export function instantiate(bytes: Bytes | WasmModule, versions?: {major?: number; minor?: number}): Promise<Vm>;

export class Effects {
  constructor(vm: Vm, variant: string);
  readonly variant: string;
  /** Bytes of linear memory the module holds now (wasm32: 4 GiB at most). */
  /** The primitives the module exports, by name. */
  readonly primitives: string[];
  readonly memoryBytes: number;
  /** The sum of two SmallIntegers, within 32 bits as the module gives it. */
  add(a: number, b: number): number;
  squares(image: ImageLike, options?: SquareOptions | null): Image;
  squares(src: Uint32Array, dst: Uint32Array, width: number, dotSize: number): Uint32Array;
  rounds(image: ImageLike, options?: RoundOptions | null): Image;
  rounds(src: Uint32Array, dst: Uint32Array, width: number, radius: number, spacing: number): Uint32Array;
  ripples(width: number, height: number): Ripples;
  dispose(): void;
}

export class Ripples {
  readonly width: number;
  readonly height: number;
  readonly frames: number;
  frame(image: ImageLike, options?: FrameOptions | null): Image;
  frame(src: Uint32Array, dst: Uint32Array, maxDrops: number): Uint32Array;
  /** A splash of strength 0 to 7 (default 7) centred at (x, y), before the next frame. */
  splash(x: number, y: number, strength?: number): void;
  heights(): {previous: Float32Array; current: Float32Array};
  reset(): void;
  dispose(): void;
}

export interface CallResult {
  returned: number;
  failed: boolean;
  ops: {slot: number; name: string; args: number[]; result: number; text: string}[];
  violations: string[];
}

/** The VM the module runs in: objects, the stack and calls. */
export class Vm {
  constructor(instance: WasmInstance, module?: WasmModule | null);
  static integer(value: number): number;
  static isSmallInteger(value: number): boolean;
  static isInteger(oop: number): boolean;
  static integerValue(oop: number): number;
  readonly memoryBytes: number;
  readonly liveBytes: number;
  /** The most linear memory can hold: wasm32's 4 GiB. */
  readonly memoryLimit: number;
  /** Bytes more objects can take beside what is live. */
  room(): number;
  stack: number[];
  majorVersionAnswer: number;
  minorVersionAnswer: number;
  integer(value: number): number;
  words(countOrElements: number | ArrayLike<number>): number;
  floats(elements: ArrayLike<number>): number;
  bytes(countOrElements: number | ArrayLike<number>, fill?: number): number;
  pointers(count: number): number;
  release(oop: number): void;
  kind(oop: number): 'words' | 'bytes' | 'pointers';
  sizeOf(oop: number): number;
  address(oop: number): number;
  bytesOf(oop: number): Uint8Array;
  wordsOf(oop: number): Uint32Array;
  floatsOf(oop: number): Float32Array;
  wordView(oop: number): Uint32Array;
  floatView(oop: number): Float32Array;
  setWords(oop: number, elements: ArrayLike<number>): void;
  setBytes(oop: number, elements: ArrayLike<number>): void;
  push(oop: number): void;
  bind(): number;
  compact(): number;
  call(primitive: string, receiver: number, args: number[]): CallResult;
  callOnStack(primitive: string): CallResult;
}
