// Each wasm variant's interface, read from its bytes: exactly the exports of
// plugin/primitives.json (which host.js takes its primitives from) and the
// ones host.js plays against, no import, a memory without maximum and a growable
// table; and which ripple rows each variant can reach (the functions its
// table holds, through which the dispatch calls a kernel).
//   QTP_WASM_DIR=build/wasm/web QTP_VARIANTS=simd,scalar node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {instantiate} from '../host.js';

function parse(bytes) {
  let at = 8;
  const u = () => {
    let n = 0, shift = 0, b;
    do {
      b = bytes[at++];
      n += (b & 0x7f) * 2 ** shift;
      shift += 7;
    } while (b & 0x80);
    return n;
  };
  const str = () => {
    const n = u();
    return new TextDecoder().decode(bytes.subarray((at += n) - n, at));
  };
  const limits = () => {
    const flags = bytes[at++];
    const min = u();
    return {min, max: flags & 1 ? u() : undefined};
  };
  const m = {imports: [], exports: [], tables: [], memories: [], names: new Map(), elements: [], imported: 0};
  while (at < bytes.length) {
    const id = bytes[at++], size = u(), end = at + size;
    if (id === 2) {
      for (let n = u(); n--;) m.imports.push(str() + '.' + str()), at = end;  // any import fails the test
    } else if (id === 4) {
      for (let n = u(); n--;) at++, m.tables.push(limits());
    } else if (id === 5) {
      for (let n = u(); n--;) m.memories.push(limits());
    } else if (id === 7) {
      for (let n = u(); n--;) {
        const name = str(), kind = bytes[at++];
        u();
        m.exports.push(`${name}:${kind}`);
      }
    } else if (id === 9) {
      for (let n = u(); n--;) {
        assert.equal(bytes[at++], 0, 'element segments of the plain kind');
        while (bytes[at] !== 0x0b) at++;  // the offset expression
        at++;
        for (let k = u(); k--;) m.elements.push(u());
      }
    } else if (id === 0 && str() === 'name') {
      while (at < end) {
        const sub = bytes[at++], length = u(), subEnd = at + length;
        if (sub === 1) for (let n = u(); n--;) m.names.set(u(), str());
        at = subEnd;
      }
    }
    at = end;
  }
  // Names are the linker's (mangled): a kernel's name appears within one.
  const within = (names) => (f) => names.some((n) => n.includes(f));
  m.reaches = within(m.elements.map((f) => m.names.get(f) ?? ''));
  m.has = within([...m.names.values()]);
  return m;
}


const kernels = {
  simd: {reach: ['rippleWavesSimd128', 'rippleWavesPlain'], not: []},
  scalar: {reach: ['rippleWavesPortable', 'rippleWavesPlain'], not: ['rippleWavesSimd128']},
  plain: {reach: [], not: ['rippleWavesSimd128', 'rippleWavesPortable']},
};
const dir = process.env.QTP_WASM_DIR;
// The module's list of exports, which the variant took the wasm exports from.
const table = JSON.parse(readFileSync(new URL('../../plugin/primitives.json', import.meta.url)));
for (const variant of process.env.QTP_VARIANTS.split(',')) {
  test(`the ${variant} module`, async () => {
    const bytes = readFileSync(`${dir}/QuelvarinTestPlugin-${variant}.wasm`);
    const m = parse(bytes);
    assert.deepEqual(m.imports, []);
    // kinds: 0 function, 1 table, 2 memory, 3 global
    const functions = [...table.primitives, table.binding].map((e) => `${e.name}:0`);
    assert.deepEqual(m.exports.sort(), ['__heap_base:3', '__indirect_function_table:1', 'memory:2',
      ...functions].sort());
    const vm = await instantiate(bytes);
    assert.deepEqual([...vm.primitives].sort(), table.primitives.map((p) => p.name).sort(), 'the host\'s primitives');
    assert.equal(m.memories.length, 1);
    assert.equal(m.memories[0].max, undefined, 'no maximum memory');
    assert.equal(m.tables.length, 1);
    assert.equal(m.tables[0].max, undefined, 'a growable table');
    for (const f of kernels[variant].reach) assert.ok(m.reaches(f), `${f} reachable`);
    for (const f of kernels[variant].not) assert.ok(!m.has(f), `no ${f}`);
    if (variant === 'plain') for (const f of ['squareDotRows', 'roundDotsInOrder', 'roundDotsLastToFirst']) assert.ok(!m.has(f), `no ${f}`);
  });
}
