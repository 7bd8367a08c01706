// Types of the effects' JavaScript API (effects.js).

/** RGBA bytes, row after row: an ImageData or anything of its shape. */
export interface ImageLike {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}
/** What the effects answer: an ImageData where the runtime has one. */
export type Image = ImageData | {data: Uint8ClampedArray; width: number; height: number};

/** A colour name, '#rrggbb', a number 0xrrggbb, or 'none' to keep the raw words. */
export type Background = 'white' | 'black' | 'grey' | 'gray' | 'red' | 'green' | 'blue' | 'none' | `#${string}` | number;

export interface DotOptions {
  /** Calls of the primitive on one destination, each adding dots: 1 to 100000 (default 1). */
  calls?: number;
  /** The destination before the first call: white or black with alpha 0 (default white), the picture, or an image. */
  canvas?: 'white' | 'black' | 'picture' | ImageLike;
  /** How pixels with alpha below 255 become words (default white); 'none' also keeps the result's alpha bytes. */
  background?: Background;
}
export interface SquareOptions extends DotOptions {
  /** Squares of 2 * (dotSize / 2) + 1 pixels, placed 8 * dotSize apart (default: defaults(width, height)). */
  dotSize?: number;
}
export interface RoundOptions extends DotOptions {
  radius?: number;
  spacing?: number;
}
export interface FrameOptions {
  /** Bounds the module's random splashes a frame, not 0 (default: defaults(width, height)). */
  maxDrops?: number;
  background?: Background;
}
export interface Defaults {
  dotSize: number;
  radius: number;
  spacing: number;
  maxDrops: number;
}
/** Module bytes, a compiled module, or a URL (a file: URL is read from disk under node). */
export type ModuleSource = BufferSource | WebAssembly.Module | URL | string;
export interface LoadOptions {
  build?: 'simd' | 'scalar';
  sources?: {simd?: ModuleSource; scalar?: ModuleSource};
}

/** A call the module refused after every check had passed. */
export class PrimitiveFailed extends Error {}
/** An argument refused before any call. */
export class ArgumentError extends RangeError {
  readonly argument: string;
  readonly rule: string;
  readonly value: unknown;
}

export function load(options?: LoadOptions): Promise<Effects>;
/** The name load() had before. */
export const loadEffects: typeof load;
export function defaults(width: number, height: number): Defaults;
export function toWords(image: ImageLike, options?: {background?: Background}): Uint32Array;
export function toImageData(words: Uint32Array, width: number, height: number,
  options?: {alpha?: 'opaque' | 'keep'; into?: ImageLike}): Image;
export function chooseBuild(bytes: {simd?: BufferSource | WebAssembly.Module; scalar?: BufferSource | WebAssembly.Module}): 'simd' | 'scalar';
export function instantiate(bytes: BufferSource | WebAssembly.Module, versions?: {major?: number; minor?: number}): Promise<Vm>;

export class Effects {
  constructor(vm: Vm, build: string);
  readonly build: string;
  /** Bytes of linear memory the module holds now (wasm32: 4 GiB at most). */
  /** The primitives the module exports, by name. */
  readonly primitives: string[];
  readonly memoryBytes: number;
  /** The sum of two SmallIntegers, within 32 bits as the module gives it. */
  add(a: number, b: number): number;
  squares(image: ImageLike, options?: SquareOptions): Image;
  squares(src: Uint32Array, dst: Uint32Array, width: number, dotSize: number): Uint32Array;
  rounds(image: ImageLike, options?: RoundOptions): Image;
  rounds(src: Uint32Array, dst: Uint32Array, width: number, radius: number, spacing: number): Uint32Array;
  ripples(width: number, height: number): Ripples;
  dispose(): void;
}

export class Ripples {
  readonly width: number;
  readonly height: number;
  readonly frames: number;
  frame(image: ImageLike, options?: FrameOptions): Image;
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
  constructor(instance: WebAssembly.Instance, module?: WebAssembly.Module | null);
  static integer(value: number): number;
  static isSmallInteger(value: number): boolean;
  static isInteger(oop: number): boolean;
  static integerValue(oop: number): number;
  readonly memoryBytes: number;
  readonly liveBytes: number;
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
