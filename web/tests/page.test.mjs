// The page as a person meets it, in headless Chromium: every newer input
// wins over the work before it, the frame rate shown is the rate measured,
// live ripples on a big photo, a touch on it, what the page does where the
// engine lacks something, the layout at a desktop's, a phone's and a wide
// screen's size, and no accessibility violation axe-core finds, light and
// dark. With QTP_SCREENSHOTS=DIR, the page's screenshots into DIR.
//   QTP_PAGE=index.html QTP_WEB_CASES=qtp-web-cases node --test
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join} from 'node:path';
import {test} from 'node:test';

import * as page from './page_support.mjs';
import {effect, generatedPicture} from './page_support.mjs';

const session = page.chromiumSession('qtp-page-');
const {work, open, expectCanvasNative} = session;

// The repaints in the log, each [its settings, the calls it made].
const repaintLines = (p, kind) => p.evaluate((kind) => window.qtp.log.filter((l) => l.startsWith(kind + ' '))
  .map((l) => { const f = l.split(' ').slice(1).map(Number); return [f.slice(0, -1), f.at(-1)]; }), kind);
const painting = (p) => p.waitForFunction(() => /^Painting: /.test(document.getElementById('progress').textContent));
async function cancelled(p, repeat) {
  await p.evaluate(() => window.qtp.idle());
  const m = (await p.textContent('#progress')).match(/^Cancelled after (\d+) of (\d+) repaints\.$/);
  assert.ok(m, `cancelled shown: ${await p.textContent('#progress')}`);
  assert.equal(Number(m[2]), repeat);
  return Number(m[1]);
}

test('a slider moved twice during a long repaint, then Cancel: each older repaint stops', async () => {
  const p = await open();
  await generatedPicture(p, 2880, 1920);
  await effect(p, 'rounds', {radius: 1000, spacing: 3, repeat: 3000});
  await painting(p);
  await p.getByRole('slider', {name: 'Radius'}).focus();
  await p.keyboard.press('ArrowLeft');
  await p.keyboard.press('ArrowLeft');
  await p.click('#cancel');  // the last repaint queued behind a call, or started
  const calls = await cancelled(p, 3000);
  const lines = (await repaintLines(p, 'rounds')).slice(-3);
  assert.deepEqual(lines.map(([settings]) => settings), [[1000, 3], [999, 3], [998, 3]]);
  for (const [settings, made] of lines) assert.ok(made < 3000, `${settings}: ${made} calls of 3000`);
  assert.equal(lines[2][1], calls, 'the repaint cancelled is the last one');
  await expectCanvasNative(p, 'moved-twice');
  await p.close();
});

test('twenty quick slider moves: only the last repaint goes on, and Cancel stops it', async () => {
  const p = await open();
  await generatedPicture(p, 2880, 1920);
  await effect(p, 'squares', {dotSize: 20, repeat: 3000});
  await painting(p);
  await p.getByRole('slider', {name: 'Dot size'}).focus();
  for (let k = 0; k < 20; ++k) await p.keyboard.press('ArrowRight');
  await p.waitForFunction(() => window.qtp.log.at(-1).startsWith('squares 40 '));
  await painting(p);
  await p.click('#cancel');
  const calls = await cancelled(p, 3000);
  const lines = (await repaintLines(p, 'squares')).slice(-21);
  assert.deepEqual(lines.map(([[size]]) => size), Array.from({length: 21}, (_, k) => 20 + k));
  for (const [[size], made] of lines) assert.ok(made < 3000, `dot size ${size}: ${made} calls of 3000`);
  assert.equal(lines[20][1], calls);
  await expectCanvasNative(p, 'twenty-moves');
  await p.close();
});

// The page reads its clock through qtp.now, so the test holds the clock:
// 50 ms a step, each step after at least one more frame was presented.
// The frames presented at each clock reading are then known exactly,
// however fast the machine.
test('the frame rate shown is the frames presented in the last second, by the page\'s clock', async () => {
  const p = await open();
  await generatedPicture(p, 2880, 1920);
  await effect(p, 'ripples');
  await p.evaluate(() => {
    let now = 0;
    window.qtp.now = () => now;
    window.readAndStep = () => {
      const reading = [now, window.qtp.presented, document.getElementById('frames').textContent];
      now += 50;
      return reading;
    };
  });
  await p.click('#play');
  const readings = [];
  for (let k = 0; k < 40; ++k) {
    await p.waitForFunction((n) => window.qtp.presented > n, readings.at(-1)?.[1] ?? 0);
    readings.push(await p.evaluate(() => window.readAndStep()));
  }
  await p.click('#play');
  for (const [k, [now, presented, shown]] of readings.entries()) {
    if (now < 1000) {
      assert.match(shown, /measuring the frame rate$/, `at ${now} ms`);
    } else {
      const rate = presented - readings[k - 20][1];  // presented after the clock read now - 1000
      assert.match(shown, new RegExp(`, ${rate} frames a second$`), `at ${now} ms`);
    }
  }
  await p.close();
});

// Live ripples on a 2880x1920 photo run on the picture at the size shown;
// the rate is measured for the docs, not asserted.
test('live ripples on a big photo run at the size shown, and Save gives that frame', async (t) => {
  const p = await open('', {viewport: {width: 1280, height: 800}});
  await generatedPicture(p, 2880, 1920);
  const shown = await p.evaluate(() => {
    const r = document.getElementById('view').getBoundingClientRect();
    return [Math.round(r.width * devicePixelRatio), Math.round(r.height * devicePixelRatio)];
  });
  const sizes = await p.evaluate(() => window.qtp.log.filter((l) => l.startsWith('picture ')).at(-1));
  assert.equal(sizes, `picture ${shown[0]} ${shown[1]}`);
  const at = () => p.evaluate(() => [window.qtp.presented, performance.now()]);
  const start = await at();
  await p.waitForTimeout(3000);
  const end = await at();
  await p.click('#play');
  const fps = (end[0] - start[0]) * 1000 / (end[1] - start[1]);
  const line = `live ripples of a 2880x1920 picture shown at ${shown.join('x')}: ${fps.toFixed(1)} frames a second`;
  t.diagnostic(line);
  console.log(`# ${line}`);
  assert.match(await p.textContent('#saves'), new RegExp(`the frame shown, at the size shown: ${shown[0]} x ${shown[1]}`));
  const [download] = await Promise.all([p.waitForEvent('download'), p.click('#save')]);
  assert.equal(download.suggestedFilename(), `ripples-${shown[0]}x${shown[1]}.png`);
  const file = join(work, 'live.png');
  await download.saveAs(file);
  assert.deepEqual([readFileSync(file).readUInt32BE(16), readFileSync(file).readUInt32BE(20)], shown);
  await expectCanvasNative(p, 'live');
  await p.close();
});

// A touch on a big picture makes a splash a person sees: a disc of the
// module's splashes about 10 screen pixels across, wherever it lands.
test('a tap on a big picture splashes a disc of about 10 screen pixels', async () => {
  const p = await open('?paused', {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, hasTouch: true, isMobile: true});
  await generatedPicture(p, 2880, 1920);
  await effect(p, 'ripples');
  const box = await p.locator('#view').boundingBox();
  await p.tap('#view', {position: {x: box.width / 2, y: box.height / 2}});
  const {points, width} = await p.evaluate(() => ({
    points: window.qtp.log.filter((l) => l.startsWith('splash ')).map((l) => l.split(' ').slice(1, 3).map(Number)),
    width: Number(window.qtp.log.filter((l) => l.startsWith('picture ')).at(-1).split(' ')[1])}));
  const xs = points.map(([x]) => x), reach = Math.max(...xs) - Math.min(...xs) + 2 * 4;  // a splash: 4 cells out
  const across = reach * box.width / width;
  assert.ok(across >= 8 && across <= 16, `the splash ${across.toFixed(1)} screen pixels across`);
  await p.click('#step');
  await expectCanvasNative(p, 'tap');
  await p.close();
});

// An engine without wasm SIMD, OffscreenCanvas and CompressionStream, made
// of Chromium by taking them away before the page runs: the page says what
// is missing, runs the scalar module, has the worker post the pixels back
// and turns Save off, and its pixels are still the native module's.
test('where the engine lacks something, the page says so and falls back', async () => {
  const p = await session.browser.newPage({viewport: {width: 1100, height: 760}});
  await p.addInitScript(() => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
    delete window.CompressionStream;
    const validate = WebAssembly.validate;
    WebAssembly.validate = (bytes) => (window.QTP_EMBEDDED && bytes.length === atob(window.QTP_EMBEDDED.simd).length
      ? false : validate(bytes));
  });
  await p.goto(page.pageUrl + '?paused');
  await p.evaluate(() => window.qtp.ready);
  assert.equal(await p.textContent('#error'), '');
  assert.match(await p.textContent('#variant'), /scalar/);
  const notes = await p.textContent('#engine');
  for (const said of [/no WebAssembly SIMD/, /cannot hand the canvas/, /cannot compress a PNG/]) assert.match(notes, said);
  assert.equal(await p.isDisabled('#save'), true);
  await effect(p, 'rounds', {repeat: 2});
  await expectCanvasNative(p, 'fallbacks-rounds');
  await effect(p, 'ripples');
  for (let k = 0; k < 5; ++k) await p.click('#step');
  await expectCanvasNative(p, 'fallbacks-ripples');
  await p.close();
});

const layouts = [[1280, 800], [390, 844], [3840, 1000]];
const controlsBoxes = (p) => p.evaluate(() => Object.fromEntries(['view', 'controls'].map((id) => {
  const r = document.getElementById(id).getBoundingClientRect();
  return [id, {x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom}];
})));

// The controls beside the picture at any width (and close to it), under it
// on a phone; the picture stays put whichever effect's controls show; on a
// touch screen every control at least 44 px tall; ripples start paused
// where the reader asks for less motion.
test('the layout at a desktop\'s, a phone\'s and a wide screen\'s size', async () => {
  for (const [width, height] of layouts) {
    const phone = width < 720;
    const p = await open('', {viewport: {width, height}, hasTouch: phone, isMobile: phone});
    const at = await controlsBoxes(p);
    if (phone) {
      assert.ok(at.controls.y >= at.view.bottom, 'the controls below the picture on a phone');
      assert.ok(at.view.width > 0.8 * width, `the picture ${at.view.width} px wide of ${width}`);
      await p.evaluate(() => { document.getElementById('about').open = true; });
      const small = await p.evaluate(() => [...document.querySelectorAll('button, select, input, summary, .choice, .file')]
        .filter((el) => el.offsetParent && el.type !== 'radio' && el.type !== 'file')
        .map((el) => [el.id || el.textContent.trim(), el.getBoundingClientRect().height]).filter(([, h]) => h < 44));
      assert.deepEqual(small, [], 'tap targets under 44 px');
    } else {
      const gap = at.controls.x - at.view.right;
      assert.ok(gap > 0 && gap < 60, `the controls ${gap} px beside the picture at ${width}`);
      assert.ok(at.view.width > 0.55 * Math.min(width, 1.5 * height), `the picture ${at.view.width} px wide`);
      for (const name of ['squares', 'rounds', 'picture', 'ripples']) {
        await effect(p, name);
        assert.deepEqual((await controlsBoxes(p)).view, at.view, `the picture moved for ${name}`);
      }
    }
    await p.close();
  }
  const still = await open('', {viewport: {width: 1280, height: 800}, reducedMotion: 'reduce'});
  assert.equal(await still.textContent('#play'), 'Play');
  assert.equal(await still.evaluate(() => window.qtp.frames), 0);
  await still.close();
});

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
test('axe-core finds no violation, light and dark, at a desktop\'s and a phone\'s size, the disclosure open', async () => {
  for (const [width, height] of layouts.slice(0, 2)) {
    for (const colorScheme of ['light', 'dark']) {
      const p = await open('?paused', {viewport: {width, height}, colorScheme});
      await p.evaluate(() => { document.getElementById('about').open = true; });
      await p.addScriptTag({content: axeSource});
      const violations = await p.evaluate(async () => (await window.axe.run(document)).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      assert.deepEqual(violations, [], `${width}x${height} ${colorScheme}`);
      await p.close();
    }
  }
});

// QTP_SCREENSHOTS=docs writes web-page.png (1280x800), web-page-phone.png
// (390x844, the whole page, dark) and web-page-wide.png (3840x1000).
test('the page as a person sees it', {skip: !process.env.QTP_SCREENSHOTS && 'QTP_SCREENSHOTS not set'}, async () => {
  for (const [[width, height], name, colorScheme] of [[layouts[0], 'web-page', 'light'],
    [layouts[1], 'web-page-phone', 'dark'], [layouts[2], 'web-page-wide', 'light']]) {
    const phone = width < 720;
    const p = await open('', {viewport: {width, height}, colorScheme, hasTouch: phone, isMobile: phone});
    await p.waitForFunction(() => window.qtp.frames >= 90);
    await p.screenshot({path: join(process.env.QTP_SCREENSHOTS, `${name}.png`), fullPage: phone});
    await p.close();
  }
});
