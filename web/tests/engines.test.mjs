// The page in the other engines, opened from disk: Firefox ESR (Debian's
// firefox-esr, driven through WebDriver BiDi by puppeteer-core) and WebKit
// (Debian's WebKitGTK, driven through WebKitWebDriver by selenium-webdriver;
// it needs a display, so ctest runs it under xvfb-run). A smoke test each:
// the page loads and its worker runs, the variant is the one the engine's own
// feature detection gives, one call of each effect and a touch of the water
// give the native module's bits, and what the engine cannot do the page
// says under "About this build".
//   QTP_ENGINE=firefox|webkit QTP_PAGE=index.html QTP_WEB_CASES=qtp-web-cases node --test
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, test} from 'node:test';

import puppeteer from 'puppeteer-core';
import {Builder, Origin} from 'selenium-webdriver';
import {Pointer} from 'selenium-webdriver/lib/input.js';

import {expectCanvasNative, pageUrl} from './page_support.mjs';

const engine = process.env.QTP_ENGINE;
const work = mkdtempSync(join(tmpdir(), `qtp-${engine}-`));
const closing = [];
after(async () => {
  for (const close of closing.reverse()) await close();
  rmSync(work, {recursive: true, force: true});
});

// A page in the engine, as an object with evaluate(fn, arg) (fn run in the
// page, its promise awaited) and tap(x, y) (a touch at page coordinates).
const engines = {
  async firefox() {
    const browser = await puppeteer.launch({browser: 'firefox', headless: true,
      executablePath: process.env.QTP_FIREFOX ?? '/usr/bin/firefox-esr'});
    closing.push(() => browser.close());
    const p = await browser.newPage();
    const errors = [];
    p.on('pageerror', (e) => errors.push(e.message));
    await p.setViewport({width: 1100, height: 760});
    return {
      errors,
      goto: (url) => p.goto(url),
      evaluate: (fn, arg) => p.evaluate(fn, arg),
      tap: (x, y) => p.touchscreen.tap(x, y),
    };
  },
  async webkit() {
    const port = await freePort();
    const server = spawn(process.env.QTP_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver', [`--port=${port}`],
      {stdio: 'ignore'});
    closing.push(() => server.kill());
    await until(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {args: ['--automation'],
        binary: process.env.QTP_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'},
    }).build();
    closing.push(() => driver.quit());
    await driver.manage().window().setRect({width: 1100, height: 760});
    const evaluate = async (fn, arg) => {
      const answer = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0])).then((value) => done({value}), (e) => done({error: String(e)}));`, arg);
      if ('error' in answer) throw new Error(answer.error);
      return answer.value;
    };
    return {
      errors: [],
      goto: (url) => driver.get(url),
      evaluate,
      tap: (x, y) => {
        const finger = new Pointer('finger', Pointer.Type.TOUCH);
        return driver.actions({async: true}).insert(finger,
          finger.move({x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT}), finger.press(), finger.release())
          .perform();
      },
    };
  },
};

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const {port} = s.address(); s.close(() => resolve(port)); });
  });
}
async function until(ready) {
  for (let k = 0; k < 100; ++k) {
    try {
      if (await ready()) return;
    } catch {}
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${engine}: its driver did not start`);
}

// The page's controls, worked as a person does (checked, set, clicked),
// from inside the page: the drivers' own input differs most between them.
const choose = (p, effect, settings = {}) => p.evaluate(([effect, settings]) => {
  const radio = document.querySelector(`input[name=effect][value=${effect}]`);
  radio.checked = true;
  radio.dispatchEvent(new Event('change', {bubbles: true}));
  for (const [id, v] of Object.entries(settings)) {
    const box = document.getElementById(`${id}N`);
    box.value = String(v);
    box.dispatchEvent(new Event('change', {bubbles: true}));
  }
}, [effect, settings]);
const click = (p, id) => p.evaluate((id) => document.getElementById(id).click(), id);
const text = (p, id) => p.evaluate((id) => document.getElementById(id).textContent, id);

test(`the page in ${engine}: the variant it detects, each effect and a touch give the native bits`, {timeout: 240000},
  async (t) => {
    const p = await engines[engine]();
    await p.goto(pageUrl + '?paused');
    await p.evaluate(() => window.qtp.ready);  // the worker answered its first message
    assert.deepEqual(p.errors, []);
    assert.equal(await text(p, 'error'), '');
    const can = await p.evaluate(() => ({
      simd: WebAssembly.validate(Uint8Array.from(atob(window.QTP_EMBEDDED.simd), (c) => c.charCodeAt(0))),
      offscreen: Boolean(document.createElement('canvas').transferControlToOffscreen),
      compress: typeof CompressionStream === 'function',
    }));
    t.diagnostic(`${engine}: ${JSON.stringify(can)}; the page says: ${await text(p, 'engine')}`);
    assert.match(await text(p, 'variant'), can.simd ? /SIMD128/ : /scalar/);
    const notes = await text(p, 'engine');
    for (const [able, said] of [[can.simd, /no WebAssembly SIMD/], [can.offscreen, /cannot hand the canvas/],
      [can.compress, /cannot compress a PNG/]])
      assert.equal(said.test(notes), !able, `${engine}: the page's notes "${notes}" against ${said}`);

    await choose(p, 'squares', {repeat: 1});
    await expectCanvasNative(p, work, 'squares');
    await choose(p, 'rounds', {repeat: 1});
    await expectCanvasNative(p, work, 'rounds');
    await choose(p, 'ripples');
    await click(p, 'step');
    await expectCanvasNative(p, work, 'ripples');

    const box = await p.evaluate(() => {
      const view = document.getElementById('view'), r = view.getBoundingClientRect();
      view.addEventListener('pointerdown', (e) => { window.touchedBy = e.pointerType; }, {once: true});
      return {x: r.x + r.width * 0.4, y: r.y + r.height * 0.6};
    });
    await p.tap(box.x, box.y);
    await p.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    // WebKitGTK's driver delivers a touch pointer's actions as mouse events.
    const pointerType = {firefox: 'touch', webkit: 'mouse'}[engine];
    assert.deepEqual(await p.evaluate(() => [window.qtp.touches, window.touchedBy]), [1, pointerType],
      `${engine}: a touch reached the page`);
    await click(p, 'step');
    const log = await p.evaluate(() => window.qtp.log);
    assert.ok(log.some((l) => l.startsWith('splash ')), log.join('\n'));
    await expectCanvasNative(p, work, 'touched');
  });
