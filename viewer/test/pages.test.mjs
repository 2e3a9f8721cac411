// Browser tests of corvane-view's pages: headless Chromium opens pages made from the torus
// sample and from hand-made complexes, and screenshots are checked for what a person sees.
//   node pages.test.mjs CORVANE CORVANE_VIEW CORVANE_BETTI DATA_DIR CORVANE_TOPOLOGY
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';

const [corvane, corvaneView, corvaneBetti, dataDir, corvaneTopology] = process.argv.slice(2);
const WIDTH = 1000;
const HEIGHT = 750;
const BACKGROUND = [0x14, 0x16, 0x1c];
// The page's dimension colours, as hues in degrees.
const DIMENSION_HUES = [44, 209, 345, 144];
const DIMENSION_NAMES = ['landmarks', 'edges', 'triangles', 'tetrahedra'];

function findChromium() {
  if (process.env.CORVANE_CHROMIUM) return process.env.CORVANE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium not found on PATH (CORVANE_VIEW_DEPS=1 scripts/install-deps.sh installs it)');
}

const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-view-test-'));
let browser;

// Hand-made complex files: header, landmark lines, simplex lines with labels largest first.
function complexText(coordinates, landmarks, simplices) {
  const lines = [`${coordinates} ${landmarks.length}`];
  for (const landmark of landmarks) lines.push(landmark.map((x) => `${x} `).join(''));
  for (const simplex of simplices) {
    const labels = [...simplex].sort((a, b) => b - a);
    lines.push(`${labels.length} ${labels.map((x) => `${x} `).join('')}`);
  }
  return `${lines.join('\n')}\n\n`;
}

// Every face with two or more labels of the given simplices, each once.
function closure(maximal) {
  const faces = new Map();
  for (const simplex of maximal) {
    for (let mask = 1; mask < 1 << simplex.length; mask++) {
      const face = simplex.filter((_, i) => mask & (1 << i));
      if (face.length >= 2) faces.set([...face].sort((a, b) => a - b).join(' '), face);
    }
  }
  return [...faces.values()].sort((a, b) => a.length - b.length);
}

function writeFile(name, text) {
  const file = path.join(workDir, name);
  fs.writeFileSync(file, text);
  return file;
}

function makePage(complexFile, extra = []) {
  const page = `${complexFile}.html`;
  execFileSync(corvaneView, [complexFile, ...extra, '-O', page], { stdio: 'pipe' });
  return page;
}

function bettiOf(complexFile) {
  const report = execFileSync(corvaneBetti, [complexFile], { encoding: 'utf8' });
  return [...report.matchAll(/betti\[\d+\] = (-?\d+)/g)].map((m) => m[1]).join(', ');
}

// A solid tetrahedron and, beside it, a lone filled triangle: faces of both kinds; its
// coordinates multiplied by `scale`.
function tetrahedronAndTriangle(scale = 1) {
  const landmarks = [[0, 0, 0], [1, 0, 0], [0.5, 0.9, 0], [0.5, 0.3, 0.8], [2, 0, 0], [3, 0, 0], [2.5, 0.9, 0.3]]
    .map((landmark) => landmark.map((x) => x * scale));
  return writeFile(`tetrahedron-${scale}.txt`,
    complexText(3, landmarks, closure([[0, 1, 2, 3], [4, 5, 6]])));
}

// Two triangles sharing an edge, in R^5 off every coordinate plane.
function fiveDimensional() {
  const landmarks = [[0, 0, 0, 0, 0], [1, 2, 0, 1, 1], [2, 0, 1, 0, 2], [3, 2, 1, 1, 3]];
  return writeFile('five.txt', complexText(5, landmarks, closure([[0, 1, 2], [1, 2, 3]])));
}

// A cycle of twelve landmarks in the graph form without coordinates.
function graphCycle() {
  const landmarks = Array.from({ length: 12 }, (_, i) => [i * 3]);
  const edges = landmarks.map((_, i) => [i, (i + 1) % 12]);
  return writeFile('cycle.txt', complexText(0, landmarks, edges));
}

async function openPage(file) {
  const context = await browser.newContext({ viewport: { width: WIDTH, height: HEIGHT } });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  const pageUrl = `file://${file}`;
  page.on('request', (request) => {
    if (request.url() !== pageUrl) problems.push(`request: ${request.url()}`);
  });
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { page, context, problems };
}

// Hue in degrees and saturation of an RGB pixel.
function hueAndSaturation(r, g, b) {
  const high = Math.max(r, g, b);
  const low = Math.min(r, g, b);
  if (high === low) return [0, 0];
  const span = high - low;
  let hue;
  if (high === r) hue = ((g - b) / span) % 6;
  else if (high === g) hue = (b - r) / span + 2;
  else hue = (r - g) / span + 4;
  return [(hue * 60 + 360) % 360, span / high];
}

// What a person sees of the 3-D view (the panels painted over in the background colour):
// how many pixels are not background, and how many show each dimension's colour.
async function look(page) {
  const shot = await page.screenshot({
    mask: [page.locator('#caption'), page.locator('#controls'), page.locator('#scales'),
      page.locator('#readout')],
    maskColor: '#14161c',
  });
  const png = PNG.sync.read(shot);
  const byDimension = DIMENSION_HUES.map(() => 0);
  let drawn = 0;
  for (let i = 0; i < png.data.length; i += 4) {
    const [r, g, b] = [png.data[i], png.data[i + 1], png.data[i + 2]];
    const off = Math.abs(r - BACKGROUND[0]) + Math.abs(g - BACKGROUND[1]) + Math.abs(b - BACKGROUND[2]);
    if (off < 24) continue;
    drawn++;
    const [hue, saturation] = hueAndSaturation(r, g, b);
    // The faint input points stay below this saturation; the complex's colours stay above.
    if (saturation < 0.5) continue;
    DIMENSION_HUES.forEach((target, d) => {
      const apart = Math.min(Math.abs(hue - target), 360 - Math.abs(hue - target));
      if (apart <= 12) byDimension[d]++;
    });
  }
  return { drawn, byDimension, pixels: png.data };
}

function changedFraction(a, b) {
  let changed = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 30) changed++;
  }
  return changed / (a.length / 4);
}

async function dragAcross(page) {
  await page.mouse.move(WIDTH / 2, HEIGHT / 2);
  await page.mouse.down();
  await page.mouse.move(WIDTH / 2 + 160, HEIGHT / 2 + 60, { steps: 8 });
  await page.mouse.up();
  await page.waitForTimeout(100);
}

async function setShown(page, id, on) {
  await page.setChecked(`#${id}`, on);
  await page.waitForTimeout(100);
}

function assertColoursShown(view, dimensions, least, where) {
  for (const d of dimensions) {
    assert.ok(view.byDimension[d] >= least,
      `${where}: ${DIMENSION_NAMES[d]} colour on ${view.byDimension[d]} pixels, expected at least ${least}`);
  }
}

// Toggling a dimension off takes its colour out of the picture; toggling it on brings it back.
async function assertToggleRemovesColour(page, d, where) {
  const before = await look(page);
  await setShown(page, `show-dimension-${d}`, false);
  const hidden = await look(page);
  assert.ok(hidden.byDimension[d] <= before.byDimension[d] / 50,
    `${where}: ${DIMENSION_NAMES[d]} off still shows its colour on ${hidden.byDimension[d]} of ${before.byDimension[d]} pixels`);
  await setShown(page, `show-dimension-${d}`, true);
  return hidden;
}

before(async () => {
  browser = await chromium.launch({
    executablePath: findChromium(),
    // Chromium's sandbox refuses to start as root; users get it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  fs.rmSync(workDir, { recursive: true, force: true });
});

test('torus sample: the complex over its thinned input points, rotation, reset and toggles', async () => {
  const prefix = path.join(workDir, 'torus');
  const input = path.join(dataDir, 'torus.txt');
  execFileSync(corvane, ['--type', '0', '-I', input, '-O', prefix, '--epsilon', '0.45',
    '--delta', '0.6', '--dim', '3'], { stdio: 'pipe' });
  const complexFile = `${prefix}_complex.txt`;
  const { page, context, problems } = await openPage(makePage(complexFile, ['-I', input, '--max-points', '2500']));
  const caption = await page.textContent('#caption');
  assert.match(caption, /torus_complex\.txt/);
  assert.match(caption, /Input points thinned: 2,500 of 10,000 shown/);
  assert.ok(caption.includes(`Betti numbers over Z/2: ${bettiOf(complexFile)}`), caption);

  const first = await look(page);
  assert.ok(first.drawn > 0.08 * WIDTH * HEIGHT, `only ${first.drawn} pixels drawn`);
  assertColoursShown(first, [0, 1, 2, 3], 300, 'torus');

  await setShown(page, 'show-cloud', false);
  const bare = await look(page);
  assert.ok(changedFraction(first.pixels, bare.pixels) > 0.002, 'hiding the input points changed nothing');
  for (const d of [0, 1, 2, 3]) await assertToggleRemovesColour(page, d, 'torus');

  const start = await look(page);
  await dragAcross(page);
  const turned = await look(page);
  assert.ok(changedFraction(start.pixels, turned.pixels) > 0.03, 'a drag did not turn the picture');
  await page.click('#reset-view');
  await page.waitForTimeout(100);
  const reset = await look(page);
  assert.ok(changedFraction(start.pixels, reset.pixels) < 0.002, 'reset did not bring the first view back');

  assert.deepEqual(problems, []);
  await context.close();
});

test('hand-made complexes: faces by top dimension, principal axes, force layout', async (t) => {
  await t.test('tetrahedron beside a triangle', async () => {
    const { page, context, problems } = await openPage(makePage(tetrahedronAndTriangle()));
    const all = await look(page);
    assertColoursShown(all, [0, 1, 2, 3], 40, 'tetrahedron');
    // The tetrahedron's faces take the triangle colour once tetrahedra are hidden.
    const noTetrahedra = await assertToggleRemovesColour(page, 3, 'tetrahedron');
    assert.ok(noTetrahedra.byDimension[2] > all.byDimension[2] + all.byDimension[3] / 2,
      `faces of hidden tetrahedra not drawn as triangles (${noTetrahedra.byDimension[2]} pixels)`);
    await assertToggleRemovesColour(page, 2, 'tetrahedron');
    assert.deepEqual(problems, []);
    await context.close();
  });

  await t.test('landmarks in R^5', async () => {
    const { page, context, problems } = await openPage(makePage(fiveDimensional()));
    assert.match(await page.textContent('#caption'), /R\^5: shown projected on their three principal axes/);
    assertColoursShown(await look(page), [0, 1, 2], 40, 'R^5');
    assert.deepEqual(problems, []);
    await context.close();
  });

  await t.test('graph without coordinates', async () => {
    const { page, context, problems } = await openPage(makePage(graphCycle()));
    assert.match(await page.textContent('#caption'), /force-directed layout/);
    assert.match(await page.textContent('#caption'), /Betti numbers over Z\/2: 1, 1/);
    const view = await look(page);
    assertColoursShown(view, [0, 1], 40, 'cycle');
    await assertToggleRemovesColour(page, 1, 'cycle');
    const start = await look(page);
    await dragAcross(page);
    assert.ok(changedFraction(start.pixels, (await look(page)).pixels) > 0.002, 'a drag did not turn the cycle');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

test('persistence: the slider draws the complex at a scale, with the Betti numbers of corvane-betti --at', async () => {
  const prefix = path.join(workDir, 'births');
  execFileSync(corvane, ['--type', '0', '-I', path.join(dataDir, 'torus.txt'), '-O', prefix,
    '--epsilon', '0.45', '--delta', '0.6', '--dim', '3', '--persistence'], { stdio: 'pipe' });
  const complexFile = `${prefix}_complex.txt`;
  const { page, context, problems } = await openPage(makePage(complexFile));
  assert.match(await page.textContent('#caption'), /the last, of the top dimension, is not meaningful/);
  const whole = await look(page);
  let previous = whole.drawn;
  for (const scale of ['0.3', '0.2', '0.1']) {
    await page.$eval('#scale', (slider, value) => {
      slider.value = value;
      slider.dispatchEvent(new Event('input'));
    }, scale);
    await page.waitForTimeout(100);
    const report = execFileSync(corvaneBetti, ['--at', scale, complexFile], { encoding: 'utf8' });
    const expected = [...report.matchAll(/betti\[\d+\] = (\d+)/g)].map((m) => m[1]).join(', ');
    assert.match(await page.textContent('#scale-betti'), new RegExp(`: ${expected} \\(the last`));
    const view = await look(page);
    assert.ok(view.drawn < previous, `scale ${scale} drew ${view.drawn} pixels, no fewer than ${previous}`);
    previous = view.drawn;
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// The renderer computes in single precision: coordinates near the float range's edge (3e38
// here) or far below 1 still draw the whole complex, with no console error.
test('coordinates anywhere in the float range draw every dimension', async () => {
  for (const scale of [1e38, -1e38, 1e-30]) {
    const { page, context, problems } = await openPage(makePage(tetrahedronAndTriangle(scale)));
    const view = await look(page);
    assert.ok(view.drawn > 0.02 * WIDTH * HEIGHT, `scale ${scale}: only ${view.drawn} pixels drawn`);
    assertColoursShown(view, [0, 1, 2, 3], 40, `scale ${scale}`);
    assert.deepEqual(problems, [], `scale ${scale}`);
    await context.close();
  }
});

// Pixels of the persistence diagram in the light grey of the marked scales (the axes and the
// diagonal are darker, the classes coloured).
async function diagramMarks(page) {
  const png = PNG.sync.read(await page.locator('#diagram').screenshot());
  let marks = 0;
  for (let i = 0; i < png.data.length; i += 4) {
    const [r, g, b] = [png.data[i], png.data[i + 1], png.data[i + 2]];
    if (Math.min(r, g, b) > 190 && Math.max(r, g, b) - Math.min(r, g, b) < 30) marks++;
  }
  return marks;
}

async function setScaleBy(page, button) {
  await page.click(button);
  await page.waitForTimeout(100);
}

test('corvane-topology --view: the answer and its evidence beside the diagram, epsilon and the reach marked', async () => {
  const torus = path.join(dataDir, 'torus.txt');
  // The first 1,498 points: too few for the scale, so every answer is doubtful.
  const sparse = writeFile('sparse-torus.txt',
    `${fs.readFileSync(torus, 'utf8').split('\n').slice(0, 1501).join('\n')}\n`);
  const doubts = [];
  for (const input of [torus, sparse]) {
    const prefix = path.join(workDir, `${path.basename(input, '.txt')}-read`);
    const page = `${prefix}.html`;
    const printed = execFileSync(corvaneTopology, ['-I', input, '-O', prefix, '--view', page],
      { encoding: 'utf8' });
    assert.equal(printed, execFileSync(corvaneTopology, ['-I', input], { encoding: 'utf8' }),
      'the page changed what the command prints');
    const { page: tab, context, problems } = await openPage(page);
    const readout = await tab.textContent('#readout');
    const evidence = printed.split('\n').filter((line) => line.startsWith('dimension '));
    for (const [d, line] of evidence.entries()) {
      const betti = printed.match(new RegExp(`betti\\[${d}\\] = (\\d+)`))[1];
      const verdict = line.split(/[:;] /)[1];
      assert.ok(readout.includes(`betti[${d}] = ${betti}: ${verdict}`), `${input}: ${readout}`);
      assert.ok(readout.includes(line), `${input}: evidence line missing: ${line}`);
      if (verdict === 'doubtful') doubts.push(line);
    }
    assert.ok(readout.includes(printed.split('\n').find((line) => line.startsWith('parameters: '))));

    // The page is corvane-view's of the run's files, with the marks added.
    const view = await look(tab);
    assertColoursShown(view, [0, 1, 2], 40, input);
    assert.ok(await diagramMarks(tab) > 100, `${input}: epsilon and the reach not marked on the diagram`);
    const plain = await openPage(makePage(`${prefix}_complex.txt`));
    assert.ok(await diagramMarks(plain.page) < 10, 'a corvane-view page shows marks it has no reading for');
    await plain.context.close();

    // The marks set the slider: the complex at epsilon has the Betti numbers corvane-betti
    // reads at that scale.
    const epsilon = printed.match(/--epsilon (\S+)/)[1];
    await setScaleBy(tab, '#scale-epsilon');
    // The command prints four digits of the scale, the page six.
    const shown = (await tab.textContent('#scale-value')).replace('Scale: ', '');
    assert.equal(Number(Number(shown).toPrecision(4)), Number(epsilon), 'the slider is not at epsilon');
    const report = execFileSync(corvaneBetti, ['--at', shown, `${prefix}_complex.txt`], { encoding: 'utf8' });
    const expected = [...report.matchAll(/betti\[\d+\] = (\d+)/g)].map((m) => m[1]).join(', ');
    assert.match(await tab.textContent('#scale-betti'), new RegExp(`: ${expected} \\(the last`));
    const atEpsilon = (await look(tab)).drawn;
    await setScaleBy(tab, '#scale-reach');
    assert.ok((await look(tab)).drawn >= atEpsilon, 'the complex at the reach draws less than at epsilon');
    assert.deepEqual(problems, [], input);
    await context.close();
  }
  assert.ok(doubts.some((line) => line.includes('too few points')), `no doubt shown: ${doubts}`);
});
