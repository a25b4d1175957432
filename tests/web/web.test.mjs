// The web build in headless Chromium: the same automation commands and
// dumps as the native game.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { GamePage, launchBrowser, serveDirectory } from './page.mjs';

const buildDir = process.env.WEB_BUILD_DIR || path.resolve(import.meta.dirname, '../../build-web/game');
let server, browser;

before(async () => {
  server = await serveDirectory(buildDir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const scripted = (extra = '') => `${server.origin}/pool.html?script=1&seed=7&screen=1136x640${extra}`;

test('menu to eight-ball against the bot: the user breaks and the turn passes to the bot', async () => {
  const context = await browser.newContext();
  const g = await GamePage.open(context, scripted());
  await g.run('alert OK');
  await g.run('frames 30');
  await g.screenshot('menu.png');
  await g.run('press offline');
  await g.run('frames 60');
  await g.run('press eightBall');
  await g.run('frames 60');
  let d = await g.dump();
  assert.equal(d.scene, 'gameScene', JSON.stringify(d.scene));
  assert.equal(d.state.currentPlayer, 'user');
  await g.screenshot('table.png');
  // The power slider: drawn back and let go.
  await g.run('touch began 92 300');
  await g.run('touch ended 144 300');
  d = await g.until((x) => x.state.currentPlayer === 'bot', 60 * 20);
  assert.equal(d.state.currentPlayer, 'bot', 'the turn passed after the break');
  await g.screenshot('bot-turn.png');
  assert.deepEqual(g.log.filter((l) => l.startsWith('pageerror')), []);
  await context.close();
});

test('the saved record survives a reload, and a damaged record falls back to its backup', async () => {
  const context = await browser.newContext();
  const g = await GamePage.open(context, scripted());
  await g.run('alert OK');
  await g.run('press setting');
  await g.run('wait 400');
  await g.run('press sound');
  assert.equal((await g.dump()).savedData.isSoundOn, false);
  await g.storageSettled();  // the save itself hands the file to the browser

  await g.reload();
  assert.equal((await g.dump()).savedData.isSoundOn, false, 'the change outlived the reload');

  // A torn main file: the backup (the record as it was before the last save) is used.
  const backup = await g.page.evaluate(() =>
    JSON.parse(Module.FS.readFile('/data/savedData.json.bak', { encoding: 'utf8' })));
  await g.page.evaluate(() => Module.FS.writeFile('/data/savedData.json', '{"isSoundOn": tr'));
  await g.persist();
  await g.reload();
  const d = await g.dump();
  assert.equal(d.savedData.isSoundOn, backup.isSoundOn);
  assert.ok(g.log.some((l) => l.includes('restored from savedData.json.bak')), g.log.join('\n'));
  await context.close();
});
