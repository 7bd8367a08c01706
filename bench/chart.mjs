// Draws bench-table's speed tables as an SVG bar chart: for each case, one
// bar per path, its time as a fraction of the plain loops' ("x plain"), so
// the kernels stand side by side. Reads any text holding the tables
// (bench-table's whole output, or a document that quotes them) and keeps
// the rows of the form
//   | case | [build] path | ms per call | ns per pixel | x plain | x floor |
// A path of two words ("i386 sse2") names its build first; each build gets
// a panel of its own, the native build's rows (one word) the first. A line
// "Table: TITLE" before a table makes its rows a panel of their own with
// that title, so that runs on different days or machines stay apart.
//   cmake --build build/default --target bench-table | node bench/chart.mjs > bench.svg
//   node bench/chart.mjs < docs/performance.md > docs/bench-chart.svg
import {readFileSync} from 'node:fs';

const text = readFileSync(process.argv[2] ?? 0, 'utf8');

const panels = new Map();  // title -> Map(case -> [{path, ms, ratio}])
let caption = '';
for (const line of text.split('\n')) {
  const titled = /^Table: (.*)$/.exec(line);
  if (titled) caption = titled[1].trim();
  const cells = line.split('|').slice(1, -1).map((c) => c.trim());
  if (cells.length !== 6) continue;
  const [name, fullPath, ms, , ratio] = cells;
  if (!/^[0-9.]+$/.test(ms) || !/^[0-9.]+$/.test(ratio)) continue;
  const words = fullPath.split(/\s+/);
  const path = words.pop();
  const build = words.join(' ') || 'native';
  const title = `${build} build${caption ? `, ${caption}` : ''}`;
  if (!panels.has(title)) panels.set(title, new Map());
  const cases = panels.get(title);
  if (!cases.has(name)) cases.set(name, []);
  cases.get(name).push({path, ms: Number(ms), ratio: Number(ratio)});
}
if (panels.size === 0) {
  process.stderr.write('chart.mjs: no bench-table rows in the input\n');
  process.exit(1);
}

// One colour per path, the same in every panel.
const colours = {plain: '#9e9e9e', scalar: '#8d6e63', sse2: '#1e88e5', avx2: '#43a047', avx512: '#8e24aa',
                 module: '#e53935', floor: '#212121'};
const spare = ['#fb8c00', '#00897b', '#3949ab', '#c0ca33'];
const colourOf = (path) => colours[path] ?? (colours[path] = spare.shift() ?? '#607d8b');

// The labels' column fits the longest case name (about 6.2 px a character
// at 11 px). The scale ends at twice the plain loops: the few floors far
// beyond (a copy of the picture beside a call of a few microseconds) would
// otherwise squeeze every other bar to a sliver; their bars stop at the
// edge and their text still gives the ratio.
const names = [...panels.values()].flatMap((c) => [...c.keys()]);
const labelWidth = Math.max(150, Math.ceil(Math.max(...names.map((n) => n.length)) * 6.2) + 12);
const barHeight = 11, gap = 7, plotWidth = 460, right = 130, top = 28;
const maxRatio = Math.min(2, Math.max(1, ...[...panels.values()].flatMap((c) => [...c.values()].flat().map((r) => r.ratio))));
const xOf = (ratio) => labelWidth + (Math.min(ratio, maxRatio) / maxRatio) * plotWidth;
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');

const out = [];
let y = top;
for (const [title, cases] of panels) {
  const panelTop = y;
  out.push(`<text x="0" y="${y}" font-weight="bold">${esc(title)}: time per call, x plain loops</text>`);
  y += 10;
  for (const [name, rows] of cases) {
    const height = rows.length * barHeight;
    out.push(`<text x="${labelWidth - 6}" y="${y + height / 2 + 4}" text-anchor="end">${esc(name)}</text>`);
    for (const r of rows) {
      const w = Math.max(0.5, xOf(r.ratio) - labelWidth);
      out.push(`<rect x="${labelWidth}" y="${y}" width="${w.toFixed(1)}" height="${barHeight - 2}" ` +
               `fill="${colourOf(r.path)}"><title>${esc(name)}, ${esc(r.path)}: ${r.ms} ms</title></rect>`);
      out.push(`<text x="${(labelWidth + w + 4).toFixed(1)}" y="${y + barHeight - 3}" font-size="9">` +
               `${esc(r.path)} ${r.ratio.toFixed(3)} (${r.ms} ms)</text>`);
      y += barHeight;
    }
    y += gap;
  }
  // The plain loops' mark, 1.0.
  out.push(`<line x1="${xOf(1)}" y1="${panelTop + 4}" x2="${xOf(1)}" y2="${y}" stroke="#9e9e9e" stroke-dasharray="3,3"/>`);
  y += 20;
}

const width = labelWidth + plotWidth + right;
process.stdout.write(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${y}" viewBox="0 0 ${width} ${y}" ` +
    `font-family="sans-serif" font-size="11">\n<rect width="100%" height="100%" fill="white"/>\n` +
    out.join('\n') + '\n</svg>\n');
