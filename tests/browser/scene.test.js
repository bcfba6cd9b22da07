// The page shows what the picture shows: on the sample's command file, each
// kind of object is hidden (or shown) in turn, and the pixels that change in
// the page are compared with those that change in the server's picture of
// the same viewer at the page's size. Both are drawn from the engine's one
// scene, so each object changes the same part of the window in both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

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

// Keeps, in the page, its pixels (the 3-D canvas with the overlay over it)
// and the server's picture of the same size under a name.
function keep(name) {
  return page.evaluate(async (key) => {
    const [w, h] = window.dovazodo.view.size();
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(document.getElementById('canvas3d'), 0, 0, w, h);
    g.drawImage(document.getElementById('overlay'), 0, 0, w, h);
    const pagePixels = g.getImageData(0, 0, w, h).data;
    const response = await window.dovazodo.apiFetch(`/api/snapshot?w=${w}&h=${h}`);
    const bitmap = await createImageBitmap(await response.blob());
    g.clearRect(0, 0, w, h);
    g.drawImage(bitmap, 0, 0);
    window.kept = window.kept || {};
    window.kept[key] = { w, h, page: pagePixels, picture: g.getImageData(0, 0, w, h).data };
  }, name);
}

// Where two kept states differ, in the page and in the picture: the count
// and the box of pixels whose colour moved by more than a shade.
function changes(first, second) {
  return page.evaluate(([one, two]) => {
    const a = window.kept[one], b = window.kept[two];
    const { w, h } = a;
    const change = (p, q) => {
      let count = 0, left = w, top = h, right = -1, bottom = -1;
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          const k = 4 * (y * w + x);
          if (Math.abs(p[k] - q[k]) + Math.abs(p[k + 1] - q[k + 1]) + Math.abs(p[k + 2] - q[k + 2]) <= 60) continue;
          ++count;
          if (x < left) left = x;
          if (x > right) right = x;
          if (y < top) top = y;
          if (y > bottom) bottom = y;
        }
      }
      return { count, box: [left, top, right, bottom] };
    };
    return { w, h, page: change(a.page, b.page), picture: change(a.picture, b.picture) };
  }, [first, second]);
}

function overlap(a, b) {
  const area = (r) => Math.max(0, r[2] - r[0] + 1) * Math.max(0, r[3] - r[1] + 1);
  const inner = [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  const shared = inner[2] >= inner[0] && inner[3] >= inner[1] ? area(inner) : 0;
  return shared / (area(a) + area(b) - shared);
}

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
