// The npm package as a user gets it: npm pack in the wasm build's web
// folder, the tarball installed offline into a new folder, and used there
// from node (ES modules, load() reading the .wasm beside the package), from
// a plain page in headless Chromium without a bundler, and from a small app
// bundled by Vite and by esbuild for the browser; its types compiled with
// typescript against a file that uses every function, with and without the
// DOM library.
//   QTP_WASM_DIR=build/wasm/web QTP_WEB_SOURCE=web QTP_WEB_CASES=build/linux-i386/bin/qtp-web-cases node --test
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {nativeRun, picture} from './native.mjs';

const dir = process.env.QTP_WASM_DIR, source = process.env.QTP_WEB_SOURCE;
const work = mkdtempSync(join(tmpdir(), 'qtp-package-'));
const app = join(work, 'app');
let tarball;

before(() => {
  const packed = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work], {cwd: dir}).toString());
  tarball = packed[0];
  execFileSync('mkdir', [app]);
  writeFileSync(join(app, 'package.json'), JSON.stringify({name: 'app', private: true, type: 'module'}));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', join(work, tarball.filename)], {cwd: app});
});
after(() => rmSync(work, {recursive: true, force: true}));

test('the tarball holds the package\'s files and nothing else', () => {
  const files = tarball.files.map((f) => f.path).sort();
  assert.deepEqual(files, ['LICENSE', 'QuelvarinTestPlugin-scalar.wasm', 'QuelvarinTestPlugin-simd.wasm', 'README.md',
    'arguments.js', 'defaults.js', 'effects.d.ts', 'effects.js', 'host.js', 'image-form.js', 'module-file-node.js', 'module-file.js', 'package.json',
    'slot-module.js']);
  const project = readFileSync(join(source, '..', 'CMakeLists.txt'), 'utf8').match(/VERSION (\d+\.\d+\.\d+)/)[1];
  assert.equal(tarball.version, project);
});

test('installed, it runs from node by its name', () => {
  writeFileSync(join(app, 'use.mjs'), `
    import {load, defaults} from 'quelvarin-test-plugin';
    const fx = await load();
    const {width, height} = {width: 40, height: 30};
    const image = {data: new Uint8ClampedArray(4 * width * height).fill(200), width, height};
    const dots = fx.rounds(image, {radius: 3, spacing: 2, canvas: 'black'});
    const water = fx.ripples(width, height);
    water.splash(20, 15);
    water.frame(image);
    console.log(JSON.stringify({variant: fx.variant, sum: fx.add(40, 2), size: [dots.width, dots.height],
      d: defaults(width, height).radius}));
  `);
  const out = JSON.parse(execFileSync('node', ['use.mjs'], {cwd: app}).toString());
  assert.deepEqual(out, {variant: 'simd', sum: 42, size: [40, 30], d: 4});
  // ES modules only: require() of it works where node loads them synchronously.
  if (process.features.require_module) {
    writeFileSync(join(app, 'use.cjs'), `require('quelvarin-test-plugin').load().then((fx) => console.log(fx.add(40, 2)));`);
    assert.equal(execFileSync('node', ['use.cjs'], {cwd: app}).toString().trim(), '42');
  }
});

// A static server of a folder, as any would serve the page.
async function serve(root) {
  const types = {html: 'text/html', js: 'text/javascript', wasm: 'application/wasm'};
  const server = createServer((request, response) => {
    try {
      const name = new URL(request.url, 'http://x').pathname.replace(/\.\./g, '');
      const body = readFileSync(join(root, name));
      response.writeHead(200, {'content-type': types[name.split('.').pop()] ?? 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, url: `http://127.0.0.1:${server.address().port}`};
}
async function browse(run) {
  const {chromium} = await import(join(source, 'node_modules/playwright-core/index.mjs'));
  const browser = await chromium.launch({executablePath: process.env.QTP_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox']});
  try {
    return await run(await browser.newPage());
  } finally {
    await browser.close();
  }
}

test('bundled by Vite and by esbuild for the browser, with no warning: the native bits, one module fetched', async () => {
  const [w, h] = [40, 30], src = picture(w * h);
  writeFileSync(join(app, 'main.js'), `
    import {load} from 'quelvarin-test-plugin';
    (async () => {
      const fx = await load();
      const src = new Uint32Array(${JSON.stringify([...src])});
      const dst = new Uint32Array(src.length).fill(0x00ffffff);
      fx.squares(src, dst, ${w}, 3);
      const fetched = performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.endsWith('.wasm'));
      window.answer = {variant: fx.variant, dst: [...dst], fetched};
    })();
  `);
  writeFileSync(join(app, 'index.html'), '<!doctype html><script type="module" src="/main.js"></script>');
  const quiet = (what, out) => assert.equal(out.stderr.toString().trim(), '', `${what} wrote to stderr`);
  const vite = spawnSync('node', [join(source, 'node_modules/vite/bin/vite.js'), 'build'], {cwd: app});
  assert.equal(vite.status, 0, vite.stderr.toString());
  quiet('vite', vite);
  const esbuild = spawnSync(join(source, 'node_modules/.bin/esbuild'), ['main.js', '--bundle', '--platform=browser',
    '--format=esm', '--outdir=esbuild', '--log-level=warning'], {cwd: app});
  assert.equal(esbuild.status, 0, esbuild.stderr.toString());
  quiet('esbuild', esbuild);
  // esbuild's own default output, a classic script with no import.meta: the
  // modules are found beside the page.
  const iife = spawnSync(join(source, 'node_modules/.bin/esbuild'), ['main.js', '--bundle', '--platform=browser',
    '--outdir=esbuild-iife', '--log-level=warning'], {cwd: app});
  assert.equal(iife.status, 0, iife.stderr.toString());
  quiet('esbuild (its default format)', iife);
  // esbuild leaves new URL(..., import.meta.url) as it is: the modules go beside the bundle.
  for (const [bundle, script] of [['esbuild', '<script type="module" src="main.js"></script>'], ['esbuild-iife', '<script src="main.js"></script>']]) {
    for (const b of ['simd', 'scalar'])
      copyFileSync(join(app, `node_modules/quelvarin-test-plugin/QuelvarinTestPlugin-${b}.wasm`), join(app, bundle, `QuelvarinTestPlugin-${b}.wasm`));
    writeFileSync(join(app, bundle, 'index.html'), `<!doctype html>${script}`);
  }
  const scripts = [...readdirSync(join(app, 'dist/assets')).map((f) => join(app, 'dist/assets', f)), join(app, 'esbuild/main.js'),
    join(app, 'esbuild-iife/main.js')];
  for (const f of scripts.filter((f) => f.endsWith('.js')))
    assert.ok(!readFileSync(f, 'utf8').includes('node:'), `${f} names a node: module`);
  const [native] = nativeRun([{width: w, height: h, src, steps: ['blank ffffff', 'squares 3 1']}]);
  await browse(async (p) => {
    for (const bundle of ['dist', 'esbuild', 'esbuild-iife']) {
      const {server, url} = await serve(join(app, bundle));
      try {
        await p.goto(`${url}/index.html`);
        await p.waitForFunction(() => window.answer);
        const answer = await p.evaluate(() => window.answer);
        assert.equal(answer.variant, 'simd', bundle);
        assert.deepEqual(answer.fetched.map((n) => n.replace(/.*\//, '').replace(/-[\w-]{8}\.wasm$/, '.wasm')),
          ['QuelvarinTestPlugin-simd.wasm'], `${bundle}: fetched only the SIMD module`);
        assert.deepEqual(new Uint32Array(answer.dst), native, `${bundle}: the native bits`);
      } finally {
        server.close();
      }
    }
  });
});

test('installed, it runs in a plain page without a bundler, and the README\'s example paints the photo', async () => {
  writeFileSync(join(app, 'plain.html'), `<!doctype html><script type="module">
    import {load} from './node_modules/quelvarin-test-plugin/effects.js';
    const fx = await load();
    const image = new ImageData(new Uint8ClampedArray(4 * 16 * 8).fill(255), 16, 8);
    const out = fx.squares(image, {dotSize: 2});
    window.answer = {variant: fx.variant, imageData: out instanceof ImageData, sum: fx.add(1, 2)};
  </script>`);
  // The README's browser example as it stands, on the built-in picture.
  const readme = readFileSync(join(app, 'node_modules/quelvarin-test-plugin/README.md'), 'utf8');
  writeFileSync(join(app, 'example.html'), readme.match(/```html\n([\s\S]*?)```/)[1]);
  copyFileSync(join(source, 'picture.png'), join(app, 'photo.jpg'));
  const {server, url} = await serve(app);
  try {
    await browse(async (p) => {
      await p.goto(`${url}/plain.html`);
      await p.waitForFunction(() => window.answer);
      assert.deepEqual(await p.evaluate(() => window.answer), {variant: 'simd', imageData: true, sum: 3});
      await p.goto(`${url}/example.html`);
      // Painted: the canvas the photo's size, most of it changed by the dots, and not one colour.
      await p.waitForFunction(async () => {
        const canvas = document.getElementById('canvas');
        if (canvas.width === 300) return false;
        const photo = await createImageBitmap(await (await fetch('photo.jpg')).blob());
        const plain = new OffscreenCanvas(photo.width, photo.height).getContext('2d');
        plain.drawImage(photo, 0, 0);
        const a = canvas.getContext('2d').getImageData(0, 0, photo.width, photo.height).data;
        const b = plain.getImageData(0, 0, photo.width, photo.height).data;
        let changed = 0, white = 0;
        for (let i = 0; i < a.length; i += 4) {
          if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) changed += 1;
          if (a[i] === 255 && a[i + 1] === 255 && a[i + 2] === 255) white += 1;
        }
        return changed > a.length / 8 && white < a.length / 4 * 0.99;
      }, null, {timeout: 30000});
    });
  } finally {
    server.close();
  }
});

test('the types cover every function, and wrong use does not compile', () => {
  const tsc = join(source, 'node_modules/typescript/bin/tsc');
  writeFileSync(join(app, 'use.ts'), `
    import {load, defaults, toWords, toImageData, chooseVariant, instantiate, Vm, Effects, Ripples,
      ArgumentError, PrimitiveFailed, type ImageLike} from 'quelvarin-test-plugin';
    const image: ImageLike = {data: new Uint8ClampedArray(16), width: 2, height: 2};
    async function main(bytes: Uint8Array): Promise<void> {
      const fx: Effects = await load({variant: 'scalar', sources: {scalar: bytes}});
      await load('simd');
      await load(null);
      const decoded = {data: new Uint8Array(16), width: 2, height: 2};  // as image decoders give
      fx.squares(decoded, null);
      const n: number = fx.add(1, 2) + fx.memoryBytes;
      const a = fx.squares(image, {dotSize: 2, calls: 3, canvas: 'picture', background: '#102030'});
      const b = fx.rounds(image, {radius: 2, spacing: 1, background: 'none'});
      const w: Uint32Array = fx.squares(new Uint32Array(4), new Uint32Array(4), 2, 1);
      fx.rounds(w, w, 2, 1, 1);
      const water: Ripples = fx.ripples(2, 2);
      water.splash(1, 1, 3);
      water.frame(image, {maxDrops: 10}).data;
      water.frame(w, w, 10);
      const {previous, current} = water.heights();
      water.reset();
      water.dispose();
      const d = defaults(2, 2);
      const words: Uint32Array = toWords(a, {background: 0xffffff});
      toImageData(words, 2, 2, {alpha: 'keep', into: b});
      const variant: 'simd' | 'scalar' = chooseVariant({scalar: bytes});
      const vm: Vm = await instantiate(bytes);
      vm.bind();
      const r = vm.call('primitiveAdd', Vm.integer(0), [Vm.integer(1), vm.integer(2 ** 40)]);
      console.log(n, d.maxDrops, previous.length + current.length, variant, r.failed, r.ops[0]?.text);
      fx.dispose();
      try { fx.add(1, 2); } catch (e) {
        if (e instanceof ArgumentError) console.log(e.argument, e.rule, e.value);
        if (e instanceof PrimitiveFailed) console.log(e.message);
      }
    }
    void main;
  `);
  writeFileSync(join(app, 'wrong.ts'), `
    import {load} from 'quelvarin-test-plugin';
    const fx = await load();
    fx.squares({data: new Uint8ClampedArray(4), width: 1, height: 1}, {dotSize: 'big'});
  `);
  writeFileSync(join(app, 'dom.ts'), `
    import {load} from 'quelvarin-test-plugin';
    declare const ctx: CanvasRenderingContext2D;
    const fx = await load();
    ctx.putImageData(fx.squares(ctx.getImageData(0, 0, 8, 8), {dotSize: 2}), 0, 0);
  `);
  const common = ['--noEmit', '--strict', '--target', 'es2022', '--module', 'nodenext', '--moduleResolution', 'nodenext'];
  // Without the DOM: ES2022 and node's types alone; with it, and no node
  // types (the app's folder has none).
  const nodeOnly = [...common, '--lib', 'es2022', '--typeRoots', join(source, 'node_modules/@types'), '--types', 'node'];
  const dom = [...common, '--lib', 'es2022,dom'];
  const compile = (options, file) => execFileSync('node', [tsc, ...options, file], {cwd: app, stdio: 'pipe'});
  for (const [options, files] of [[nodeOnly, ['use.ts']], [dom, ['use.ts', 'dom.ts']]]) {
    for (const file of files) {
      try {
        compile(options, file);
      } catch (e) {
        assert.fail(`${file} with ${options.join(' ')}:\n${e.stdout}`);
      }
    }
    assert.throws(() => compile(options, 'wrong.ts'), (e) => /wrong\.ts\(4,\d+\): error TS2322/.test(e.stdout.toString()));
  }
});
