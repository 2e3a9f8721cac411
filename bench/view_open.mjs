// Times how long headless Chromium takes to open corvane-view pages: from the start of the
// navigation until the page has drawn its first frame (body[data-ready]), several times each.
//   node bench/view_open.mjs RUNS PAGE...
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// The browser driver comes from the viewer's locked npm packages.
const require = createRequire(path.join(root, 'viewer', 'package.json'));
const { chromium } = require('playwright-core');

function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium not found on PATH');
}

const [runs, ...pages] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: findChromium(),
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--no-first-run'],
});
for (const file of pages) {
  const seconds = [];
  for (let run = 0; run < Number(runs); run++) {
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    const page = await context.newPage();
    const start = performance.now();
    await page.goto(`file://${path.resolve(file)}`, { timeout: 120000 });
    await page.waitForSelector('body[data-ready="true"]', { timeout: 120000 });
    seconds.push((performance.now() - start) / 1000);
    await context.close();
  }
  seconds.sort((a, b) => a - b);
  const median = seconds[Math.floor(seconds.length / 2)];
  const size = (fs.statSync(file).size / 1e6).toFixed(1);
  console.log(`${path.basename(file)} (${size} MB): median ${median.toFixed(2)} s, ` +
    `runs ${seconds.map((s) => s.toFixed(2)).join(' ')}`);
}
await browser.close();
