// The page in headless Chromium (Debian's, driven by playwright-core), opened
// from disk: each effect on the built-in picture and on a PNG chosen with
// the file chooser, the canvas's pixels against the native module's output
// for the same calls (the page logs them; qtp-web-cases run replays them),
// byte for byte.
//   QTP_PAGE=index.html QTP_WEB_CASES=qtp-web-cases QTP_PNG=some.png node --test
import assert from 'node:assert/strict';
import {readFileSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {dirname, join} from 'node:path';
import {inflateSync} from 'node:zlib';
import {test} from 'node:test';

import {encodePng} from '../png.js';
import * as page from './page_support.mjs';
import {effect, generatedPicture, openAbout, ripples} from './page_support.mjs';

const session = page.chromiumSession('qtp-browser-');
const {work, open, nativeRgba, expectCanvasNative} = session;

test('each effect on the built-in picture equals the native output', async () => {
  const p = await open();
  assert.match(await p.textContent('#variant'), /SIMD128/);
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
  for (const [fx, fy] of [[0.25, 0.5], [0.7, 0.3], [0.999, 0.5]])
    await p.mouse.click(box.x + fx * box.width, box.y + fy * box.height);
  // The keyboard's way: the aim moved right and down, Enter.
  await p.focus('#view');
  for (const key of ['ArrowRight', 'ArrowDown', 'Enter']) await p.keyboard.press(key);
  const touched = await p.evaluate(() => [window.qtp.touches, window.qtp.frames]);
  assert.deepEqual(touched, [4, 3], 'four touches, and no frame while paused');
  const splashes = await p.evaluate(() => window.qtp.log.filter((l) => l.startsWith('splash ')).length);
  assert.ok(splashes >= 4, `${splashes} splashes for four touches`);
  // A drag of 200 px in moves of 10 splashes along its way: one touch where
  // it starts and one every 12 px at least, so every second move or sooner.
  await p.mouse.move(box.x + 0.2 * box.width, box.y + 0.8 * box.height);
  await p.mouse.down();
  for (let k = 1; k <= 20; ++k) await p.mouse.move(box.x + 0.2 * box.width + 10 * k, box.y + 0.8 * box.height);
  await p.mouse.up();
  const dragged = await p.evaluate(() => window.qtp.touches) - 4;
  assert.ok(dragged >= 11, `a 200 px drag made ${dragged} touches`);
  for (let k = 0; k < 4; ++k) await p.click('#step');
  await expectCanvasNative(p, 'splashes');
  assert.doesNotMatch(await p.textContent('#frames'), /frames a second/, 'no frame rate while paused');
  const [chooser] = await Promise.all([p.waitForEvent('filechooser'), p.click('.file')]);
  await chooser.setFiles({name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a png')});
  await p.waitForFunction(() => /broken\.png: not a picture/.test(document.getElementById('status').textContent));
  assert.doesNotMatch(await p.textContent('#status'), /Built-in/);
  await p.close();
});

// The keys move a setting's value itself, whatever the slider's scale.
test('the sliders run on a logarithmic scale and move by the keys\' units; every control has a name', async () => {
  const p = await open();
  const slider = p.getByRole('slider', {name: 'Drops per frame'});
  const position = Number(await slider.inputValue());
  assert.ok(position > 300 && position < 600, `the default 96 at ${position} of 1000`);
  for (const [id, name, keys, value, text] of [
    ['maxDrops', 'Drops per frame', Array(10).fill('ArrowRight'), 106, '106 drops'],
    ['maxDrops', 'Drops per frame', ['PageUp', 'PageUp', 'ArrowDown'], 128, '128 drops'],
    ['maxDrops', 'Drops per frame', ['Home', 'ArrowLeft'], 1, '1 drop'],
    ['dotSize', 'Dot size', Array(12).fill('ArrowRight'), 14, '14 pixels'],
    ['dotSize', 'Dot size', ['End', 'PageDown'], 900, '900 pixels'],
  ]) {
    if (id === 'dotSize') await effect(p, 'squares', {repeat: 1});
    await p.getByRole('slider', {name}).focus();
    for (const key of keys) await p.keyboard.press(key);
    assert.equal(Number(await p.inputValue(`#${id}N`)), value, `${name} after ${keys.join(' ')}`);
    assert.equal(await p.getAttribute(`#${id}`, 'aria-valuetext'), text);
  }
  const unnamed = await p.evaluate(() => [...document.querySelectorAll('input, select, button')]
    .filter((el) => !el.labels?.length && !el.getAttribute('aria-label') && !el.textContent.trim()).map((el) => el.id));
  assert.deepEqual(unnamed, []);
  await p.close();
});

test('a long repaint shows progress, answers clicks between its calls and is cancelled by a new one', async (t) => {
  const p = await open();
  await generatedPicture(p, 2880, 1908);
  await effect(p, 'rounds', {radius: 1000, spacing: 3, repeat: 30});
  await p.waitForFunction(() => /Painting: /.test(document.getElementById('progress').textContent));
  // A real click (playwright's mouse) answered while the repaint runs: the
  // time from the input event's creation to the page's handler, measured
  // in the page (reported, not asserted: no test asserts a time).
  await p.evaluate(() => document.getElementById('cancel').addEventListener('click',
    (e) => { window.clickWaited = performance.now() - e.timeStamp; }, {once: true}));
  await p.click('#cancel');
  const waited = await p.evaluate(() => window.clickWaited);
  t.diagnostic(`a click during the repaint answered after ${waited.toFixed(0)} ms`);
  await p.evaluate(() => window.qtp.idle());
  assert.match(await p.textContent('#progress'), /^Cancelled after \d+ of 30 repaints\.$/);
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
  await openAbout(p);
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
test('the scalar variant gives the same pixels, posted back by the worker', async () => {
  const p = await open('?paused&variant=scalar&pixels');
  assert.match(await p.textContent('#variant'), /scalar/);
  await effect(p, 'rounds');
  await ripples(p, 25);
  await expectCanvasNative(p, 'scalar');
  await p.close();
});

// An RGBA PNG of every alpha, odd in both sizes.
async function translucentPng() {
  const w = 97, h = 61, words = new Uint32Array(w * h);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x)
      words[y * w + x] = (((x * 9 + y * 3) & 255) << 24 | (x * 5 & 255) << 16 | (y * 7 & 255) << 8 | ((x ^ y) & 255)) >>> 0;
  }
  const file = join(work, 'translucent.png');
  writeFileSync(file, await encodePng(words, w, h, true));
  return file;
}

for (const [what, file] of [['a PNG', () => process.env.QTP_PNG], ['a PNG with alpha', translucentPng]]) {
  test(`${what} by the file chooser`, async () => {
    const p = await open();
    await chooseAndRun(p, await file(), what.replace(/ /g, '-'));
    await p.close();
  });
}

test('a picture dropped on the canvas, and one pasted', async () => {
  const p = await open();
  const png = readFileSync(await translucentPng()).toString('base64');
  for (const how of ['drop', 'paste']) {
    await p.evaluate(async ([how, png]) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], `${how}.png`, {type: 'image/png'}));
      if (how === 'drop') document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
      else document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));
    }, [how, png]);
    await p.waitForFunction((how) => document.getElementById('status').textContent.includes(how === 'drop' ?
      'drop.png' : 'Pasted'), how);
    await effect(p, 'rounds', {radius: 2, spacing: 1});
    await expectCanvasNative(p, how);
  }
  await p.close();
});

async function chooseAndRun(p, file, name) {
  await p.setInputFiles('#file', file);
  await p.waitForFunction(() => window.qtp.log.filter((l) => l.startsWith('picture')).length === 2);
  assert.match(await p.textContent('#status'), /\d+ x \d+ pixels/);
  await effect(p, 'squares', {dotSize: 3});
  await expectCanvasNative(p, `${name}-squares`);
  await ripples(p, 30);
  await expectCanvasNative(p, `${name}-ripples`);
  await openAbout(p);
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
    const p = await session.browser.newPage();
    await p.goto(base + 'index.html?paused');
    await p.evaluate(() => window.qtp.ready);
    assert.equal(await p.textContent('#error'), '');
    const answer = await p.evaluate(async (base) => {
      const {load} = await import(base + 'effects.js');
      const fx = await load();
      const src = new Uint32Array(64 * 48).map((_, i) => 0xff000000 | i * 977), dst = new Uint32Array(src.length);
      const water = fx.ripples(64, 48);
      for (let k = 0; k < 4; ++k) water.frame(src, dst, 30);  // the picture lags the waves a frame
      return {variant: fx.variant, sum: fx.add(20, 22), changed: dst.some((w, i) => w !== src[i])};
    }, base);
    assert.deepEqual(answer, {variant: 'simd', sum: 42, changed: true});
    await p.close();
  } finally {
    server.close();
  }
});
