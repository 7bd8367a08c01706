// The page's effects, off the page's thread: this worker holds the module
// instance, the picture's words, the painted destination and the ripple
// animation, and draws them into the page's canvas (an OffscreenCanvas the
// page hands over where the browser has one) or posts the pixels back.
// Messages run in the order the page sent them, so the page's log of calls
// stays the instance's; a repaint of dots gives the worker's turn to the
// next message every 12 ms, and any message but a splash stops it there.
import {Effects, instantiate, toImageData} from './effects.js';

let effects = null, canvas = null, ctx = null, image = null;
let picture = null, painted = null, ripples = null, alpha = 'opaque';
let job = 0;  // the repaint running; a newer number stops it
let showing = null;  // the words last shown: the picture's or painted

const post = (message, transfer = []) => postMessage(message, transfer);

// The words on the canvas, or back to the page as RGBA bytes.
function show(words) {
  showing = words;
  const {width, height} = picture;
  if (!image || image.width !== width || image.height !== height) image = new ImageData(width, height);
  toImageData(words, width, height, {alpha, into: image});
  if (ctx) {
    ctx.putImageData(image, 0, 0);
  } else {
    const rgba = image.data.slice();
    post({op: 'pixels', rgba, width, height}, [rgba.buffer]);
  }
}

async function dots({id, effect, args, repeat, blank}) {
  const mine = ++job;
  if (blank === null) painted.set(picture.words);
  else painted.fill(blank);
  let calls = 0, since = performance.now(), shown = since;
  for (; calls < repeat; ++calls) {
    if (performance.now() - since > 12) {
      if (performance.now() - shown > 100) show(painted), shown = performance.now();
      post({op: 'progress', id, calls, repeat});
      await new Promise((resolve) => setTimeout(resolve, 0));
      since = performance.now();
      if (job !== mine) break;
    }
    if (effect === 'squares') effects.squares(picture.words, painted, picture.width, args[0]);
    else effects.rounds(picture.words, painted, picture.width, args[0], args[1]);
  }
  show(painted);
  post({op: 'done', id, calls, repeat, cancelled: calls < repeat});
}

const handlers = {
  async init({bytes, build, offscreen}) {
    effects = new Effects(await instantiate(bytes), build);
    if (offscreen) canvas = offscreen, ctx = canvas.getContext('2d');
  },
  picture({words, width, height}) {
    picture = {words, width, height};
    if (canvas) canvas.width = width, canvas.height = height;
    if (ripples) ripples.dispose();
    ripples = effects.ripples(width, height);
    painted = new Uint32Array(words.length);
    showing = words;
  },
  show() {
    show(showing);
  },
  showPicture() { show(picture.words); },
  dots,
  frame({maxDrops}) {
    ripples.frame(picture.words, painted, maxDrops);
    show(painted);
  },
  splash({x, y, strength}) { ripples.splash(x, y, strength); },
  calm() {
    ripples.reset();
    show(picture.words);
  },
  // The canvas's RGBA bytes and the words shown (for saving and the tests).
  read() {
    return {words: showing.slice(), rgba: ctx ? ctx.getImageData(0, 0, canvas.width, canvas.height).data : null};
  },
  cancel() {},
  sync() {},
};

let queue = Promise.resolve();
onmessage = ({data}) => {
  if (data.op !== 'splash' && data.op !== 'read' && data.op !== 'sync') job += 1;  // stops a running repaint
  // Each message after the one before (a repaint yields inside its own turn).
  const run = async () => {
    try {
      if (data.alpha) alpha = data.alpha;
      const answer = await handlers[data.op](data);
      if (data.reply !== undefined) post({op: 'reply', reply: data.reply, answer});
    } catch (e) {
      post({op: 'error', message: String(e.message ?? e), reply: data.reply});
    }
  };
  queue = queue.then(run);
};
