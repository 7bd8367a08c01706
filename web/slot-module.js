// The wasm bytes of the host's slot module. A function table holds only
// wasm functions, so this tiny module imports the host's slot functions and
// exports them again with their exact types (as s<index>), and defines one
// function for each slot the host does not serve: it reports the slot
// through the import `unlisted` and traps.

export function leb(n) {  // unsigned LEB128
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return out;
}
export const name = (s) => [...leb(s.length), ...new TextEncoder().encode(s)];
export const section = (id, body) => [id, ...leb(body.length), ...body];
const vec = (items) => [...leb(items.length), ...items.flat()];

// slots: [index, name, argument count, ...] for each served slot, imported
// from 'host' under its name; proxySlots: the proxy's length in slots.
export function slotModuleBytes(slots, proxySlots) {
  const I32 = 0x7f;
  const served = new Set(slots.map(([index]) => index));
  // types: 0..2 take 0..2 i32 and answer one; 3 () -> (); 4 (i32) -> ()
  const types = [0, 1, 2].map((n) => [0x60, ...vec(Array(n).fill([I32])), 1, I32]);
  types.push([0x60, 0, 0], [0x60, 1, I32, 0]);
  const imports = slots.map(([, slot, argc]) => [...name('host'), ...name(slot), 0x00, argc]);
  imports.push([...name('host'), ...name('unlisted'), 0x00, 4]);
  const unlisted = [];
  for (let k = 0; k < proxySlots; ++k) if (!served.has(k)) unlisted.push(k);
  const exports = slots.map(([index], i) => [...name('s' + index), 0x00, ...leb(i)]);
  unlisted.forEach((k, i) => exports.push([...name('s' + k), 0x00, ...leb(imports.length + i)]));
  const bodies = unlisted.map((k) => {
    // i32.const k; call unlisted; unreachable; end
    const code = [0, 0x41, ...leb(k), 0x10, ...leb(slots.length), 0x00, 0x0b];
    return [...leb(code.length), ...code];
  });
  return new Uint8Array([0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0,
    ...section(1, vec(types)), ...section(2, vec(imports)),
    ...section(3, vec(unlisted.map(() => [3]))), ...section(7, vec(exports)),
    ...section(10, vec(bodies))]);
}
