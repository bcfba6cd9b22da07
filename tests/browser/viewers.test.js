// Switching the viewer in the page is a logged command: after switching
// between two viewers and changing each, the downloaded command file replays
// to the server's state (the active viewer included) and draws the page's
// viewer in the same picture as the page's snapshot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch, afterScenes } from './support.js';

let server, browser, page, dir;

before(async () => {
  dir = scratch();
  const made = await run(['sample', path.join(dir, 'sample')]);
  assert.equal(made.code, 0, made.stderr);
  server = await serve([path.join(dir, 'sample', 'sample.xml'), '--viewer', 'View1', '--viewer', 'View2'], { cwd: dir });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1000, height: 650 }, acceptDownloads: true });
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

const acting = (action) => afterScenes(page, action);
const state = async () => (await page.evaluate(() => window.dovazodo.send({ op: 'query', what: 'state' }))).state;
const viewerOf = (s, name) => s.viewers.find((v) => v.name === name);

test('viewers switched in the page are logged, and the download replays to what the page shows', async () => {
  const start = await state();
  assert.equal(start.activeViewer, 'View1');
  await acting(() => page.selectOption('#viewer', 'View2'));
  assert.equal((await state()).activeViewer, 'View2');
  // A setting of View2 alone, then back to View1 and on to View2 again.
  await acting(() => page.click('#perspective'));
  await acting(() => page.selectOption('#viewer', 'View1'));
  await acting(() => page.click('#lighting'));
  await acting(() => page.selectOption('#viewer', 'View2'));
  const shown = await state();
  assert.equal(shown.activeViewer, 'View2');
  assert.equal(viewerOf(shown, 'View2').camera.perspective, !viewerOf(start, 'View2').camera.perspective);
  assert.equal(viewerOf(shown, 'View1').camera.perspective, viewerOf(start, 'View1').camera.perspective);
  assert.equal(viewerOf(shown, 'View1').lights[0].enabled, !viewerOf(start, 'View1').lights[0].enabled);
  assert.deepEqual(await page.evaluate(() => window.dovazodo.state.log.map((e) => e.class)),
    ['ktCommandSetActiveViewer', 'ktCommandViewerSet', 'ktCommandSetActiveViewer', 'ktCommandViewerSet',
      'ktCommandSetActiveViewer']);

  const [w, h] = await page.evaluate(() => window.dovazodo.view.size());
  const [shot] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  const png = path.join(dir, 'snapshot.png');
  await shot.saveAs(png);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#downloadLog')]);
  const log = path.join(dir, 'commands.xml');
  await file.saveAs(log);
  const names = [...readFileSync(log, 'latin1').matchAll(/<commandname>([^<]+)<\/commandname>/g)].map((m) => m[1]);
  assert.deepEqual(names.slice(-5), ['ktCommandSetActiveViewer', 'ktCommandViewerSet', 'ktCommandSetActiveViewer',
    'ktCommandViewerSet', 'ktCommandSetActiveViewer'], 'every switch is in the log, in order');

  const replay = path.join(dir, 'replay');
  const played = await run(['play', log, '--viewer', 'View1', '--viewer', 'View2', '--state', `${replay}.json`,
    '--snapshot', `${replay}.png`, '--size', `${w}x${h}`, '--log', `${replay}-log.xml`], { cwd: dir });
  assert.equal(played.code, 0, played.stdout + played.stderr);
  const replayed = JSON.parse(readFileSync(`${replay}.json`, 'utf8'));
  const server = (await page.evaluate(() => window.dovazodo.send({ op: 'query', what: 'state' }))).state;
  assert.deepEqual(replayed, server);
  assert.ok(readFileSync(png).equals(readFileSync(`${replay}.png`)), 'the replay draws the page\'s viewer as its snapshot');
});
