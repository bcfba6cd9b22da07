// The page shows what the picture shows: on the sample's command file, each
// kind of object is hidden (or shown) in turn, and the pixels that change in
// the page are compared with those that change in the server's picture of
// the same viewer at the page's size. Both are drawn from the engine's one
// scene, so each object changes the same part of the window in both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, launch, run, scratch, keep as keepIn, changes as changesIn, overlap } from './support.js';

let server, browser, page;

before(async () => {
  const dir = scratch();
  const made = await run(['sample', path.join(dir, 'sample')]);
  assert.equal(made.code, 0, made.stderr);
  server = await serve([path.join(dir, 'sample', 'sample.xml')], { cwd: dir });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

async function command(className, id, prop) {
  const reply = await page.evaluate(async ([c, i, p]) => {
    const r = await window.dovazodo.command(c, [['ViewerID', 'View1'], ...i], p);
    return { ok: r.ok, error: r.error };
  }, [className, id, prop]);
  assert.ok(reply.ok, `${className}: ${reply.error}`);
}

const keep = (name) => keepIn(page, name);
const changes = (first, second) => changesIn(page, first, second);

// Each kind of object, with the commands that take it away and bring it
// back (the isovolume is hidden in the sample: it is shown instead).
const KINDS = [
  { name: 'IJK slices and the cut-open model', off: ['ktCommandVisObjSet', [['VisObjID', 'IJK_SLICES']], [['Visible', 'false']]],
    on: ['ktCommandVisObjSet', [['VisObjID', 'IJK_SLICES']], [['Visible', 'true']]] },
  { name: 'isosurface', off: ['ktCommandVisObjSet', [['VisObjID', 'SOIL_ISO']], [['Visible', 'false']]],
    on: ['ktCommandVisObjSet', [['VisObjID', 'SOIL_ISO']], [['Visible', 'true']]] },
  // Inside the model the isovolume's rim lies on the model's own faces:
  // it is seen with the model's cells hidden.
  { name: 'isovolume', off: ['ktCommandVisObjSet', [['VisObjID', 'SOIL_VOL']], [['Visible', 'false']]],
    on: ['ktCommandVisObjSet', [['VisObjID', 'SOIL_VOL']], [['Visible', 'true']]], shownByOn: true,
    around: ['SAMPLE'] },
  { name: 'arbitrary slice along the wells', off: ['ktCommandVisObjSet', [['VisObjID', 'WELL_SECTION']], [['Visible', 'false']]],
    on: ['ktCommandVisObjSet', [['VisObjID', 'WELL_SECTION']], [['Visible', 'true']]] },
  { name: 'well profiles', off: ['ktCommandWellGroupObjSet', [['WellObjID', 'SAMPLE_WELLS']], [['EnableShowProfile', 'false'], ['EnableShowTestProfile', 'false']]],
    on: ['ktCommandWellGroupObjSet', [['WellObjID', 'SAMPLE_WELLS']], [['EnableShowProfile', 'true'], ['EnableShowTestProfile', 'true']]] },
  { name: 'axes', off: ['ktCommandShowAxis3D', [['ModelGroupObjID', 'SAMPLE']], [['EnableShow', 'false']]],
    on: ['ktCommandShowAxis3D', [['ModelGroupObjID', 'SAMPLE']], [['EnableShow', 'true']]] },
  { name: 'legend', off: ['ktCommandShowLegend', [['ModelGroupObjID', 'SAMPLE']], [['EnableShow', 'false']]],
    on: ['ktCommandShowLegend', [['ModelGroupObjID', 'SAMPLE']], [['EnableShow', 'true']]] },
];

for (const kind of KINDS) {
  test(`the page and the picture show the ${kind.name} in the same place`, async () => {
    const first = kind.shownByOn ? kind.off : kind.on;
    const second = kind.shownByOn ? kind.on : kind.off;
    const hide = (visible) => Promise.all((kind.around || []).map((name) =>
      command('ktCommandVisObjSet', [['VisObjID', name]], [['Visible', String(visible)]])));
    await hide(false);
    await command(...first);
    await keep('first');
    await command(...second);
    await keep('second');
    await command(...(kind.shownByOn ? kind.off : kind.on));
    await hide(true);
    const { w, h, page: inPage, picture: inPicture } = await changes('first', 'second');
    const least = w * h / 2000;
    assert.ok(inPicture.count > least, `the picture changes in ${inPicture.count} pixels`);
    assert.ok(inPage.count > least, `the page changes in ${inPage.count} pixels (picture ${inPicture.count})`);
    const ratio = inPage.count / inPicture.count;
    assert.ok(ratio > 0.3 && ratio < 3, `pixels changed: page ${inPage.count}, picture ${inPicture.count}`);
    const shared = overlap(inPage.box, inPicture.box);
    assert.ok(shared > 0.5, `boxes of the change: page ${inPage.box}, picture ${inPicture.box} (overlap ${shared.toFixed(2)})`);
  });
}

// Pixel by pixel, the share of the pixels that change in one of page and
// picture that have a changed pixel of the other within `radius`.
function agreement(first, second, radius) {
  return page.evaluate(([one, two, r]) => {
    const a = window.kept[one], b = window.kept[two];
    const { w, h } = a;
    const mask = (p, q) => {
      const m = new Uint8Array(w * h);
      for (let i = 0; i < w * h; ++i) {
        const k = 4 * i;
        m[i] = Math.abs(p[k] - q[k]) + Math.abs(p[k + 1] - q[k + 1]) + Math.abs(p[k + 2] - q[k + 2]) > 60 ? 1 : 0;
      }
      return m;
    };
    const inPage = mask(a.page, b.page), inPicture = mask(a.picture, b.picture);
    const near = (m, x, y) => {
      for (let dy = -r; dy <= r; ++dy) {
        for (let dx = -r; dx <= r; ++dx) {
          const u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < w && v < h && m[v * w + u]) return true;
        }
      }
      return false;
    };
    const share = (m, other) => {
      let all = 0, found = 0;
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          if (!m[y * w + x]) continue;
          ++all;
          if (near(other, x, y)) ++found;
        }
      }
      return all ? found / all : 0;
    };
    return { page: share(inPage, inPicture), picture: share(inPicture, inPage) };
  }, [first, second, radius]);
}

// The texts around the model are placed once, by the engine: the page
// draws each where the picture of its size has it, so what they change in
// the page lies where they change the picture, glyph for glyph within a few
// pixels (the two draw the glyphs with fonts of their own). Each kind of
// text is shown and hidden with everything else but its object hidden, in
// a window large enough that the texts are drawn larger than at 96 dpi.
const TEXTS = [
  { name: 'the axes\' names and ticks', object: 'SAMPLE_Axis3D',
    show: (on) => command('ktCommandShowAxis3D', [['ModelGroupObjID', 'SAMPLE']], [['EnableShow', String(on)]]),
    count: (layer) => layer.axes.texts.length, least: 6 },
  { name: 'the wells\' labels', object: 'SAMPLE_WELLS',
    show: (on) => command('ktCommandWellGroupObjSet', [['WellObjID', 'SAMPLE_WELLS']], [['EnableShowLabels', String(on)]]),
    count: (layer) => layer.wells.wells.filter((w) => w.labelAt).length, least: 4 },
];
const ALL = ['SAMPLE', 'IJK_SLICES', 'SOIL_ISO', 'WELL_SECTION', 'SAMPLE_WELLS', 'FAULT_FACES', 'SAMPLE_Legend',
  'SAMPLE_Title', 'SAMPLE_Axis3D'];

for (const kind of TEXTS) {
  test(`the page draws ${kind.name} where the picture has them`, async () => {
    const others = ALL.filter((name) => name !== kind.object);
    const ready = await page.evaluate(() => Number(document.body.dataset.ready));
    await page.setViewportSize({ width: 2600, height: 1700 });
    await page.waitForFunction((n) => Number(document.body.dataset.ready) > n, ready, { timeout: 30000 });
    assert.ok(await page.evaluate(() => window.dovazodo.state.scene.camera.uiScale) > 1.4);
    const shown = await page.evaluate(() => window.dovazodo.state.scene.layers.map((l) => l.id));
    const hide = (visible) => Promise.all(others.map((name) =>
      command('ktCommandVisObjSet', [['VisObjID', name]], [['Visible', String(visible)]])));
    await hide(false);
    await kind.show(true);
    const count = kind.count(await page.evaluate(() => window.dovazodo.state.scene.layers.find((l) => l.id === 'SAMPLE')));
    await keep('with texts');
    await kind.show(false);
    await keep('without texts');
    await kind.show(true);
    await hide(true);
    assert.deepEqual(await page.evaluate(() => window.dovazodo.state.scene.layers.map((l) => l.id)), shown);
    await page.setViewportSize({ width: 1400, height: 900 });
    assert.ok(count >= kind.least, `${count} texts drawn`);
    const { page: inPage, picture: inPicture } = await agreement('with texts', 'without texts', 3);
    assert.ok(inPage > 0.9 && inPicture > 0.9,
      `changed pixels near the other's: page ${inPage.toFixed(3)}, picture ${inPicture.toFixed(3)}`);
  });
}
