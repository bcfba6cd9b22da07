// A plot session in the page on the synthetic sample (whose command file
// makes two plots): the vector picker filters by pattern, a new plot gets
// curves, the pointer shows a date and value, a click moves the time cursor
// and the display's step, the time slider moves the cursor; the downloaded
// command file replays to the same plots and plot picture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch, afterScenes } from './support.js';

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

const acting = (count, action) => afterScenes(page, action, count);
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

// Reads the pixels of the page's canvas of a plot and of the server's
// snapshot of it at the same size, and checks at the places the plot's
// scene parts name - curves' points, grid lines at the ticks, the ticks'
// labels - that both pictures show them.
async function compareWithSnapshot(name) {
  return page.evaluate(async (plotName) => {
    const plot = window.dovazodo.state.scene.plots.find((p) => p.name === plotName), p = plot.picture;
    const canvas = document.querySelector(`canvas[data-plot="${CSS.escape(plotName)}"]`);
    const r = await window.dovazodo.apiFetch(`/api/snapshot?plot=${encodeURIComponent(plotName)}&w=${p.width}&h=${p.height}`);
    const bitmap = await createImageBitmap(await r.blob());
    const copy = new OffscreenCanvas(p.width, p.height), g = copy.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const pictures = { page: canvas.getContext('2d').getImageData(0, 0, p.width, p.height), snapshot: g.getImageData(0, 0, p.width, p.height) };
    const rgb = (img, x, y) => { const i = (Math.round(y) * img.width + Math.round(x)) * 4; return [img.data[i], img.data[i + 1], img.data[i + 2]]; };
    // A pixel of that colour (or an antialiased tone of it) within 2 pixels.
    const near = (img, x, y, colour) => {
      const c = [(colour >> 16) & 255, (colour >> 8) & 255, colour & 255];
      for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) {
        const q = rgb(img, x + dx, y + dy), a = q.map((v) => 255 - v), b = c.map((v) => 255 - v);
        const aa = a.reduce((s, v) => s + v * v, 0), bb = b.reduce((s, v) => s + v * v, 0), ab = a.reduce((s, v, k) => s + v * b[k], 0);
        if (bb === 0 ? aa < 30 : aa > bb / 9 && ab / Math.sqrt(aa * bb) > 0.95) return true;
      }
      return false;
    };
    const dark = (img, x0, y0, x1, y1) => {
      let n = 0;
      for (let y = Math.max(0, Math.floor(y0)); y < Math.min(img.height, y1); ++y)
        for (let x = Math.max(0, Math.floor(x0)); x < Math.min(img.width, x1); ++x) if (rgb(img, x, y)[0] < 140) ++n;
      return n;
    };
    const { left, top, right, bottom } = p.area;
    const X = (d) => left + (d - p.timeFrom) / (p.timeTo - p.timeFrom) * (right - left);
    const Y = (axis, v) => { const a = p.axes[axis];
      return a.log ? bottom - (Math.log10(v) - Math.log10(a.from)) / (Math.log10(a.to) - Math.log10(a.from)) * (bottom - top)
        : bottom - (v - a.from) / (a.to - a.from) * (bottom - top); };
    const misses = [];
    for (const [which, img] of Object.entries(pictures)) {
      for (const c of p.curves) c.days.forEach((d, i) => {
        if (c.values[i] === null || c.style !== 0) return;
        const x = X(d), y = Y(c.axis, c.values[i]);
        if (x < left + 3 || x > right - 3) return;
        if (!near(img, x, y, c.color)) misses.push(`${which}: ${c.name} at ${x.toFixed(1)},${y.toFixed(1)}`);
      });
      const labels = [...p.timeTicks, ...p.axes[0].ticks, ...p.axes[1].ticks].map((t) => t.label);
      for (const t of labels) {
        const w = t.text.length * t.size * 0.6, x0 = t.x - w * t.alignX, y0 = t.y - t.size * t.alignY;
        if (!dark(img, x0, y0, x0 + w, y0 + t.size)) misses.push(`${which}: no label ${t.text}`);
      }
      // The grid line of each tick the grid follows, where the legend leaves it free.
      for (const t of p.axes[p.gridAxis].ticks) {
        const x = left + (right - left) * 0.1;
        if (t.pixel > top + 2 && t.pixel < bottom - 2 && !near(img, x, t.pixel - 0.5, 0xe0e0e0) && !near(img, x, t.pixel - 0.5, 0x202020))
          misses.push(`${which}: no grid line at ${t.label.text}`);
      }
    }
    return { misses, timeTicks: p.timeTicks.length, leftTicks: p.axes[0].ticks.length, rightTicks: p.axes[1].ticks.length,
      rightUsed: p.axes[1].used, curves: p.curves.length };
  }, name);
}

test('the page\'s plot and its snapshot show the same curves, axis ranges and ticks', async () => {
  const field = await compareWithSnapshot('Field');
  assert.deepEqual(field.misses, []);
  assert.ok(field.timeTicks >= 3 && field.leftTicks >= 3, JSON.stringify(field));
  assert.ok(field.rightUsed && field.rightTicks >= 3, JSON.stringify(field));
  assert.ok(field.curves >= 3);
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
  const { area, width } = (await plotOf('Mine')).picture, scale = box.width / width;
  await acting(1, () => canvas.click({ position: { x: (area.left + (area.right - area.left) * 0.3) * scale, y: box.height / 2 } }));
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
