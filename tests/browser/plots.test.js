// A plot session in the page on the synthetic sample (whose command file
// makes two plots): the vector picker filters by pattern, a new plot gets
// curves, the pointer shows a date and value, a click moves the time cursor
// and the display's step, the time slider moves the cursor; the downloaded
// command file replays to the same plots and plot picture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

let server, browser, page, dir;
const problems = [];

before(async () => {
  dir = scratch();
  const made = await run(['sample', path.join(dir, 'sample')]);
  assert.equal(made.code, 0, made.stderr);
  server = await serve([path.join(dir, 'sample', 'sample.xml')], { cwd: dir });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
  await page.waitForFunction(() => document.getElementById('plotModel').options.length > 0, null, { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

async function acting(count, action) {
  const before = await page.evaluate(() => Number(document.body.dataset.ready));
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.ready) >= n, before + count, { timeout: 30000 });
}
const scene = () => page.evaluate(() => window.dovazodo.state.scene);
const plotOf = async (name) => (await scene()).plots.find((p) => p.name === name);
const display = async () => (await scene()).layers.find((l) => l.id === 'SAMPLE');

test('the sample\'s plots show beside the 3-D view', async () => {
  const names = await page.$$eval('canvas.plot', (cs) => cs.map((c) => c.dataset.plot));
  assert.deepEqual(names, ['Field', 'Wells']);
  const field = await plotOf('Field');
  assert.deepEqual(field.series.map((s) => s.vector || s.kind), ['FOPR', 'FWPR', 'FPR', 'Observed']);
  assert.equal(field.picture.curves[0].days.length, (await display()).steps.length);
});

test('the vector picker filters a case\'s vectors by pattern', async () => {
  const listed = async (pattern) => {
    await page.fill('#vectorPattern', pattern);
    await page.waitForFunction((p) => document.getElementById('vectorList').dataset.pattern === p, pattern);
    return page.$$eval('#vectorList option', (os) => os.map((o) => o.value));
  };
  const wells = await listed('WOPR:*');
  assert.ok(wells.length >= 4 && wells.every((k) => /^WOPR:[PI]\d+$/.test(k)), wells.join());
  const producers = await listed('W*PR:P*');
  assert.deepEqual(producers, wells.filter((k) => k.startsWith('WOPR:P')));
  const injectors = await listed('W?HP:I*');
  assert.ok(injectors.length >= 1 && injectors.every((k) => /^WBHP:I\d+$/.test(k)), injectors.join());
  assert.deepEqual(await listed('F?PR'), ['FOPR', 'FWPR', 'FGPR']);
});

test('a new plot gets curves; hover tells date and value', async () => {
  await page.fill('#plotName', 'Mine');
  await acting(2, () => page.click('#addPlot'));
  await page.fill('#vectorPattern', 'F?PR');
  await page.waitForFunction(() => document.getElementById('vectorList').dataset.pattern === 'F?PR');
  await page.selectOption('#plotTarget', 'Mine');
  await acting(3, () => page.click('#addCurves'));
  const mine = await plotOf('Mine');
  assert.deepEqual(mine.series.map((s) => s.vector), ['FOPR', 'FWPR', 'FGPR']);
  assert.equal(mine.cursor.display, 'SAMPLE');
  const canvas = page.locator('canvas[data-plot="Mine"]');
  await canvas.scrollIntoViewIfNeeded();
  const box = await canvas.boundingBox();
  await canvas.hover({ position: { x: box.width / 2, y: box.height / 2 } });
  const text = await page.textContent('#plotHover');
  assert.match(text, /^SAMPLE F.PR: \d{4}\/\d{2}\/\d{2} -?[\d.e+]+$/);
});

test('the time cursor and the 3-D step follow each other', async () => {
  // A click on the plot: a logged cursor command, and the display's step moves.
  const canvas = page.locator('canvas[data-plot="Mine"]');
  const box = await canvas.boundingBox();
  await acting(1, () => canvas.click({ position: { x: 58 + (box.width - 58 - 12) * 0.3, y: box.height / 2 } }));
  const step = await display();
  const mine = await plotOf('Mine');
  assert.ok(step.activeStepIndex < step.steps.length - 1, 'an earlier step than the last');
  assert.equal(mine.cursor.date, step.steps[step.activeStepIndex].text);
  // The slider: the plots' cursors follow.
  await acting(1, () => page.evaluate(() => {
    const slider = document.getElementById('time');
    slider.value = String(slider.max);
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }));
  const last = await display();
  assert.equal((await plotOf('Mine')).cursor.date, last.steps[last.steps.length - 1].text);
  assert.equal((await plotOf('Field')).cursor.date, last.steps[last.steps.length - 1].text);
});

test('the downloaded command file replays to the same plots and plot picture', async () => {
  const logged = await page.evaluate(() => window.dovazodo.state.log.map((e) => e.class));
  assert.deepEqual(logged.slice(-7), ['ktCommandAddPlot', 'ktCommandPlotSet', 'ktCommandAddPlotCurve',
    'ktCommandAddPlotCurve', 'ktCommandAddPlotCurve', 'ktCommandPlotCursorSet', 'ktCommandModelGroupObjSet']);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#downloadLog')]);
  const log = path.join(dir, 'commands.xml');
  await file.saveAs(log);
  const shot = await page.evaluate(async () => {
    const r = await window.dovazodo.apiFetch('/api/snapshot?plot=Mine&w=800&h=500');
    return { ok: r.ok, bytes: Array.from(new Uint8Array(await r.arrayBuffer())) };
  });
  assert.ok(shot.ok);
  const state = (await page.evaluate(() => window.dovazodo.send({ op: 'query', what: 'state' }))).state;
  const replay = path.join(dir, 'replay');
  const played = await run(['play', log, '--state', `${replay}.json`, '--snapshot-dir', replay, '--size', '800x500',
    '--log', `${replay}-log.xml`], { cwd: dir });
  assert.equal(played.code, 0, played.stdout + played.stderr);
  assert.deepEqual(JSON.parse(readFileSync(`${replay}.json`, 'utf8')).plots, state.plots);
  const png = readFileSync(path.join(replay, 'Mine.plot.png'));
  assert.ok(png.length > 5000, 'a picture of the plot');
  assert.ok(png.equals(Buffer.from(shot.bytes)), 'the replay draws the same plot picture');
  assert.deepEqual(problems, []);
});
