// The checks every function of the effects' API makes of its arguments, and
// the two errors it throws: a wrong argument is refused with the call, the
// argument, the rule and the value (ArgumentError) before the module sees
// it; a call the module refused after every check passed is PrimitiveFailed.
import {SMALL_INTEGER_MAX, SMALL_INTEGER_MIN} from './host.js';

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
export function detached(view) {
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
export function whole(call, argument, value, lo = SMALL_INTEGER_MIN, hi = SMALL_INTEGER_MAX) {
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
export function options(call, value, known, argument = 'options') {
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
export function most(call, args, count, form) {
  if (args.length > count)
    throw new ArgumentError(call, 'arguments', args.length, `are more than ${form} takes`,
      `${args.length} arguments, more than ${form} takes (${count})`);
}

// The module draws dot centres below 32768 and steps 8 x stride past the
// picture; a placement that could never end it refuses, and so does this.
const DRAW_LIMIT = 32768;
export function checkPlacement(call, argument, value, width, height) {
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
