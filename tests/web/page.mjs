// Opens the game's web build in headless Chromium and drives it through its
// automation commands, the way the native tests drive `pool --script`.
import { chromium } from 'playwright-core';
import { createReadStream, existsSync, mkdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
};

// The page's files over HTTP on a free loopback port; resolves to its origin.
export function serveDirectory(dir) {
  const server = createServer((req, res) => {
    const name = path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = path.join(dir, name);
    if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() });
  }));
}

// Chromium from PATH or $CHROMIUM; root needs --no-sandbox, which Playwright passes.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-quic'],
  });
}

export class GamePage {
  constructor(page, log) {
    this.page = page;
    this.log = log;
  }

  // A page of the game at `url` (its query picks script mode, seed, screen).
  static async open(context, url) {
    const page = await context.newPage({ viewport: { width: 1136, height: 640 } });
    const log = [];
    page.on('console', (m) => log.push(m.text()));
    page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
    const g = new GamePage(page, log);
    await g.goto(url);
    return g;
  }

  async goto(url) {
    await this.page.goto(url);
    await this.waitStarted();
  }

  async reload() {
    await this.page.reload();
    await this.waitStarted();
  }

  async waitStarted() {
    await this.page.waitForFunction(() => window.Module && Module.calledRun, null, { timeout: 60000 });
  }

  // One automation command; throws with the game's message when it fails.
  async run(line) {
    const r = await this.page.evaluate((l) => Module.command(l), line);
    if (!r.ok) throw new Error(`${line}: ${r.error}`);
    return r.out;
  }

  async dump() {
    const out = await this.run('dump');
    return JSON.parse(out.trim().split('\n').pop());
  }

  // Runs frames until `test(dump)` holds or `maxFrames` pass; returns the last dump.
  async until(test, maxFrames, step = 30) {
    let d = await this.dump();
    for (let n = 0; n < maxFrames && !test(d); n += step) {
      await this.run(`frames ${step}`);
      d = await this.dump();
    }
    return d;
  }

  async screenshot(name) {
    const dir = process.env.WEB_TEST_OUT || path.join(process.cwd(), 'out');
    mkdirSync(dir, { recursive: true });
    const file = path.join(dir, name);
    await this.page.screenshot({ path: file });
    return file;
  }

  // The page's own writes to the browser's storage have finished.
  async storageSettled() {
    await this.page.waitForFunction(() => Module.storageIdle(), null, { timeout: 10000 });
  }

  // Every file of the page's persistent storage is written back to the browser.
  async persist() {
    await this.page.evaluate(() => new Promise((resolve, reject) =>
      Module.FS.syncfs(false, (err) => (err ? reject(err) : resolve()))));
  }
}
