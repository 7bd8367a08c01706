// The native module's answers for the API's tests: qtp-web-cases run
// replays each case (a picture, then its steps) on one thread, so the
// random sequence runs on from case to case as it does through one
// Effects instance, and writes each case's destination after its steps.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

// cases: [{width, height, src: Uint32Array, steps: ['blank ffffff', 'squares 3 1', ...]}];
// answers each case's destination words.
export function nativeRun(cases) {
  const work = mkdtempSync(join(tmpdir(), 'qtp-native-'));
  try {
    const lines = [];
    cases.forEach(({width, height, src, steps}, i) => {
      const file = join(work, `picture${i}.words`);
      writeFileSync(file, src);
      lines.push(`picture ${width} ${height} ${file}`, ...steps, 'write');
    });
    writeFileSync(join(work, 'request'), lines.join('\n') + '\n');
    execFileSync(process.env.QTP_WEB_CASES, ['run', join(work, 'request'), join(work, 'out')]);
    const bytes = readFileSync(join(work, 'out'));
    const all = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    let at = 0;
    return cases.map(({width, height}) => all.slice(at, (at += width * height)));
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
}

// A picture of every kind of word, the same each time.
export const picture = (count) => new Uint32Array(count).map((_, i) => Math.imul(i + 1, 2654435761) >>> 0);
