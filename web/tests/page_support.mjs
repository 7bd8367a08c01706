// What the page's tests in Chromium share: the browser, a page opened from
// disk and ready, the effect and its settings chosen as a person does, a
// picture made in the page, and the canvas against the native module's
// output for the calls the page logged (qtp-web-cases run replays them).
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before} from 'node:test';
import {pathToFileURL} from 'node:url';

import {chromium} from 'playwright-core';

export const pageUrl = pathToFileURL(process.env.QTP_PAGE).href;

// One Chromium and a scratch folder for the test file that calls this,
// started before its first test and gone after its last; the helpers below
// bound to them.
export function chromiumSession(prefix) {
  const session = {work: mkdtempSync(join(tmpdir(), prefix)), browser: undefined};
  before(async () => {
    session.browser = await chromium.launch(
        {executablePath: process.env.QTP_CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox']});
  });
  after(async () => {
    await session.browser?.close();
    rmSync(session.work, {recursive: true, force: true});
  });
  session.open = (query, context) => open(session.browser, query, context);
  session.nativeRgba = (p, name, keepAlpha) => nativeRgba(p, session.work, name, keepAlpha);
  session.expectCanvasNative = (p, name) => expectCanvasNative(p, session.work, name);
  return session;
}

export async function open(browser, query = '?paused', context = {viewport: {width: 1100, height: 760}}) {
  const p = await browser.newPage(context);
  const errors = [];
  p.on('pageerror', (e) => errors.push(e.message));
  await p.goto(pageUrl + query);
  await p.evaluate(() => window.qtp.ready);
  assert.deepEqual(errors, []);
  assert.equal(await p.textContent('#error'), '');
  return p;
}

// The native module's destination after the page's calls, as RGBA bytes
// the way the page shows them (opaque), or with the module's alpha bytes.
export async function nativeRgba(p, work, name, keepAlpha = false) {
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

export async function expectCanvasNative(p, work, name) {
  await p.evaluate(() => window.qtp.idle());
  const canvas = Buffer.from(await p.evaluate(() => window.qtp.canvasBase64()), 'base64');
  const native = await nativeRgba(p, work, name);
  assert.equal(canvas.length, native.length, `${name}: canvas size`);
  const first = canvas.findIndex((b, i) => b !== native[i]);
  assert.equal(first, -1, `${name}: the canvas differs from native output at byte ${first}`);
}

export async function effect(p, name, settings = {}) {
  await p.check(`input[name=effect][value=${name}]`);
  for (const [id, v] of Object.entries(settings)) {
    await p.fill(`#${id}N`, String(v));
    await p.dispatchEvent(`#${id}N`, 'change');
  }
}

export async function ripples(p, frames) {
  await effect(p, 'ripples');
  for (let k = 0; k < frames; ++k) await p.click('#step');
  assert.match(await p.textContent('#frames'), new RegExp(`^frame ${frames}\\b`));
}

// A width x height picture of a diagonal gradient, made in the page and
// set as a person's file would be.
export async function generatedPicture(p, width, height) {
  await p.evaluate(async ([width, height]) => {
    const c = new OffscreenCanvas(width, height), g = c.getContext('2d');
    const grad = g.createLinearGradient(0, 0, width, height);
    grad.addColorStop(0, '#136'), grad.addColorStop(1, '#fc6');
    g.fillStyle = grad;
    g.fillRect(0, 0, width, height);
    await window.qtp.setPicture(await c.convertToBlob(), `${width}x${height}`);
  }, [width, height]);
}

// The "About this build" disclosure opened, as a click on it does.
export async function openAbout(p) {
  if (!(await p.evaluate(() => document.getElementById('about').open))) await p.click('#about summary');
}
