// Pictures as JavaScript has them (RGBA bytes, as ImageData holds them) and
// as the module has them (one pixel word a pixel, alpha in the top byte,
// then red, green, blue): toWords and toImageData, whole words at a time.
import {ArgumentError, detached, most, options, whole} from './arguments.js';

const BACKGROUNDS = {white: 0xffffff, black: 0x000000, grey: 0x808080, gray: 0x808080, red: 0xff0000,
  green: 0x00ff00, blue: 0x0000ff};

// The background rule as qtp-render's: a colour name, '#rrggbb' or a
// number 0xrrggbb to composite over, or 'none' to keep the raw words.
export function background(call, value) {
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
export function checkImage(call, argument, image) {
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
export function wordsOf(call, image, bg) {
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
export function imageOf(words, width, height, keepAlpha, into = makeImage(width, height)) {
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
