// The Python module's inline pages (Complex._repr_html_ and corvane.view's Page) as a notebook
// shows them: inside a page of its own, each in its frame. Headless Chromium draws the complex
// and makes no request beyond the notebook page itself.
//   node inline.test.mjs PYTHON PYTHONPATH DATA_DIR
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';

const [python, pythonPath, dataDir] = process.argv.slice(2);
const BACKGROUND = [0x14, 0x16, 0x1c];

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

const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-inline-test-'));
let browser;

// A notebook's page: the three outputs, one under the other, as Jupyter places HTML outputs.
const NOTEBOOK_SCRIPT = `
import sys, corvane
points = corvane.read_points(sys.argv[1])
torus = corvane.induced_complex(points, epsilon=0.45, delta=0.6, dim=3)
born = corvane.induced_complex(points, epsilon=0.45, delta=0.6, dim=3, persistence=True)
outputs = [torus._repr_html_(), corvane.view(torus, points, max_points=2500)._repr_html_(),
           born._repr_html_()]
cells = "".join(f'<div class="output">{output}</div>' for output in outputs)
open(sys.argv[2], "w").write(f"<!DOCTYPE html><html><body>{cells}</body></html>")
`;

function writeNotebook() {
  const file = path.join(workDir, 'notebook.html');
  execFileSync(python, ['-c', NOTEBOOK_SCRIPT, path.join(dataDir, 'torus.txt'), file], {
    stdio: 'pipe', env: { ...process.env, PYTHONPATH: pythonPath },
  });
  return file;
}

// Pixels of an element's screenshot that are not the page's background.
async function drawnPixels(element) {
  const png = PNG.sync.read(await element.screenshot());
  let drawn = 0;
  for (let i = 0; i < png.data.length; i += 4) {
    const off = Math.abs(png.data[i] - BACKGROUND[0]) + Math.abs(png.data[i + 1] - BACKGROUND[1]) +
      Math.abs(png.data[i + 2] - BACKGROUND[2]);
    if (off >= 24) drawn++;
  }
  return { drawn, total: png.width * png.height };
}

before(async () => {
  browser = await chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  fs.rmSync(workDir, { recursive: true, force: true });
});

test('inline pages draw the complex in their frames and make no request', async () => {
  const file = writeNotebook();
  assert.ok(!fs.readFileSync(file, 'utf8').includes(workDir), 'the outputs name a local path');
  const context = await browser.newContext({ viewport: { width: 1000, height: 1300 } });
  const page = await context.newPage();
  const problems = [];
  const pageUrl = `file://${file}`;
  page.on('request', (request) => {
    if (request.url() !== pageUrl) problems.push(`request: ${request.url()}`);
  });
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.goto(pageUrl);

  const frames = page.locator('iframe');
  assert.equal(await frames.count(), 3);
  const captions = [];
  for (let k = 0; k < 3; k++) {
    const frame = page.frameLocator('iframe').nth(k);
    await frame.locator('body[data-ready="true"]').waitFor({ timeout: 30000 });
    captions.push(await frame.locator('#caption').textContent());
    // A frame out of view may draw its first picture only once scrolled into view.
    await frames.nth(k).scrollIntoViewIfNeeded();
    let shot = await drawnPixels(frames.nth(k));
    for (let tries = 0; tries < 20 && shot.drawn <= 0.05 * shot.total; tries++) {
      await page.waitForTimeout(250);
      shot = await drawnPixels(frames.nth(k));
    }
    assert.ok(shot.drawn > 0.05 * shot.total, `frame ${k}: only ${shot.drawn} of ${shot.total} pixels drawn`);
  }
  assert.match(captions[0], /Betti numbers over Z\/2: 1, 2, 1/);
  assert.match(captions[1], /Input points thinned: 2,500 of 10,000 shown/);
  // A complex with births shows its scale slider, as corvane-view's page of its files does.
  assert.equal(await page.frameLocator('iframe').nth(2).locator('#scale').count(), 1);
  assert.equal(await page.frameLocator('iframe').nth(0).locator('#scale').count(), 0);
  assert.deepEqual(problems, []);
  await context.close();
});
