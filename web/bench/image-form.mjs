// The image form's conversions on a 4000x3000 picture beside copying the
// same bytes into a new array with TypedArray.set, which is what each
// conversion's memory traffic comes to: a new array written once. Every
// row is the best of its repetitions; prints a Markdown table.
//   node image-form.mjs [REPETITIONS]
import {toImageData, toWords} from '../effects.js';

const [width, height] = [4000, 3000], n = width * height, repetitions = Number(process.argv[2] ?? 9);
// Every alpha from 0 to 255 in turn (the composite's worst case), and the same picture opaque.
const translucent = new Uint8ClampedArray(4 * n).map((_, i) => Math.imul(i + 1, 2654435761) >>> 24);
const opaque = translucent.map((v, i) => (i % 4 === 3 ? 255 : v));
const words = toWords({data: opaque, width, height});
const best = (run) => {
  let ms = Infinity;
  for (let k = 0; k < repetitions; ++k) {
    const start = performance.now();
    run();
    ms = Math.min(ms, performance.now() - start);
  }
  return ms;
};
const copy = best(() => new Uint8ClampedArray(4 * n).set(opaque));
const rows = [
  ['TypedArray.set into a new array', copy],
  ['toWords, opaque', best(() => toWords({data: opaque, width, height}))],
  ['toWords, every alpha over white', best(() => toWords({data: translucent, width, height}))],
  ["toWords, every alpha, background 'none'", best(() => toWords({data: translucent, width, height}, {background: 'none'}))],
  ["toImageData, alpha 'opaque'", best(() => toImageData(words, width, height))],
  ["toImageData, alpha 'keep'", best(() => toImageData(words, width, height, {alpha: 'keep'}))],
];
console.log(`| ${width}x${height} | ms | x the copy |\n|---|---|---|`);
for (const [name, ms] of rows) console.log(`| ${name} | ${ms.toFixed(1)} | ${(ms / copy).toFixed(2)} |`);
