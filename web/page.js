// The page: a picture, an effect and its settings, and the worker that runs
// the module (worker.js). The page keeps a log of the calls made on the
// worker's instance (in qtp-web-cases run's words), which its tests replay
// natively.
import {chooseVariant, defaults as defaultsFor, toWords} from './effects.js';  // inlined in the built page
import {encodePng} from './png.js';

const $ = (id) => document.getElementById(id);
const view = $('view');
const query = new URLSearchParams(location.search);
const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;

// What this browser cannot do, and what the page does instead (shown under
// "About this build").
const fallbacks = [];
// The effects run in a worker, so that no call of the module holds up the
// page: it draws into the canvas itself where the browser can hand it an
// OffscreenCanvas (?pixels asks it to post the pixels instead).
const canHandOver = Boolean(view.transferControlToOffscreen);
if (!canHandOver) fallbacks.push('This browser cannot hand the canvas to a worker: the worker posts each frame\'s pixels back.');
const offscreen = canHandOver && !query.has('pixels') ? view.transferControlToOffscreen() : null;
const ctx = offscreen ? null : view.getContext('2d', {willReadFrequently: true});
const canSave = typeof CompressionStream === 'function';
if (!canSave) fallbacks.push('This browser cannot compress a PNG: Save is off.');

// What the page bundles: the built page embeds the modules and the picture
// (window.QTP_EMBEDDED), so it opens from disk; served, it fetches them.
const embedded = window.QTP_EMBEDDED;
const decode64 = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
async function moduleBytes() {
  if (embedded) return {simd: decode64(embedded.simd), scalar: decode64(embedded.scalar)};
  const get = async (b) => new Uint8Array(await (await fetch(`QuelvarinTestPlugin-${b}.wasm`)).arrayBuffer());
  return {simd: await get('simd'), scalar: await get('scalar')};
}
const pictureUrl = embedded ? embedded.picture : 'picture.png';
const worker = embedded
  ? new Worker(URL.createObjectURL(new Blob([embedded.worker], {type: 'text/javascript'})))
  : new Worker(new URL('worker.js', location.href), {type: 'module'});

// The page's state for its tests: the log of calls, the words of each
// picture handed over, the frames asked for and presented, and the clock
// the frame rate is measured by (a test may put its own in).
const qtp = window.qtp = {log: [], sources: [], picture: null, frames: 0, presented: 0, touches: 0, ready: null,
  now: () => performance.now()};
let playing = !query.has('paused') && !reducedMotion;

// Messages to the worker; ask() answers its reply. The worker runs them in
// order, so the log of calls below is the order of the instance's calls.
const replies = new Map();
let replyCount = 0;
const send = (op, data = {}, transfer = []) => worker.postMessage({op, alpha: showAlpha(), ...data}, transfer);
const ask = (op, data = {}, transfer = []) => new Promise((resolve, reject) => {
  replies.set(++replyCount, {resolve, reject});
  send(op, {...data, reply: replyCount}, transfer);
});
let image = null;
worker.onerror = (e) => fail(new Error(`the effects' worker: ${e.message ?? 'failed to start'}`));
worker.onmessage = ({data}) => {
  if (data.op === 'pixels') {
    if (view.width !== data.width || view.height !== data.height) view.width = data.width, view.height = data.height;
    if (!image || image.width !== data.width || image.height !== data.height)
      image = ctx.createImageData(data.width, data.height);
    image.data.set(data.rgba);
    ctx.putImageData(image, 0, 0);
  } else if (data.op === 'progress' || data.op === 'done') {
    repaintReport(data);
  } else if (data.op === 'reply' || data.op === 'error') {
    const waiting = replies.get(data.reply);
    replies.delete(data.reply);
    if (data.op === 'reply') waiting?.resolve(data.answer);
    else if (waiting) waiting.reject(new Error(data.message));
    else fail(data);
  }
};

const effect = () => document.querySelector('input[name=effect]:checked').value;
function showAlpha() { return $('show').value === 'alpha' ? 'keep' : 'opaque'; }

// --- the picture ------------------------------------------------------------
async function decodePicture(blob) {
  const bitmap = await createImageBitmap(blob, {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
  const c = document.createElement('canvas');
  c.width = bitmap.width;
  c.height = bitmap.height;
  const g = c.getContext('2d', {willReadFrequently: true});
  g.drawImage(bitmap, 0, 0);
  return {width: c.width, height: c.height, canvas: c, rgba: g.getImageData(0, 0, c.width, c.height).data};
}

async function setPicture(blob, name) {
  let p;
  try {
    p = await decodePicture(blob);
  } catch (e) {
    // The old picture stays, but its name goes: the status says what failed.
    $('status').textContent = `${name}: not a picture this browser can decode (${e.message ?? e})`;
    throw e;
  }
  p.name = name;
  p.words = new Map();
  qtp.picture = p;
  working = null;
  fitCanvas();
  defaults();
  render();
  $('status').textContent = `${name}, ${p.width} x ${p.height} pixels.`;
}
qtp.setPicture = setPicture;

// The picture the worker holds: the whole picture for dots, and for live
// ripples the picture at the size it is shown (in device pixels, never
// larger than it is), so that the water moves as smoothly on a big photo
// as on a small one. A new picture, size or alpha rule starts the calls
// afresh (and the ripples from calm water).
let working = null;  // {picture, width, height, background, words}
function workingSize(kind = effect()) {
  const p = qtp.picture;
  if (kind !== 'ripples') return {width: p.width, height: p.height};
  const shown = view.getBoundingClientRect().width * devicePixelRatio;
  const scale = Math.min(1, shown / p.width);
  return {width: Math.max(1, Math.round(p.width * scale)), height: Math.max(1, Math.round(p.height * scale))};
}
function prepareWorking() {
  const p = qtp.picture, size = workingSize(), background = $('alpha').value;
  if (working && working.picture === p && working.width === size.width && working.height === size.height &&
      working.background === background) return false;
  // Each size and rule's words made once a picture: the log holds every
  // picture handed over, so switching back and forth costs no more memory.
  const key = `${size.width}x${size.height} ${background}`;
  if (!p.words.has(key)) {
    let rgba = p.rgba;
    if (size.width !== p.width) {
      const c = document.createElement('canvas');
      c.width = size.width, c.height = size.height;
      const g = c.getContext('2d', {willReadFrequently: true});
      g.imageSmoothingQuality = 'high';
      g.drawImage(p.canvas, 0, 0, size.width, size.height);
      rgba = g.getImageData(0, 0, size.width, size.height).data;
    }
    p.words.set(key, toWords({data: rgba, width: size.width, height: size.height}, {background}));
  }
  const words = p.words.get(key);
  working = {picture: p, ...size, background, words};
  qtp.log.push(`picture ${size.width} ${size.height}`);
  qtp.sources.push(words);
  send('picture', {words: words.slice(), ...size});
  qtp.frames = 0;
  return true;
}

// The picture as large as the window allows beside the controls (below
// them on a phone), its proportions kept.
function fitCanvas() {
  const p = qtp.picture;
  if (!p) return;
  const phone = matchMedia('(max-width: 720px)').matches;
  const page = getComputedStyle($('page'));
  const padding = parseFloat(page.paddingLeft) + parseFloat(page.paddingRight);
  const column = phone ? 0 : $('controls').getBoundingClientRect().width + parseFloat(page.columnGap);
  const wide = document.documentElement.clientWidth - padding - column - 8;
  const high = phone ? 0.6 * innerHeight : innerHeight - 2 * parseFloat(page.paddingTop) - $('hint').offsetHeight - 24;
  const scale = Math.min(wide / p.width, high / p.height);
  view.style.width = `${Math.max(1, Math.floor(p.width * scale))}px`;
  view.style.height = `${Math.max(1, Math.floor(p.height * scale))}px`;
  placeAim();
}
let refit = 0;
addEventListener('resize', () => {
  fitCanvas();
  clearTimeout(refit);
  refit = setTimeout(() => { if (qtp.picture && effect() === 'ripples' && prepareWorking()) render(); }, 200);
});

// --- settings -----------------------------------------------------------------
// Each setting is a slider and a number box. The slider runs on a
// logarithmic scale over the box's range, so that small values get as much
// of it as large ones; the keys move the value itself: an arrow by one,
// Page Up and Down by a tenth (at least 10), Home and End to the ends.
const SETTINGS = {dotSize: 'pixel', radius: 'pixel', spacing: 'pixel', repeat: 'repaint', maxDrops: 'drop'};  // units
const SLIDER_STEPS = 1000;
const range = (id) => [Number($(id + 'N').min), Number($(id + 'N').max)];
function sliderToValue(id, position) {
  const [lo, hi] = range(id);
  return Math.round(lo * (hi / lo) ** (position / SLIDER_STEPS));
}
function valueToSlider(id, v) {
  const [lo, hi] = range(id);
  return Math.round(SLIDER_STEPS * Math.log(Math.min(hi, Math.max(lo, v)) / lo) / Math.log(hi / lo));
}
function setValue(id, v) {
  const [lo, hi] = range(id);
  v = Math.min(hi, Math.max(lo, Math.round(v)));
  $(id).value = valueToSlider(id, v);
  $(id).setAttribute('aria-valuetext', `${v} ${SETTINGS[id]}${v === 1 ? '' : 's'}`);
  $(id + 'N').value = v;
}
const value = (id) => Number($(id + 'N').value);
function keyStep(id, key) {
  const [lo, hi] = range(id), v = value(id), page = Math.max(10, Math.ceil(v / 10));
  return {ArrowRight: v + 1, ArrowUp: v + 1, ArrowLeft: v - 1, ArrowDown: v - 1, PageUp: v + page,
    PageDown: v - page, Home: lo, End: hi}[key];
}

// The renderer's defaults, scaled to the picture (one formula, defaults.js);
// the drops per frame to the picture the ripples run on.
function defaults() {
  const p = qtp.picture, d = defaultsFor(p.width, p.height), live = workingSize('ripples');
  for (const id of ['dotSize', 'radius', 'spacing']) setValue(id, d[id]);
  setValue('maxDrops', defaultsFor(live.width, live.height).maxDrops);
  setValue('repeat', effect() === 'rounds' ? 30 : 60);
}

function fail(e) {
  $('error').textContent = String(e.message ?? e);
  setPlaying(false);
}

// --- repaints of dots ---------------------------------------------------------
// The worker repaints dots a call at a time, reporting its progress; any
// later message to it (a new repaint, a ripple frame, Cancel) stops the
// repaint before its next call. Each repaint's log line counts the calls
// its reports say it made.
let repaint = null;  // {id, line, at}
let repaints = 0;
const stale = new Map();  // repaints replaced by other work, until their last report
function repaintReport({op, id, calls, repeat, cancelled}) {
  const job = repaint?.id === id ? repaint : stale.get(id);
  if (!job) return;
  qtp.log[job.at] = job.line(calls);
  if (job !== repaint) {  // a newer repaint shows its own progress
    if (op === 'done') stale.delete(id);
    return;
  }
  if (op === 'progress') {
    $('progress').textContent = `Painting: ${calls} of ${repeat} repaints done.`;
    return;
  }
  repaint = null;
  $('progress').textContent = cancelled ? `Cancelled after ${calls} of ${repeat} repaints.` : '';
  $('cancel').disabled = true;
}
qtp.idle = () => ask('sync');
function staleRepaint() {
  if (!repaint) return;
  stale.set(repaint.id, repaint);
  repaint = null;
  $('progress').textContent = '';
  $('cancel').disabled = true;
}
function paintDots(kind, blank) {
  const repeat = value('repeat');
  const args = kind === 'squares' ? [value('dotSize')] : [value('radius'), value('spacing')];
  const line = (k) => `${kind} ${args.join(' ')} ${k}`;
  const at = qtp.log.push(line(0)) - 1;
  repaint = {id: ++repaints, line, at};
  $('cancel').disabled = false;
  send('dots', {id: repaint.id, effect: kind, args, repeat, blank});
}

// Paints the current effect from scratch (dots), or shows the current frame.
function render() {
  if (!qtp.picture) return;
  $('error').textContent = '';
  const kind = effect();
  for (const el of document.querySelectorAll('[data-for]'))
    el.classList.toggle('hidden', !el.dataset.for.split(' ').includes(kind));
  $('hint').style.visibility = kind === 'ripples' ? '' : 'hidden';  // its room kept, so the picture stays put
  placeAim();
  prepareWorking();
  staleRepaint();
  if (kind === 'squares' || kind === 'rounds') {
    const canvas = $('canvas').value;
    let blank = null;
    if (canvas === 'picture') {
      qtp.log.push('copy');
    } else {
      // A blank destination as the renderer makes it: alpha 0.
      blank = canvas === 'white' ? 0x00ffffff : 0x00000000;
      qtp.log.push(`blank ${blank.toString(16)}`);
    }
    paintDots(kind, blank);
  } else {
    send(kind === 'ripples' && qtp.frames ? 'show' : 'showPicture');
  }
  describeSave();
}

// What Save gives: dots and the picture at its full size; ripples the frame
// shown, at the size shown (the same frames at full size would be another
// animation, with other splashes).
function describeSave() {
  const p = qtp.picture;
  $('saves').textContent = effect() === 'ripples' && working.width !== p.width
    ? `Save gives the frame shown, at the size shown: ${working.width} x ${working.height} pixels ` +
      `(the picture is ${p.width} x ${p.height}).`
    : `Save gives the picture at its full size, ${p.width} x ${p.height} pixels.`;
}

// --- ripples ------------------------------------------------------------------
// The frame rate shown is the frames presented in the last second by the
// page's clock, shown once the ripples have played a second.
const meter = {since: null, times: []};
function frameRate(now) {
  const t = meter.times;
  while (t.length && t[0] <= now - 1000) t.shift();
  return meter.since !== null && now - meter.since >= 1000 ? t.length : null;
}
function showFrames() {
  const rate = playing ? frameRate(qtp.now()) : null;
  $('frames').textContent = `frame ${qtp.frames}` + (rate !== null ? `, ${rate} frames a second` :
    playing ? ', measuring the frame rate' : '');
}
function setPlaying(on) {
  playing = on;
  $('play').textContent = on ? 'Pause' : 'Play';
  meter.since = on ? qtp.now() : null;
  meter.times = [];
  showFrames();
}

// One ripple frame; the log counts consecutive frames in one line. While
// playing, the next frame is asked for once the last one is presented.
let framing = null;
function frame() {
  staleRepaint();
  qtp.frames += 1;
  const last = qtp.log.at(-1), line = `ripples ${value('maxDrops')} `;
  if (last && last.startsWith(line)) qtp.log[qtp.log.length - 1] = line + (Number(last.slice(line.length)) + 1);
  else qtp.log.push(line + 1);
  showFrames();
  framing = ask('frame', {maxDrops: value('maxDrops')}).then(() => {
    qtp.presented += 1;
    meter.times.push(qtp.now());
    showFrames();
  }, fail).finally(() => { framing = null; });
}
function tick() {
  if (playing && effect() === 'ripples' && qtp.picture && !framing) frame();
  showFrames();
  requestAnimationFrame(tick);
}

// A touch of the water at (fx, fy), fractions of the picture: a disc of the
// module's splashes about 10 screen pixels across whatever the picture's
// size, written into the heights before the next frame (the log replays
// each). While paused it shows on the next frame.
function touch(fx, fy) {
  if (effect() !== 'ripples' || !working) return;
  const {width, height} = working;
  const perScreenPixel = width / view.getBoundingClientRect().width;
  const reach = Math.max(0, Math.round(6 * perScreenPixel) - 4);  // a splash itself reaches 4 cells
  const cx = Math.min(width - 1, Math.max(0, Math.floor(fx * width)));
  const cy = Math.min(height - 1, Math.max(0, Math.floor(fy * height)));
  const points = [];
  const steps = Math.floor(reach / 4);  // splashes 4 cells apart, the centre's always
  for (let j = -steps; j <= steps; ++j) {
    for (let i = -steps; i <= steps; ++i) {
      const ox = 4 * i, oy = 4 * j, x = cx + ox, y = cy + oy;
      if (ox * ox + oy * oy <= reach * reach && x >= 0 && y >= 0 && x < width && y < height) points.push([x, y]);
    }
  }
  send('splash', {points, strength: 7});
  for (const [x, y] of points) qtp.log.push(`splash ${x} ${y} 7`);
  qtp.touches += 1;
}
let dragged = null;  // the last splash of a drag: {x, y, at}
const fraction = (e) => {
  const r = view.getBoundingClientRect();
  return [(e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height];
};
view.addEventListener('pointerdown', (e) => {
  if (effect() !== 'ripples') return;
  view.setPointerCapture(e.pointerId);
  touch(...fraction(e));
  dragged = {x: e.clientX, y: e.clientY, at: e.timeStamp};
});
// A drag splashes along its way, every 12 screen pixels or 40 ms.
view.addEventListener('pointermove', (e) => {
  if (!dragged || !e.buttons) return;
  if (Math.hypot(e.clientX - dragged.x, e.clientY - dragged.y) < 12 && e.timeStamp - dragged.at < 40) return;
  touch(...fraction(e));
  dragged = {x: e.clientX, y: e.clientY, at: e.timeStamp};
});
for (const ends of ['pointerup', 'pointercancel']) view.addEventListener(ends, () => { dragged = null; });

// The keyboard's touch: an aim on the focused picture, moved by the arrow
// keys (a twentieth of the picture, Shift a hundredth), Enter or Space
// splashes there.
const aim = {x: 0.5, y: 0.5};
function placeAim() {
  const el = $('aim');
  el.hidden = document.activeElement !== view || !qtp.picture || effect() !== 'ripples';
  el.style.left = `${2 + aim.x * view.clientWidth}px`;
  el.style.top = `${2 + aim.y * view.clientHeight}px`;
}
view.addEventListener('focus', placeAim);
view.addEventListener('blur', placeAim);
view.addEventListener('keydown', (e) => {
  if (effect() !== 'ripples') return;
  const step = e.shiftKey ? 0.01 : 0.05;
  const move = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]}[e.key];
  if (move) {
    aim.x = Math.min(1, Math.max(0, aim.x + move[0]));
    aim.y = Math.min(1, Math.max(0, aim.y + move[1]));
    placeAim();
  } else if (e.key === 'Enter' || e.key === ' ') {
    touch(Math.min(aim.x, 0.999), Math.min(aim.y, 0.999));
  } else {
    return;
  }
  e.preventDefault();
});

// --- saving -----------------------------------------------------------------
async function save() {
  const {words, width, height} = await ask('read');
  const file = await encodePng(words, width, height, $('show').value === 'alpha');
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([file], {type: 'image/png'}));
  a.download = `${effect()}-${width}x${height}.png`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// --- the page's tests read these ---------------------------------------------
function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
qtp.canvasBase64 = async () => {
  const {rgba} = await ask('read');
  return base64(rgba ?? ctx.getImageData(0, 0, view.width, view.height).data);
};
qtp.sourcesBase64 = () => qtp.sources.map((w) => base64(new Uint8Array(w.buffer)));

// --- wiring -------------------------------------------------------------------
for (const id of Object.keys(SETTINGS)) {
  const slider = $(id), box = $(id + 'N');
  const changed = (v) => { setValue(id, v); if (id !== 'maxDrops') render(); };
  slider.addEventListener('input', () => changed(sliderToValue(id, Number(slider.value))));
  slider.addEventListener('keydown', (e) => {
    const v = keyStep(id, e.key);
    if (v === undefined) return;
    e.preventDefault();
    const [lo, hi] = range(id), next = Math.min(hi, Math.max(lo, v));
    if (next !== value(id)) changed(next);
  });
  box.addEventListener('change', () => changed(Math.round(Number(box.value)) || 1));
}
for (const radio of document.querySelectorAll('input[name=effect]')) {
  radio.addEventListener('change', () => {
    if (effect() === 'rounds' && value('repeat') === 60) setValue('repeat', 30);
    else if (effect() === 'squares' && value('repeat') === 30) setValue('repeat', 60);
    render();
  });
}
$('canvas').addEventListener('change', render);
$('cancel').addEventListener('click', () => send('cancel'));
$('show').addEventListener('change', render);
$('alpha').addEventListener('change', render);
$('defaults').addEventListener('click', () => { defaults(); render(); });
$('play').addEventListener('click', () => setPlaying(!playing));
$('step').addEventListener('click', () => {
  setPlaying(false);
  if (effect() !== 'ripples') document.querySelector('input[name=effect][value=ripples]').checked = true, render();
  frame();
});
$('calm').addEventListener('click', () => {
  send('calm');
  qtp.frames = 0;
  qtp.log.push('calm');
  render();
});
$('builtin').addEventListener('click', async () => setPicture(await (await fetch(pictureUrl)).blob(), 'Built-in picture'));
$('file').addEventListener('change', (e) => {
  const f = e.target.files[0];
  if (f) setPicture(f, f.name).catch(fail);
});
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const f = [...e.dataTransfer.files].find((x) => x.type.startsWith('image/'));
  if (f) setPicture(f, f.name).catch(fail);
});
document.addEventListener('paste', (e) => {
  const item = [...e.clipboardData.items].find((x) => x.type.startsWith('image/'));
  if (item) setPicture(item.getAsFile(), 'Pasted picture').catch(fail);
});
$('save').disabled = !canSave;
$('save').addEventListener('click', () => save().catch(fail));

qtp.ready = (async () => {
  const bytes = await moduleBytes();
  const asked = query.get('variant');
  const variant = asked ?? chooseVariant(bytes);
  if (!asked && variant !== 'simd') fallbacks.push('This browser has no WebAssembly SIMD: the scalar variant runs, with the same pixels.');
  await ask('init', {bytes: bytes[variant], variant, offscreen}, offscreen ? [offscreen] : []);
  $('variant').textContent = `This page runs the module's ${variant === 'simd' ? 'SIMD128' : 'scalar'} variant for WebAssembly` +
    (asked ? ', as the address asks.' : variant === 'simd' ? ', which this browser runs.' : '.');
  $('engine').textContent = fallbacks.join(' ') ||
    'This browser has all the page uses: WebAssembly SIMD, a canvas the worker draws into, and PNG compression.';
  await setPicture(await (await fetch(pictureUrl)).blob(), 'Built-in picture');
  setPlaying(playing);
  requestAnimationFrame(tick);
})().catch(fail);
