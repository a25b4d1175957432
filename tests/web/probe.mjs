import { chromium } from 'playwright-core';
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-background-networking','--disable-component-update','--disable-sync','--no-first-run'] });
const page = await browser.newPage({ viewport: { width: 1136, height: 640 } });
page.on('console', m => { if (!m.text().includes('WebGL')) console.log('console:', m.type(), m.text().slice(0, 300)); });
page.on('pageerror', e => console.log('pageerror:', e.message));
await page.goto('http://127.0.0.1:8765/pool.html?script=1&seed=7&screen=1136x640');
await page.waitForFunction(() => window.Module && Module.calledRun, null, { timeout: 30000 });
for (const c of (process.argv[2] || 'frames 60|dump').split('|')) {
  const r = await page.evaluate((c) => Module.command(c), c);
  console.log(c, '->', JSON.stringify(r).slice(0, 400));
}
await page.screenshot({ path: '/tmp/web3.png' });
await browser.close();
