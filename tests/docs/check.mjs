// The documents' checker: what a reader follows must be there. It reads the
// project's documents (README.md, CHANGES.md, docs/*.md, web/README.md) and
// reports, each with its file and line:
// - a placeholder: an HTML comment, a section with nothing in it (a heading
//   followed directly by one of the same or a higher level, or by the end),
//   a line that says the text is still to come (TODO, TBD, "to be written"),
//   outside code spans, which name such words without meaning them;
// - a relative link whose file does not exist, or whose #anchor names no
//   heading of that file (anchors made as GitHub makes them);
// - a `--preset NAME` that CMakePresets.json does not define for that
//   command (cmake, cmake --build, ctest, cmake --workflow), or a row of a
//   table of presets (first column "preset") that names none;
// - a backquoted path into one of the repository's folders (`web/host.js`)
//   that does not exist, from the repository or from the document's folder;
// - a release section of docs/building.md that leaves out a file the release
//   writes (an archive of cmake/release-targets.txt, the web zip and the
//   files cmake/release.cmake puts in it, the npm tarball).
// Usage: node check.mjs <repository>; exit status 1 with a line per finding.
import {existsSync, readdirSync, readFileSync, statSync} from 'node:fs';
import {basename, dirname, join, relative, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

export function documentsOf(root) {
  const docs = ['README.md', 'CHANGES.md', 'web/README.md'];
  if (existsSync(join(root, 'docs'))) {
    for (const f of readdirSync(join(root, 'docs')).sort()) {
      if (f.endsWith('.md')) docs.push(`docs/${f}`);
    }
  }
  return docs.filter((d) => existsSync(join(root, d)));
}

// The lines of a Markdown file, each with whether it is inside a fenced
// code block (or is a fence itself).
function linesOf(text) {
  const lines = [];
  let fence = null;
  for (const raw of text.split('\n')) {
    const open = /^ {0,3}(`{3,}|~{3,})/.exec(raw);
    if (fence) {
      lines.push({text: raw, code: true});
      if (open && open[1][0] === fence[0] && open[1].length >= fence.length) fence = null;
    } else if (open) {
      fence = open[1];
      lines.push({text: raw, code: true});
    } else {
      lines.push({text: raw, code: false});
    }
  }
  return lines;
}

function headingOf(line) {
  if (line.code) return null;
  const m = /^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/.exec(line.text);
  return m ? {level: m[1].length, text: m[2]} : null;
}

// The anchor GitHub gives a heading: its text as shown, lower case, without
// punctuation, spaces made hyphens; a repeated one gets -1, -2, ...
function anchorsOf(text) {
  const anchors = new Set();
  const seen = new Map();
  for (const line of linesOf(text)) {
    const h = headingOf(line);
    if (!h) continue;
    const shown = h.text
      .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
      .replace(/`/g, '')
      .replace(/<[^>]+>/g, '')
      .replace(/\*/g, '');
    const slug = shown
      .toLowerCase()
      .replace(/[^\p{L}\p{N} _-]/gu, '')
      .replace(/ /g, '-');
    const n = seen.get(slug) ?? 0;
    seen.set(slug, n + 1);
    anchors.add(n === 0 ? slug : `${slug}-${n}`);
  }
  return anchors;
}

// Every preset name by the command that takes it.
export function presetsOf(root) {
  const json = JSON.parse(readFileSync(join(root, 'CMakePresets.json'), 'utf8'));
  const names = (list) => new Set((json[list] ?? []).filter((p) => !p.hidden).map((p) => p.name));
  return {
    configure: names('configurePresets'),
    build: names('buildPresets'),
    test: names('testPresets'),
    workflow: names('workflowPresets'),
  };
}

// Which command a --preset at `at` in `line` belongs to.
function commandAt(line, at) {
  const before = line.slice(0, at);
  const start = Math.max(before.lastIndexOf('cmake'), before.lastIndexOf('ctest'));
  if (start < 0) return null;
  const words = before.slice(start);
  if (words.startsWith('ctest')) return 'test';
  if (/--workflow\b/.test(words)) return 'workflow';
  if (/--build\b/.test(words)) return 'build';
  return 'configure';
}

// The folders the build writes, which hold nothing of the repository's own.
function generatedFolders(root) {
  const ignore = join(root, '.gitignore');
  const folders = new Set(['build', 'dist']);
  if (existsSync(ignore)) {
    for (const l of readFileSync(ignore, 'utf8').split('\n')) {
      const m = /^\/?([^/*\s]+)\/$/.exec(l.trim());
      if (m) folders.add(m[1]);
    }
  }
  return folders;
}

function isFolder(p) {
  return existsSync(p) && statSync(p).isDirectory();
}

// Words that say the text is still to come; the markers in capitals only,
// so that prose may say "to do" and "to be done".
const stillToCome = /\b(?:TODO|TBD|FIXME)\b|\b[Tt]o be written\b|\b[Cc]oming soon\b/;

export function checkDocument(root, doc, presets) {
  const findings = [];
  const report = (line, message) => findings.push({file: doc, line, message});
  const text = readFileSync(join(root, doc), 'utf8');
  const lines = linesOf(text);
  const generated = generatedFolders(root);

  // Placeholders.
  const headings = [];
  lines.forEach((l, i) => {
    const h = headingOf(l);
    if (h) headings.push({...h, line: i});
    // What a code span holds is named, not meant: `<!--` or `TODO` there is
    // a mention.
    const words = l.text.replace(/`[^`]*`/g, '');
    if (!l.code && /<!--/.test(words)) report(i + 1, 'an HTML comment');
    if (!l.code && stillToCome.test(words)) report(i + 1, `a placeholder line: ${l.text.trim()}`);
  });
  // What a reader sees of each line: HTML comments hide what they hold.
  let inComment = false;
  const shown = lines.map((l) => {
    if (l.code) return l.text;
    let t = l.text;
    let out = '';
    while (t.length > 0) {
      if (inComment) {
        const close = t.indexOf('-->');
        if (close < 0) break;
        inComment = false;
        t = t.slice(close + 3);
      } else {
        const open = t.indexOf('<!--');
        if (open < 0) {
          out += t;
          break;
        }
        out += t.slice(0, open);
        inComment = true;
        t = t.slice(open + 4);
      }
    }
    return out;
  });
  for (const h of headings) {
    let next = h.line + 1;
    while (next < lines.length && shown[next].trim() === '') next++;
    const after = next < lines.length ? headingOf(lines[next]) : null;
    if (next >= lines.length) {
      report(h.line + 1, `an empty section: "${h.text}" ends the file`);
    } else if (after && after.level <= h.level) {
      report(h.line + 1, `an empty section: "${h.text}" is followed by "${after.text}"`);
    }
  }

  // Presets, in prose and in commands alike.
  lines.forEach((l, i) => {
    for (const m of l.text.matchAll(/--preset[ =]+([A-Za-z0-9][A-Za-z0-9_.-]*)/g)) {
      const command = commandAt(l.text, m.index);
      const known = command
        ? presets[command]
        : new Set([...presets.configure, ...presets.build, ...presets.test, ...presets.workflow]);
      if (!known.has(m[1])) {
        const kind = command ? `${command} ` : '';
        report(i + 1, `--preset ${m[1]}: no such ${kind}preset in CMakePresets.json`);
      }
    }
  });
  // A table of presets: each row's first cell names one.
  const cells = (l) => l.text.trim().replace(/^\||\|$/g, '').split('|').map((c) => c.trim());
  lines.forEach((l, i) => {
    if (l.code || !l.text.trim().startsWith('|') || cells(l)[0] !== 'preset') return;
    for (let row = i + 2; row < lines.length && lines[row].text.trim().startsWith('|'); row++) {
      const name = /^`([^`]+)`$/.exec(cells(lines[row])[0]);
      if (name && !presets.configure.has(name[1])) {
        report(row + 1, `the presets' table names \`${name[1]}\`, which CMakePresets.json lacks`);
      }
    }
  });

  // Links and backquoted paths, outside code blocks. Code spans are blanked
  // (keeping every line's length) before links are looked for.
  const prose = lines.map((l) => (l.code ? '' : l.text)).join('\n');
  const lineAt = (offset) => prose.slice(0, offset).split('\n').length;
  const spans = [];
  const blanked = prose.replace(/(`+)((?:(?!\n[ \t]*\n)[\s\S])*?)\1/g, (whole, ticks, content, offset) => {
    spans.push({content, offset});
    return whole.replace(/[^\n]/g, ' ');
  });
  for (const m of blanked.matchAll(/!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g)) {
    const target = m[1];
    if (/^[a-z][a-z0-9+.-]*:/i.test(target) || target.startsWith('//')) continue;
    const [path, anchor] = target.split('#');
    const file = path ? resolve(root, dirname(doc), decodeURIComponent(path)) : join(root, doc);
    const line = lineAt(m.index);
    if (!existsSync(file)) {
      report(line, `a link to ${target}: ${path} does not exist`);
      continue;
    }
    if (anchor !== undefined && file.endsWith('.md') && !anchorsOf(readFileSync(file, 'utf8')).has(anchor)) {
      report(line, `a link to ${target}: ${relative(root, file)} has no heading #${anchor}`);
    }
  }
  for (const {content, offset} of spans) {
    const path = content.trim();
    const isPath = /^\.?[A-Za-z0-9_][A-Za-z0-9_.@+-]*(?:\/[A-Za-z0-9_.@+-]+)*\/?$/.test(path);
    if (!isPath || !path.includes('/')) continue;
    const first = path.split('/')[0];
    if (generated.has(first) || !isFolder(join(root, first))) continue;
    if (!existsSync(join(root, path)) && !existsSync(join(root, dirname(doc), path))) {
      report(lineAt(offset), `\`${path}\` does not exist`);
    }
  }
  return findings;
}

// The files the release writes into dist/, from the release's own files:
// an archive per line of cmake/release-targets.txt, the web zip with the
// files cmake/release.cmake puts in it, and the npm package's tarball.
export function releaseFilesOf(root) {
  const script = readFileSync(join(root, 'cmake/release.cmake'), 'utf8');
  const rows = readFileSync(join(root, 'cmake/release-targets.txt'), 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map((line) => line.split('|').map((column) => column.trim()));
  // An archive's name and the web folder's, as the script makes them.
  const named = (pattern, what) => {
    const m = pattern.exec(script);
    if (!m) throw new Error(`cmake/release.cmake: no ${what}`);
    return m[1];
  };
  const archive = named(/set\(name ([\w.-]+)-\$\{VERSION\}-\$\{suffix\}\)/, 'set(name ...-${VERSION}-${suffix})');
  const webFolder = named(/set\(folder ([\w.-]+)-\$\{VERSION\}-web\)/, 'set(folder <name>-${VERSION}-web)');
  const archives = rows.map((row) => `${archive}-<version>-${row[3]}`);
  if (archives.length === 0) throw new Error('cmake/release-targets.txt: no archives');
  const web = /foreach\(f ((?:[^)]*\s)?index\.html[^)]*)\)/.exec(script);
  if (!web) throw new Error('cmake/release.cmake: no list of the web folder\'s files');
  const webFiles = web[1].split(/\s+/).filter(Boolean);
  const npm = JSON.parse(readFileSync(join(root, 'web/package.json'), 'utf8'));
  return {
    archives,
    webZip: `${webFolder}-<version>-web.zip`,
    webFiles,
    tarball: `${npm.name.replace(/^@/, '').replace('/', '-')}-<version>.tgz`,
  };
}

export function checkReleaseSection(root) {
  const doc = 'docs/building.md';
  const findings = [];
  const lines = linesOf(readFileSync(join(root, doc), 'utf8'));
  const start = lines.findIndex((l) => headingOf(l)?.text.startsWith('Release'));
  if (start < 0) return [{file: doc, line: 1, message: 'no release section'}];
  const level = headingOf(lines[start]).level;
  let end = start + 1;
  while (end < lines.length && !(headingOf(lines[end])?.level <= level)) end++;
  const section = lines.slice(start, end).map((l) => l.text);
  const report = (message) => findings.push({file: doc, line: start + 1, message});
  const release = releaseFilesOf(root);
  for (const name of [...release.archives, release.webZip, release.tarball]) {
    if (!section.some((l) => l.includes(`\`${name}\``))) report(`the release section leaves out \`${name}\``);
  }
  const webRow = section.find((l) => l.startsWith('|') && l.includes(release.webZip));
  if (webRow) {
    for (const f of release.webFiles) {
      if (!webRow.includes(`\`${f}\``)) report(`the web zip's row leaves out \`${f}\``);
    }
  }
  return findings;
}

export function checkRepository(root) {
  const presets = presetsOf(root);
  const findings = documentsOf(root).flatMap((doc) => checkDocument(root, doc, presets));
  if (existsSync(join(root, 'cmake/release.cmake'))) findings.push(...checkReleaseSection(root));
  return findings;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? '.');
  const findings = checkRepository(root);
  for (const f of findings) console.log(`${f.file}:${f.line}: ${f.message}`);
  if (findings.length > 0) {
    console.log(`${findings.length} finding(s) in the documents of ${basename(root)}`);
    process.exit(1);
  }
  const count = documentsOf(root).length;
  console.log(`${count} documents hold: no placeholder, dead link, unknown preset or missing path`);
}
