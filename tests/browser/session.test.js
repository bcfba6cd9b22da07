// A session in the page on the synthetic sample: rotate, step in time,
// threshold, pick, snapshot; then the downloaded command file replays to the
// server's state and picture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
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
  page = await browser.newPage({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

// Runs an action and waits for the page to have drawn the answer of the
// commands it sent.
const acting = (count, action) => afterScenes(page, action, count);
const scene = () => page.evaluate(() => window.dovazodo.state.scene);
const query = (message) => page.evaluate((m) => window.dovazodo.send(m), message);
const logged = () => page.evaluate(() => window.dovazodo.state.log.map((e) => e.class));

// Distinct colours and the share of pixels unlike the corner's, on a canvas.
function canvasStats(selector) {
  return page.evaluate((sel) => {
    const source = document.querySelector(sel);
    const c = document.createElement('canvas');
    c.width = source.width; c.height = source.height;
    const g = c.getContext('2d');
    g.drawImage(source, 0, 0);
    const data = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let covered = 0;
    for (let k = 0; k < data.length; k += 4) {
      colours.add((data[k] << 16) | (data[k + 1] << 8) | data[k + 2]);
      if (data[k + 3] > 0) covered++;
    }
    return { colours: colours.size, covered: covered / (data.length / 4) };
  }, selector);
}

test('the page draws the model with the engine\'s camera and colours', async () => {
  const s = await scene();
  const layer = s.layers.find((l) => l.id === 'SAMPLE');
  assert.ok(layer.faces > 0 && layer.hasValues, 'the sample display has faces with values');
  const stats = await canvasStats('#canvas3d');
  // The page's window is narrow beside its panels: the model keeps clear of
  // the legend at its right (its title, moved left to stay in the window,
  // with it) and takes a smaller share.
  assert.ok(stats.covered > 0.012, `the model covers ${stats.covered} of the picture`);
  assert.ok(stats.colours > 20, `${stats.colours} colours drawn`);
  await page.screenshot({ path: path.join(dir, 'page.png') });
});

test('a drag is one rotation command, and the engine\'s camera follows it', async () => {
  const before = (await scene()).camera.rotation;
  const box = await page.locator('#canvas3d').boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await acting(1, async () => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 50, y + 25, { steps: 5 });
    await page.mouse.up();
  });
  const after = (await scene()).camera.rotation;
  assert.ok(Math.abs(after[0] - before[0] - 10) < 1e-3, `x rotation ${before[0]} -> ${after[0]}`);
  assert.ok(Math.abs(after[2] - before[2] - 20) < 1e-3, `z rotation ${before[2]} -> ${after[2]}`);
  assert.deepEqual((await logged()).slice(-1), ['ktCommandRotateScale']);
});

test('the time slider sets the step it is let go at; values change, geometry stays', async () => {
  const before = (await scene()).layers.find((l) => l.id === 'SAMPLE');
  assert.ok(before.steps.length > 1);
  await acting(1, () => page.evaluate(() => {
    const slider = document.getElementById('time');
    slider.value = '0';
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }));
  const after = (await scene()).layers.find((l) => l.id === 'SAMPLE');
  assert.equal(after.activeStepIndex, 0);
  assert.equal(after.geometryVersion, before.geometryVersion, 'a time step resends no geometry');
  assert.notEqual(after.valuesVersion, before.valuesVersion, 'the recurrent values of step 0 differ');
});

test('a threshold cuts the visible cells and is two commands at most', async () => {
  const before = (await scene()).layers.find((l) => l.id === 'SAMPLE');
  const count = (await logged()).length;
  await page.selectOption('#thProperty', { label: 'PORO' });
  await page.fill('#thMin', '0.2');
  await page.fill('#thMax', '0.28');
  await acting(1, () => page.click('#thApply'));
  await page.waitForFunction((n) => window.dovazodo.state.log.length > n && !window.dovazodo.state.pending.size, count);
  const s = await scene();
  const after = s.layers.find((l) => l.id === 'SAMPLE');
  assert.notEqual(after.geometryVersion, before.geometryVersion);
  assert.notEqual(after.faces, before.faces);
  // The page took the changes to the faces it held; they make the new set.
  const held = await page.evaluate(async () => {
    const { decodeGeometry, faceNormals } = await import('/app/view3d.js');
    const entry = window.dovazodo.view.layers.get('SAMPLE');
    const response = await window.dovazodo.apiFetch(`/api/geometry?layer=SAMPLE&v=${entry.geometryVersion}`);
    const whole = decodeGeometry(await response.arrayBuffer());
    const positions = entry.positions;
    return { changes: entry.changes, faces: whole.faces === entry.faces,
      cells: whole.cells.every((c, f) => c === entry.cells[f]), positions: whole.positions.every((q, k) => q === positions[k]),
      normals: faceNormals(whole.positions, whole.faces, whole.corners, whole.low, whole.high).every((n, k) => n === entry.normals[k]) };
  });
  assert.deepEqual(held, { changes: true, faces: true, cells: true, positions: true, normals: true });
  const display = s.state.topObject.objectTree.children.find((o) => o.name === 'SAMPLE');
  const poro = display.settings.threshold.thresholds.find((t) => t.name === 'PORO');
  assert.deepEqual(poro.range.map((v) => +v.toFixed(4)), [0.2, 0.28]);
  assert.equal(poro.enabled, true);
  assert.equal((await logged())[count], 'ktCommandThresholdSet');
});

test('a click picks the cell under it; its values are the store\'s', async () => {
  const box = await page.locator('#canvas3d').boundingBox();
  // The first point of a row across the middle that hits the model.
  let natural = null;
  for (let dx = -0.3; dx <= 0.3 && natural === null; dx += 0.05) {
    const hit = await page.evaluate(([x, y]) => window.dovazodo.view.pick(x, y), [box.width * (0.5 + dx), box.height / 2]);
    if (!hit) continue;
    await page.mouse.click(box.x + box.width * (0.5 + dx), box.y + box.height / 2);
    await page.waitForFunction((n) => document.body.dataset.picked === String(n), hit.cell);
    natural = hit.cell;
  }
  assert.notEqual(natural, null, 'some point of the middle row hits the model');
  const { pick, history } = await page.evaluate(() => ({ pick: window.dovazodo.state.picked, history: window.dovazodo.state.history }));
  const value = (name) => pick.properties.find((p) => p.name === name)?.value;
  const s = await scene();
  const [nx, ny] = s.layers.find((l) => l.id === 'SAMPLE').dims;
  assert.deepEqual(pick.ijk, [natural % nx, Math.floor(natural / nx) % ny, Math.floor(natural / (nx * ny))]);
  // The grid import stores each cell's natural index and (i, j, k), 1-based.
  assert.equal(value('Cells'), natural + 1);
  assert.deepEqual([value('IIndex'), value('JIndex'), value('KIndex')], pick.ijk.map((v) => v + 1));
  // The picked recurrent value is that of the active step in the history.
  const step = s.layers.find((l) => l.id === 'SAMPLE').activeStepIndex;
  const soil = history.series.find((q) => q.name === 'SOIL');
  assert.equal(soil.values.length, history.steps.length);
  const picked = pick.properties.find((p) => p.name === 'SOIL' && p.type === '动态属性');
  assert.ok(Math.abs(soil.values[step] - picked.value) < 1e-6);
  // The picked face is drawn in the palette entry of its cell's value, as
  // the pictures colour it (linear over the palette's range here).
  const faceCodes = await page.evaluate((n) => {
    const entry = window.dovazodo.view.layers.get('SAMPLE');
    const out = [];
    entry.cells.forEach((c, f) => { if (c === n) out.push(entry.codes[f]); });
    return out;
  }, natural);
  const layer = s.layers.find((l) => l.id === 'SAMPLE');
  const activeValue = pick.properties.filter((p) => p.name === layer.activeProperty).pop().value;
  const { min, max, logarithmic } = layer.palette;
  assert.equal(logarithmic, false);
  const t = Math.fround((activeValue - min) / (max - min));
  const entryOf = !(t > 0) ? 0 : t >= 1 ? 255 : Math.round(t * 255);
  assert.ok(faceCodes.length > 0 && faceCodes.every((c) => c === entryOf * 256), `${faceCodes} for ${activeValue}`);
  // The picked cell is marked in the view: the outlines of its faces.
  assert.equal(Number(await page.evaluate(() => document.body.dataset.markedFaces)), faceCodes.length);
  // Queries are not logged.
  assert.deepEqual((await logged()).filter((c) => !c.startsWith('ktCommand')), []);
  // Another step: the pick panel shows the cell's values at that step.
  const steps = s.layers.find((l) => l.id === 'SAMPLE').steps;
  const other = step === 0 ? 1 : 0;
  const frames = () => page.evaluate(() => window.dovazodo.view.renderer.info.render.frame);
  const framesBefore = await frames();
  await acting(1, () => page.evaluate((i) => {
    const slider = document.getElementById('time');
    slider.value = String(i);
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }, other));
  await page.waitForFunction((n) => window.dovazodo.state.picked?.timeStep === n, steps[other].step);
  const repicked = await page.evaluate(() => window.dovazodo.state.picked);
  const soilThere = repicked.properties.find((p) => p.name === 'SOIL' && p.type === '动态属性').value;
  assert.ok(Math.abs(soil.values[other] - soilThere) < 1e-6, `${soilThere} at step ${other}`);
  assert.match(await page.textContent('#pick'), new RegExp(`(step ${steps[other].step}|第 ${steps[other].step} 步)`));
  // One frame for the change, the picked cell marked on it (at ten million
  // cells a frame of software WebGL takes half a second).
  assert.equal(await frames() - framesBefore, 1);
  assert.equal(Number(await page.evaluate(() => document.body.dataset.markedFaces)), faceCodes.length);
});

test('the settings panel of an object is built from the pair tables and runs its command', async () => {
  // The pictures cut the model away in front of IJK slices, which the page
  // does not do: the slice object is hidden here, so that the snapshot
  // below can be compared with the page.
  await page.click('#settingsPanel summary');
  await page.selectOption('#cmdObject', 'IJK_SLICES');
  await page.selectOption('#cmdClass', 'ktCommandVisObjSet');
  const field = (name) => page.locator('#cmdForm .row').filter({ has: page.locator('span', { hasText: new RegExp(`^${name}$`) }) });
  assert.equal(await field('Visible').count(), 1);
  assert.equal(await field('Colorpalette').count(), 1);
  assert.match(await field('Visible').getAttribute('title'), /^boolean: /);
  await field('Visible').locator('select').selectOption('false');
  assert.equal(await page.inputValue('#cmdId'), 'ViewerID | View1\nVisObjID | IJK_SLICES');
  assert.equal(await page.inputValue('#cmdProp'), 'Visible | false', 'only the pair set is sent');
  await acting(1, () => page.click('#cmdRun'));
  const s = await scene();
  assert.ok(!s.layers.some((l) => l.kind === 'slice'), 'the hidden slice is no layer');
  assert.deepEqual((await logged()).slice(-1), ['ktCommandVisObjSet']);
});

test('snapshot and command file: the log replays to the same state and picture', async () => {
  const [w, h] = await page.evaluate(() => window.dovazodo.view.size());
  const [shot] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  const png = path.join(dir, 'snapshot.png');
  await shot.saveAs(png);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#downloadLog')]);
  const log = path.join(dir, 'commands.xml');
  await file.saveAs(log);

  const text = readFileSync(log, 'latin1');
  const names = [...text.matchAll(/<commandname>([^<]+)<\/commandname>/g)].map((m) => m[1]);
  const session = await logged();
  assert.deepEqual(session, ['ktCommandRotateScale', 'ktCommandModelGroupObjSet', 'ktCommandThresholdSet',
    'ktCommandModelGroupObjSet', 'ktCommandVisObjSet']);
  assert.deepEqual(names.slice(-session.length), session, 'the page\'s commands close the log, in order');

  const server_state = (await query({ op: 'query', what: 'state' })).state;
  const replay = path.join(dir, 'replay');
  const played = await run(['play', log, '--state', `${replay}.json`, '--snapshot', `${replay}.png`, '--size', `${w}x${h}`,
    '--log', `${replay}-log.xml`], { cwd: dir });
  assert.equal(played.code, 0, played.stdout + played.stderr);
  // The page writes the pair names of the commands' tables, no other.
  const checked = await run(['play', log, '--check']);
  assert.equal(checked.code, 0, checked.stdout + checked.stderr);
  assert.equal(checked.stdout, '');
  const replayed = JSON.parse(readFileSync(`${replay}.json`, 'utf8'));
  assert.deepEqual(replayed, server_state);
  assert.ok(readFileSync(png).length > 10000, 'the snapshot is a picture');
  // The page and the picture see the model from the same camera and place
  // the texts around it alike: their silhouettes (the picture's pixels away
  // from its background, the page's pixels covered by the model or by the
  // texts over it: wells' labels, the axes' names and ticks) overlap, title
  // and legend left out.
  const overlap = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const w = image.width, h = image.height;
    const read = (source) => {
      const c = document.createElement('canvas');
      c.width = w; c.height = h;
      const g = c.getContext('2d');
      g.drawImage(source, 0, 0);
      return g.getImageData(0, 0, w, h).data;
    };
    const picture = read(image), drawn = read(document.getElementById('canvas3d'));
    const texts = read(document.getElementById('overlay'));
    const bg = window.dovazodo.state.scene.background;
    const rgb = (p) => [(p >> 16) & 255, (p >> 8) & 255, p & 255];
    const fade = bg.fadeColors.map(rgb);
    let both = 0, either = 0;
    for (let y = Math.round(0.12 * h); y < h; ++y) {
      for (let x = 0; x < Math.round(0.75 * w); ++x) {
        const u = x / (w - 1), v = y / (h - 1), k = 4 * (y * w + x);
        let distance = 0;
        for (let c = 0; c < 3; ++c) {
          const back = bg.singleColorMode ? rgb(bg.singleColor)[c]
            : (fade[0][c] * (1 - u) + fade[1][c] * u) * (1 - v) + (fade[3][c] * (1 - u) + fade[2][c] * u) * v;
          distance += Math.abs(picture[k + c] - back);
        }
        const inPicture = distance > 30, onPage = drawn[k + 3] > 0 || texts[k + 3] > 0;
        if (inPicture && onPage) both++;
        if (inPicture || onPage) either++;
      }
    }
    return { both, either };
  }, readFileSync(png).toString('base64'));
  assert.ok(overlap.either > 1000, 'the model shows');
  assert.ok(overlap.both / overlap.either > 0.9, `silhouettes overlap by ${overlap.both / overlap.either}`);
  assert.ok(readFileSync(png).equals(readFileSync(`${replay}.png`)), 'the replay draws the same picture');
  writeFileSync(path.join(dir, 'problems.txt'), problems.join('\n'));
  assert.deepEqual(problems, []);
});
