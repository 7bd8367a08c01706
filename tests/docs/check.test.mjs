// The documents' checker against two small repositories: one whose
// documents hold, and one with a fault of every kind planted in it.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {dirname, join} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {checkRepository, releaseFilesOf} from './check.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const fixture = (name) => join(here, 'fixtures', name);
const found = (root) => checkRepository(root).map((f) => `${f.file}:${f.line}: ${f.message}`);

test('documents that hold give no finding', () => {
  assert.deepEqual(found(fixture('good')), []);
});

test('every planted fault is found where it is, and nothing else', () => {
  const planted = [
    ['README.md:3', 'an HTML comment'],
    ['README.md:4', '--preset everything: no such workflow preset'],
    ['README.md:6', '--preset cross: no such build preset'],
    ['README.md:7', '--preset cross: no such test preset'],
    ['README.md:9', '`web/tool.cc` does not exist'],
    ['README.md:10', 'docs/guide.md has no heading #no-such-part'],
    ['README.md:10', 'docs/notes.md does not exist'],
    ['README.md:11', 'README.md has no heading #no-such-heading'],
    ['README.md:13', 'an empty section: "Empty" is followed by "Install"'],
    ['README.md:17', 'a placeholder line: TODO'],
    ['README.md:21', 'a placeholder line: To be written.'],
    ['README.md:23', 'an empty section: "Limits" ends the file'],
    ['docs/guide.md:3', 'an empty section: "Formats" is followed by "Options"'],
    ['docs/guide.md:5', 'an HTML comment'],
    ['docs/guide.md:11', 'a placeholder line: TBD'],
    ['docs/building.md:3', 'leaves out `Tool-<version>-win64.zip`'],
    ['docs/building.md:3', 'leaves out `demo-tool-kit-<version>.tgz`'],
    ['docs/building.md:3', "the web zip's row leaves out `tool.wasm`"],
    ['docs/building.md:15', "the presets' table names `plain`"],
  ];
  const findings = found(fixture('bad'));
  for (const [where, what] of planted) {
    assert.ok(
      findings.some((f) => f.startsWith(`${where}: `) && f.includes(what)),
      `not found: ${where}: ${what}\nfound:\n${findings.join('\n')}`,
    );
  }
  assert.equal(findings.length, planted.length, `found:\n${findings.join('\n')}`);
});

test('the command line names each finding and fails', () => {
  const check = (root) => execFileSync(process.execPath, [join(here, 'check.mjs'), root], {encoding: 'utf8'});
  const run = () => check(fixture('bad'));
  assert.throws(run, (e) => e.status === 1 && /^README\.md:3: an HTML comment$/m.test(e.stdout));
  check(fixture('good'));
});

test("the release's files are read from its own script", () => {
  assert.deepEqual(releaseFilesOf(fixture('good')), {
    archives: ['Tool-<version>-linux-x86_64.tar.gz', 'Tool-<version>-win64.zip'],
    webZip: 'Tool-<version>-web.zip',
    webFiles: ['index.html', 'tool.js', 'tool.wasm'],
    tarball: 'demo-tool-kit-<version>.tgz',
  });
});
