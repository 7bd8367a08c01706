// The page in headless Chromium (Debian's, driven by playwright-core), opened
// from disk: each effect on the built-in picture and on a PNG chosen with
// the file chooser, the canvas's pixels against the native module's output
// for the same calls (the page logs them; qtp-web-cases run replays them),
// byte for byte. Also: the frame rate of live ripples at 640x480, and with
// QTP_SCREENSHOT set, a screenshot of the page.
//   QTP_PAGE=index.html QTP_WEB_CASES=qtp-web-cases QTP_PNG=some.png node --test
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {deflateSync, inflateSync} from 'node:zlib';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {chromium} from 'playwright-core';

const page = pathToFileURL(process.env.QTP_PAGE).href;
const work = mkdtempSync(join(tmpdir(), 'qtp-browser-'));
let browser;

before(async () => {
  browser = await chromium.launch({executablePath: process.env.QTP_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox']});
});
after(async () => {
  await browser?.close();
  rmSync(work, {recursive: true, force: true});
});

async function open(query = '?paused') {
  const p = await browser.newPage({viewport: {width: 1100, height: 760}});
  const errors = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.goto(page + query);
  await p.evaluate(() => window.qtp.ready);
  assert.deepEqual(errors, []);
  assert.equal(await p.textContent('#error'), '');
  return p;
}

// The native module's destination after the page's calls, as RGBA bytes
// the way the page shows them (opaque), or with the module's alpha bytes.
async function nativeRgba(p, name, keepAlpha = false) {
  const {log, sources} = await p.evaluate(() => ({log: window.qtp.log, sources: window.qtp.sourcesBase64()}));
  let picture = 0;
  const lines = log.map((line) => {
    if (!line.startsWith('picture ')) return line;
    const file = join(work, `${name}-${picture}.words`);
    writeFileSync(file, Buffer.from(sources[picture++], 'base64'));
    return `${line} ${file}`;
  });
  const request = join(work, `${name}.request`), out = join(work, `${name}.out`);
  writeFileSync(request, lines.join('\n') + '\n');
  execFileSync(process.env.QTP_WEB_CASES, ['run', request, out]);
  const words = new Uint32Array(new Uint8Array(readFileSync(out)).buffer);
  const rgba = Buffer.alloc(words.length * 4);
  words.forEach((w, i) => rgba.set([w >>> 16 & 255, w >>> 8 & 255, w & 255, keepAlpha ? w >>> 24 : 255], 4 * i));
  return rgba;
}

async function expectCanvasNative(p, name) {
  await p.evaluate(() => window.qtp.idle());
  const canvas = Buffer.from(await p.evaluate(() => window.qtp.canvasBase64()), 'base64');
  const native = await nativeRgba(p, name);
  assert.equal(canvas.length, native.length, `${name}: canvas size`);
  const first = canvas.findIndex((b, i) => b !== native[i]);
  assert.equal(first, -1, `${name}: the canvas differs from native output at byte ${first}`);
}

async function effect(p, name, settings = {}) {
  await p.selectOption('#effect', name);
  for (const [id, v] of Object.entries(settings)) {
    await p.fill(`#${id}N`, String(v));
    await p.dispatchEvent(`#${id}N`, 'change');
  }
}

async function ripples(p, frames) {
  await effect(p, 'ripples');
  for (let k = 0; k < frames; ++k) await p.click('#step');
  assert.match(await p.textContent('#frames'), new RegExp(`^frame ${frames}\\b`));
}

test('each effect on the built-in picture equals the native output', async () => {
  const p = await open();
  assert.match(await p.textContent('#build'), /SIMD128/);
  await effect(p, 'squares');
  await expectCanvasNative(p, 'builtin-squares');
  await effect(p, 'squares', {dotSize: 5, repeat: 7});
  await expectCanvasNative(p, 'builtin-squares-5');
  await effect(p, 'rounds', {radius: 9, spacing: 2});
  await p.selectOption('#canvas', 'picture');
  await expectCanvasNative(p, 'builtin-rounds');
  await ripples(p, 40);
  await expectCanvasNative(p, 'builtin-ripples');
  await p.close();
});

test('touching the water splashes where the pointer lands, exactly as natively; a bad file says so', async () => {
  const p = await open();
  await ripples(p, 3);
  const box = await p.locator('#view').boundingBox();
  for (const [fx, fy] of [[0.25, 0.5], [0.7, 0.3], [0.999, 0.999]])
    await p.mouse.click(box.x + fx * box.width, box.y + fy * box.height);
  for (let k = 0; k < 4; ++k) await p.click('#step');
  const log = await p.evaluate(() => window.qtp.log);
  assert.equal(log.filter((l) => l.startsWith('splash ')).length, 3, log.join('\n'));
  await expectCanvasNative(p, 'splashes');
  assert.doesNotMatch(await p.textContent('#frames'), /frames a second/, 'no frame rate while paused');
  const [chooser] = await Promise.all([p.waitForEvent('filechooser'), p.click('#file')]);
  await chooser.setFiles({name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a png')});
  await p.waitForFunction(() => /broken\.png: not a picture/.test(document.getElementById('status').textContent));
  assert.doesNotMatch(await p.textContent('#status'), /built-in/);
  await p.close();
});

test('the sliders run on a logarithmic scale and answer the keyboard; every control has a name', async () => {
  const p = await open();
  await effect(p, 'ripples');
  const slider = p.getByRole('slider', {name: 'max drops'});
  const position = Number(await slider.inputValue());
  assert.ok(position > 300 && position < 600, `the default 96 at ${position} of 1000`);
  await slider.focus();
  for (let k = 0; k < 10; ++k) await p.keyboard.press('ArrowRight');
  const after = Number(await p.inputValue('#maxDropsN'));
  assert.ok(after > 96 && after < 200, `ten steps right: ${after}`);
  const unnamed = await p.evaluate(() => [...document.querySelectorAll('input, select, button')]
    .filter((el) => !el.labels?.length && !el.getAttribute('aria-label') && !el.textContent.trim()).map((el) => el.id));
  assert.deepEqual(unnamed, []);
  await p.close();
});

test('a long repaint shows progress, answers clicks between its calls and is cancelled by a new one', async (t) => {
  const p = await open();
  await p.evaluate(async () => {
    const c = new OffscreenCanvas(2880, 1908), g = c.getContext('2d');
    g.fillStyle = g.createLinearGradient(0, 0, 2880, 1908);
    g.fillStyle.addColorStop(0, '#124'), g.fillStyle.addColorStop(1, '#fc8');
    g.fillRect(0, 0, 2880, 1908);
    await window.qtp.setPicture(await c.convertToBlob(), 'generated');
  });
  await effect(p, 'rounds', {radius: 1000, spacing: 3, repeat: 30});
  await p.selectOption('#effect', 'rounds');
  await p.waitForFunction(() => /painting: call/.test(document.getElementById('progress').textContent));
  // A real click (playwright's mouse) answered while the repaint runs: the
  // time from the input event's creation to the page's handler, measured
  // in the page (reported, not asserted: no test asserts a time).
  await p.evaluate(() => document.getElementById('cancel').addEventListener('click',
    (e) => { window.clickWaited = performance.now() - e.timeStamp; }, {once: true}));
  await p.click('#cancel');
  const waited = await p.evaluate(() => window.clickWaited);
  t.diagnostic(`a click during the repaint answered after ${waited.toFixed(0)} ms`);
  await p.evaluate(() => window.qtp.idle());
  assert.match(await p.textContent('#progress'), /^cancelled after \d+ of 30 calls$/);
  const calls = Number((await p.textContent('#progress')).match(/after (\d+)/)[1]);
  assert.ok(calls < 30, `cancelled after ${calls} calls`);
  // A new setting cancels the old repaint; what was painted replays natively.
  await effect(p, 'rounds', {radius: 3, spacing: 2, repeat: 2});
  await expectCanvasNative(p, 'after-cancel');
  await p.close();
});

// The RGBA rows of a PNG the page saved (8-bit RGBA, filter 0 on every row).
function pngRgba(file) {
  const png = readFileSync(file);
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      [width, height] = [data.readUInt32BE(0), data.readUInt32BE(4)];
      assert.deepEqual([data[8], data[9]], [8, 6], 'an 8-bit RGBA PNG');
    }
    if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat)), rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    assert.equal(raw[y * (1 + 4 * width)], 0);
    raw.copy(rgba, y * 4 * width, y * (1 + 4 * width) + 1, (y + 1) * (1 + 4 * width));
  }
  return rgba;
}

test('the saved PNG holds the module\'s words exactly, alpha bytes too', async () => {
  const p = await open();
  await effect(p, 'rounds', {radius: 3, spacing: 1, repeat: 4});
  await p.selectOption('#show', 'alpha');
  await p.evaluate(() => window.qtp.idle());
  const [download] = await Promise.all([p.waitForEvent('download'), p.click('#save')]);
  const file = join(work, 'saved.png');
  await download.saveAs(file);
  const native = await nativeRgba(p, 'saved', true);
  assert.ok(pngRgba(file).equals(native), 'the PNG differs from the native words');
  await p.close();
});

// Also the worker's other way to the canvas: pixels posted back to the page
// (for browsers without OffscreenCanvas).
test('the scalar build gives the same pixels, posted back by the worker', async () => {
  const p = await open('?paused&build=scalar&pixels');
  assert.match(await p.textContent('#build'), /scalar/);
  await effect(p, 'rounds');
  await ripples(p, 25);
  await expectCanvasNative(p, 'scalar');
  await p.close();
});

// An RGBA PNG of every alpha, odd in both sizes.
const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function translucentPng() {
  const w = 97, h = 61, raw = Buffer.alloc(h * (1 + 4 * w));
  for (let y = 0, o = 0; y < h; ++y) {
    raw[o++] = 0;  // no filter
    for (let x = 0; x < w; ++x, o += 4) raw.set([x * 5 & 255, y * 7 & 255, (x ^ y) & 255, (x * 9 + y * 3) & 255], o);
  }
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]), out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(w, 0), head.writeUInt32BE(h, 4), head[8] = 8, head[9] = 6;
  const file = join(work, 'translucent.png');
  writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
  return file;
}

for (const [what, file] of [['a PNG', () => process.env.QTP_PNG], ['a PNG with alpha', translucentPng]]) {
  test(`${what} by the file chooser`, async () => {
    const p = await open();
    await chooseAndRun(p, file(), what.replace(/ /g, '-'));
    await p.close();
  });
}

test('a picture dropped on the canvas, and one pasted', async () => {
  const p = await open();
  const png = readFileSync(translucentPng()).toString('base64');
  for (const how of ['drop', 'paste']) {
    await p.evaluate(async ([how, png]) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], `${how}.png`, {type: 'image/png'}));
      if (how === 'drop') document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
      else document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));
    }, [how, png]);
    await p.waitForFunction((how) => document.getElementById('status').textContent.includes(how === 'drop' ?
      'drop.png' : 'pasted'), how);
    await effect(p, 'rounds', {radius: 2, spacing: 1});
    await expectCanvasNative(p, how);
  }
  await p.close();
});

async function chooseAndRun(p, file, name) {
  await p.setInputFiles('#file', file);
  await p.waitForFunction(() => window.qtp.log.filter((l) => l.startsWith('picture')).length === 2);
  assert.match(await p.textContent('#status'), /\d+x\d+/);
  await effect(p, 'squares', {dotSize: 3});
  await expectCanvasNative(p, `${name}-squares`);
  await ripples(p, 30);
  await expectCanvasNative(p, `${name}-ripples`);
  await p.selectOption('#alpha', 'none');
  await ripples(p, 10);
  await expectCanvasNative(p, `${name}-raw-ripples`);
}

// The built folder from a static server: the page, and effects.js for a
// program of one's own, which fetches the modules from beside itself.
test('from a static server: the page, and the API loading the modules beside effects.js', async () => {
  const root = dirname(process.env.QTP_PAGE);
  const types = {html: 'text/html', js: 'text/javascript', wasm: 'application/wasm'};
  const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1);
    try {
      const body = readFileSync(join(root, name.replace(/\.\./g, '')));
      response.writeHead(200, {'content-type': types[name.split('.').pop()] ?? 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  try {
    const p = await browser.newPage();
    await p.goto(base + 'index.html?paused');
    await p.evaluate(() => window.qtp.ready);
    assert.equal(await p.textContent('#error'), '');
    const answer = await p.evaluate(async (base) => {
      const {load} = await import(base + 'effects.js');
      const fx = await load();
      const src = new Uint32Array(64 * 48).map((_, i) => 0xff000000 | i * 977), dst = new Uint32Array(src.length);
      const water = fx.ripples(64, 48);
      for (let k = 0; k < 4; ++k) water.frame(src, dst, 30);  // the picture lags the waves a frame
      return {build: fx.build, sum: fx.add(20, 22), changed: dst.some((w, i) => w !== src[i])};
    }, base);
    assert.deepEqual(answer, {build: 'simd', sum: 42, changed: true});
    await p.close();
  } finally {
    server.close();
  }
});

test('live ripples at 640x480', async (t) => {
  const p = await open('');
  await p.evaluate(async () => {
    const c = new OffscreenCanvas(640, 480), g = c.getContext('2d');
    const grad = g.createLinearGradient(0, 0, 640, 480);
    grad.addColorStop(0, '#136'), grad.addColorStop(1, '#fc6');
    g.fillStyle = grad;
    g.fillRect(0, 0, 640, 480);
    await window.qtp.setPicture(await c.convertToBlob(), '640x480');
  });
  const now = () => p.evaluate(() => [window.qtp.frames, performance.now(), window.qtp.frameMs ?? 0]);
  const start = await now();
  await p.waitForTimeout(3000);
  const end = await now();
  await p.click('#play');  // paused, so that the log and the canvas agree
  const frames = end[0] - start[0], fps = frames * 1000 / (end[1] - start[1]);
  const each = (end[2] - start[2]) / frames;
  const line = `live ripples at 640x480: ${fps.toFixed(1)} frames a second; ` +
    `a frame (module call and canvas) takes ${each.toFixed(2)} ms`;
  t.diagnostic(line);
  console.log(`# ${line}`);
  assert.ok(fps > 5, `${fps} frames a second`);
  await expectCanvasNative(p, 'live');
  await p.close();
});

// The layout: on a desktop the picture takes most of the width with the
// controls beside it, on a phone they stack below it; the picture stays put
// whichever effect's controls show.
test('the picture large, the controls beside it or below it on a phone, the stage in its place', async () => {
  const p = await open();
  const boxes = () => p.evaluate(() => Object.fromEntries(['view', 'controls'].map((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [id, {x: r.x, y: r.y, width: r.width, height: r.height, bottom: r.bottom}];
  })));
  const desktop = await boxes();
  assert.ok(desktop.view.x + desktop.view.width <= desktop.controls.x, 'the controls beside the picture');
  assert.ok(desktop.view.width > 0.55 * 1100, `the picture ${desktop.view.width} px wide of 1100`);
  for (const name of ['squares', 'rounds', 'picture', 'ripples']) {
    await effect(p, name);
    assert.deepEqual((await boxes()).view, desktop.view, `the stage moved for ${name}`);
  }
  await p.setViewportSize({width: 390, height: 844});
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));  // resized
  const phone = await boxes();
  assert.ok(phone.controls.y >= phone.view.bottom, 'the controls below the picture on a phone');
  assert.ok(phone.view.width <= 390 && phone.view.width > 300, `the picture ${phone.view.width} px wide of 390`);
  await p.close();
});

// QTP_SCREENSHOT=base.png writes base.png (a desktop window) and
// base-phone.png (a phone's).
test('the page as a person sees it', {skip: !process.env.QTP_SCREENSHOT && 'QTP_SCREENSHOT not set'}, async () => {
  const p = await open('');
  await p.waitForFunction(() => window.qtp.frames >= 90);
  await p.click('#play');
  await p.screenshot({path: process.env.QTP_SCREENSHOT});
  await p.setViewportSize({width: 390, height: 844});
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await p.screenshot({path: process.env.QTP_SCREENSHOT.replace(/\.png$/, '-phone.png'), fullPage: true});
  await p.close();
});
