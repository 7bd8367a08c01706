// PNG files of pixel words, exactly: 8-bit RGB, or RGBA with the words'
// alpha bytes, no filter, deflated by the runtime's CompressionStream (in
// browsers and in node alike). The page saves with it; its tests make their
// pictures with it.

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// One chunk: its length, type, data and the CRC of type and data.
function chunk(type, data) {
  const out = new Uint8Array(12 + data.length), view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// The PNG file's bytes for width x height pixel words (0xAARRGGBB).
export async function encodePng(words, width, height, keepAlpha) {
  const channels = keepAlpha ? 4 : 3, raw = new Uint8Array(height * (1 + width * channels));
  for (let y = 0, o = 0; y < height; ++y) {
    raw[o++] = 0;  // no filter
    for (let x = 0; x < width; ++x) {
      const w = words[y * width + x];
      raw[o++] = (w >>> 16) & 255, raw[o++] = (w >>> 8) & 255, raw[o++] = w & 255;
      if (keepAlpha) raw[o++] = w >>> 24;
    }
  }
  const deflated = new Response(new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate')));
  const zlib = new Uint8Array(await deflated.arrayBuffer());
  const head = new Uint8Array(13), view = new DataView(head.buffer);
  view.setUint32(0, width), view.setUint32(4, height), head[8] = 8, head[9] = keepAlpha ? 6 : 2;
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head), chunk('IDAT', zlib),
    chunk('IEND', new Uint8Array(0))];
  const file = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (file.set(p, at), at + p.length), 0);
  return file;
}
