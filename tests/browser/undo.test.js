// Undo and redo in the page: each runs and logs a command, so the
// downloaded command file replays to the state and picture the page shows;
// a command that cannot be undone says so and stays.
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
  server = await serve([path.join(dir, 'sample', 'sample.xml')], { cwd: dir });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1100, height: 700 }, acceptDownloads: true });
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

const acting = (action) => afterScenes(page, action);
const state = async () => (await page.evaluate(() => window.dovazodo.send({ op: 'query', what: 'state' }))).state;
const logged = () => page.evaluate(() => window.dovazodo.state.log.map((e) => e.class));
const display = async () => (await state()).viewers[0].topObject.objectTree.children.find((c) => c.name === 'SAMPLE');

test('Ctrl-Z and Ctrl-Y, and the buttons, undo and redo; the download replays to the same state and picture', async () => {
  const start = await state();
  const perspective = start.viewers[0].camera.perspective;
  await acting(() => page.click('#perspective'));
  await acting(() => page.evaluate(() => {
    const slider = document.getElementById('time');
    slider.value = '0';
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }));
  const stepped = (await display()).settings.timeAnimation.activeTime;
  assert.notEqual(stepped, start.viewers[0].topObject.objectTree.children.find((c) => c.name === 'SAMPLE').settings.timeAnimation.activeTime);
  assert.equal((await state()).viewers[0].camera.perspective, !perspective);
  assert.match(await page.getAttribute('#undo', 'title'), /^(Undo|撤销) ktCommandModelGroupObjSet/);

  // Ctrl-Z twice: the time step, then the projection, are back.
  await page.locator('#canvas3d').click({ position: { x: 5, y: 5 } });
  await acting(() => page.keyboard.press('Control+z'));
  assert.equal((await display()).settings.timeAnimation.activeTime,
    start.viewers[0].topObject.objectTree.children.find((c) => c.name === 'SAMPLE').settings.timeAnimation.activeTime);
  await acting(() => page.keyboard.press('Control+z'));
  assert.equal((await state()).viewers[0].camera.perspective, perspective);
  assert.equal(await page.isChecked('#perspective'), perspective);
  assert.equal(await page.isDisabled('#undo'), true);
  // Ctrl-Y redoes the projection, the button the step.
  await acting(() => page.keyboard.press('Control+y'));
  assert.equal((await state()).viewers[0].camera.perspective, !perspective);
  await acting(() => page.click('#redo'));
  assert.equal((await display()).settings.timeAnimation.activeTime, stepped);
  assert.equal(await page.isDisabled('#redo'), true);
  // Every undo and redo is a logged command.
  assert.deepEqual(await logged(), ['ktCommandViewerSet', 'ktCommandModelGroupObjSet', 'ktCommandModelGroupObjSet',
    'ktCommandViewerSet', 'ktCommandViewerSet', 'ktCommandModelGroupObjSet']);

  const [w, h] = await page.evaluate(() => window.dovazodo.view.size());
  const [shot] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  const png = path.join(dir, 'snapshot.png');
  await shot.saveAs(png);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#downloadLog')]);
  const log = path.join(dir, 'commands.xml');
  await file.saveAs(log);
  const replay = path.join(dir, 'replay');
  const played = await run(['play', log, '--state', `${replay}.json`, '--snapshot', `${replay}.png`, '--size', `${w}x${h}`,
    '--log', `${replay}-log.xml`], { cwd: dir });
  assert.equal(played.code, 0, played.stdout + played.stderr);
  assert.deepEqual(JSON.parse(readFileSync(`${replay}.json`, 'utf8')), await state());
  assert.ok(readFileSync(`${replay}.png`).equals(readFileSync(png)), 'the replay draws the picture of the page\'s snapshot');
});

test('a command that cannot be undone says so in the page and is not undone', async () => {
  await page.click('#addSlice');
  await page.waitForFunction(() => window.dovazodo.state.log.at(-1)?.class === 'ktCommandSetIJKSliceSC');
  await page.waitForFunction(() => document.getElementById('undo').classList.contains('impossible'));
  const count = (await logged()).length;
  assert.equal(await page.evaluate(() => document.getElementById('undo').classList.contains('impossible')), true);
  assert.match(await page.getAttribute('#undo', 'title'), /cannot be undone/);
  await acting(() => page.click('#undo'));
  assert.match(await page.textContent('#messages'), /ktCommandSetIJKSliceSC cannot be undone/);
  assert.equal((await logged()).length, count);
});

test('plot commands are undone and redone, and the download replays to the same plots and plot picture', async () => {
  const field = async () => (await state()).plots.find((p) => p.name === 'Field');
  const command = (className, id, prop) => acting(() => page.evaluate(([c, i, p]) => window.dovazodo.command(c, i, p),
    [className, id, prop]));
  const seen = [await field()];
  // A click on the plot moves its cursor and so the display's step.
  const canvas = page.locator('canvas[data-plot="Field"]');
  await canvas.scrollIntoViewIfNeeded();
  const box = await canvas.boundingBox();
  const { area, width } = (await page.evaluate(() => window.dovazodo.state.scene.plots.find((p) => p.name === 'Field'))).picture;
  const step = (await display()).settings.timeAnimation.activeTime;
  await acting(() => canvas.click({ position: { x: (area.left + (area.right - area.left) * 0.35) * box.width / width, y: box.height / 2 } }));
  assert.notEqual((await display()).settings.timeAnimation.activeTime, step);
  seen.push(await field());
  await command('ktCommandPlotAxisSet', [['PlotID', 'Field'], ['AxisID', 'Left']], [['Logarithmic', 'true'], ['Maximum', '2000']]);
  seen.push(await field());
  await command('ktCommandRemovePlotCurve', [['PlotID', 'Field'], ['CurveID', 'water']], []);
  seen.push(await field());
  await command('ktCommandPlotSet', [['PlotID', 'Field']], [['ShowLegend', 'false'], ['TimeFrom', '{2010,3,1}']]);
  seen.push(await field());
  await command('ktCommandAddPlotCurve', [['PlotID', 'Field'], ['CurveID', 'gas'], ['ModelID', 'SAMPLE'], ['Vector', 'FGPR']], []);
  seen.push(await field());
  for (let k = 0; k < seen.length - 1; ++k) assert.notDeepEqual(seen[k + 1], seen[k], `step ${k + 1} changes the plot`);

  // Back to the start, one undo at a time, each a logged command.
  const count = (await logged()).length;
  for (let k = seen.length - 2; k >= 0; --k) {
    assert.match(await page.getAttribute('#undo', 'title'), /^(Undo|撤销) ktCommand/);
    await acting(() => page.click('#undo'));
    assert.deepEqual(await field(), seen[k], `undone to step ${k}`);
  }
  assert.equal((await display()).settings.timeAnimation.activeTime, step);
  // Ctrl-Y twice: the cursor and the axis again.
  await page.locator('#canvas3d').click({ position: { x: 5, y: 5 } });
  await acting(() => page.keyboard.press('Control+y'));
  await acting(() => page.keyboard.press('Control+y'));
  assert.deepEqual(await field(), seen[2]);
  assert.deepEqual((await logged()).slice(count), ['ktCommandRemovePlotCurve', 'ktCommandPlotSet', 'ktCommandAddPlotCurve',
    'ktCommandPlotAxisSet', 'ktCommandPlotCursorSet', 'ktCommandPlotCursorSet', 'ktCommandPlotAxisSet']);

  const shot = await page.evaluate(async () => {
    const r = await window.dovazodo.apiFetch('/api/snapshot?plot=Field&w=640&h=400');
    return { ok: r.ok, bytes: Array.from(new Uint8Array(await r.arrayBuffer())) };
  });
  assert.ok(shot.ok);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#downloadLog')]);
  const log = path.join(dir, 'plot-commands.xml');
  await file.saveAs(log);
  const replay = path.join(dir, 'plot-replay');
  const played = await run(['play', log, '--state', `${replay}.json`, '--snapshot-dir', replay, '--size', '640x400',
    '--log', `${replay}-log.xml`], { cwd: dir });
  assert.equal(played.code, 0, played.stdout + played.stderr);
  assert.deepEqual(JSON.parse(readFileSync(`${replay}.json`, 'utf8')), await state());
  assert.ok(readFileSync(path.join(replay, 'Field.plot.png')).equals(Buffer.from(shot.bytes)),
    'the replay draws the plot picture the server draws');
});
