// The page's effects, off the page's thread: this worker holds the module
// instance, the picture's words, the painted destination and the ripple
// animation, and draws them into the page's canvas (an OffscreenCanvas the
// page hands over where the browser has one) or posts the pixels back.
// Messages run in the order the page sent them, so the page's log of calls
// stays the instance's. Every message but a splash, a read or a sync
// supersedes the repaints sent before it: each message is numbered as it
// arrives, and a repaint runs only while no newer number has arrived. A
// repaint gives the worker's turn to the messages waiting before it starts
// and every few milliseconds between its calls, so that it sees them.
import {Effects, instantiate, toImageData} from './effects.js';

let effects = null, canvas = null, ctx = null, image = null;
let picture = null, painted = null, ripples = null, alpha = 'opaque';
let showing = null;  // the words last shown: the picture's or painted
let newest = 0;  // the number of the newest superseding message to arrive

const post = (message, transfer = []) => postMessage(message, transfer);

// The rest of this turn to the messages waiting (a message port's task runs
// after them, without a timer's clamping).
const turn = new MessageChannel();
const turnOver = [];
turn.port1.onmessage = () => turnOver.shift()();
const yieldTurn = () => new Promise((resolve) => { turnOver.push(resolve); turn.port2.postMessage(0); });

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

// A repaint of dots from its blank or copied destination, a call at a time;
// `number` is its message's. It reports the calls it made when it ends,
// superseded or not (0 when superseded before it started).
async function dots({id, effect, args, repeat, blank}, number) {
  if (blank === null) painted.set(picture.words);
  else painted.fill(blank);
  const superseded = () => newest !== number;
  await yieldTurn();
  let calls = 0, since = performance.now(), shown = since;
  for (; calls < repeat && !superseded(); ++calls) {
    if (performance.now() - since > 8) {
      if (performance.now() - shown > 100) show(painted), shown = performance.now();
      post({op: 'progress', id, calls, repeat});
      await yieldTurn();
      since = performance.now();
      if (superseded()) break;
    }
    if (effect === 'squares') effects.squares(picture.words, painted, picture.width, args[0]);
    else effects.rounds(picture.words, painted, picture.width, args[0], args[1]);
  }
  show(painted);
  post({op: 'done', id, calls, repeat, cancelled: calls < repeat});
}

const handlers = {
  async init({bytes, variant, offscreen}) {
    effects = new Effects(await instantiate(bytes), variant);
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
  show() { show(showing); },
  showPicture() { show(picture.words); },
  dots,
  frame({maxDrops}) {
    ripples.frame(picture.words, painted, maxDrops);
    show(painted);
  },
  // A touch of the water: splashes at each point, before the next frame.
  splash({points, strength}) {
    for (const [x, y] of points) ripples.splash(x, y, strength);
  },
  calm() {
    ripples.reset();
    show(picture.words);
  },
  // The canvas's RGBA bytes and the words shown (for saving and the tests).
  read() {
    return {words: showing.slice(), width: picture.width, height: picture.height,
      rgba: ctx ? ctx.getImageData(0, 0, canvas.width, canvas.height).data : null};
  },
  cancel() {},
  sync() {},
};
const passive = new Set(['splash', 'read', 'sync']);

let queue = Promise.resolve();
onmessage = ({data}) => {
  const number = passive.has(data.op) ? newest : ++newest;
  // Each message after the one before (a repaint yields inside its own turn).
  const run = async () => {
    try {
      if (data.alpha) alpha = data.alpha;
      const answer = await handlers[data.op](data, number);
      if (data.reply !== undefined) post({op: 'reply', reply: data.reply, answer});
    } catch (e) {
      post({op: 'error', message: String(e.message ?? e), reply: data.reply});
    }
  };
  queue = queue.then(run);
};
