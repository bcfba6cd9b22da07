// The page's faces as the picture shades them, and drawn in pieces: on
// SPE9's corner-point grid (faces that tilt), lit, the page's pixels are the
// picture's; on a sample of more faces than one piece of 16-bit indices
// holds, every piece is drawn and a click names the face under it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

const spe9 = path.resolve(import.meta.dirname, '../data/ecl/spe9');
let browser;

before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Opens a command file in the page; calls `check(page)`, then stops.
async function opened(file, check) {
  const server = await serve([file], { cwd: path.dirname(file) });
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
    await check(page);
  } finally {
    await page.close();
    assert.equal(await server.stop(), 0, server.output());
  }
}

// The page's 3-D pixels and the server's picture at its size: how many of
// the page's drawn pixels there are, and how many have the picture's colour.
function againstPicture(page) {
  return page.evaluate(async () => {
    const view = window.dovazodo.view;
    view.draw();
    const canvas = document.getElementById('canvas3d');
    const [w, h] = [canvas.width, canvas.height];
    const pixels = (source) => {
      const c = document.createElement('canvas');
      c.width = w; c.height = h;
      const g = c.getContext('2d', { willReadFrequently: true });
      g.drawImage(source, 0, 0);
      return g.getImageData(0, 0, w, h).data;
    };
    const inPage = pixels(canvas);
    const response = await window.dovazodo.apiFetch(`/api/snapshot?w=${w}&h=${h}`);
    const inPicture = pixels(await createImageBitmap(await response.blob()));
    let drawn = 0, same = 0;
    for (let k = 0; k < inPage.length; k += 4) {
      if (!inPage[k + 3]) continue;
      ++drawn;
      if (inPage[k] === inPicture[k] && inPage[k + 1] === inPicture[k + 1] && inPage[k + 2] === inPicture[k + 2]) ++same;
    }
    return { drawn, same };
  });
}

const pairs = (list, kind) => list.map(([n, v]) => `<${kind}_pair>${n} | ${v}</${kind}_pair>`).join('\n');
function commandFile(file, commands) {
  const body = commands.map(([name, id, prop = []]) =>
    `<Command>\n<commandname>${name}</commandname>\n${pairs(id, 'id')}\n${pairs(prop, 'prop')}\n</Command>`).join('\n');
  writeFileSync(file, `<?xml version="1.0" encoding="UTF-8"?>\n<CommandLogFile>\n<Author>author</Author>\n${body}\n</CommandLogFile>\n`);
}

test('lit tilted faces have the picture\'s shade in the page', async () => {
  const dir = scratch();
  const file = path.join(dir, 'spe9.xml');
  const ids = [['ModelID', 'SPE9'], ['PropManangerID', 'SPE9_PROP'], ['WellManagerID', 'SPE9_WELL']];
  commandFile(file, [
    ['ktCommandImportGridInit', [['Vendor', 'BINARY'], ['PathName', path.join(spe9, 'SPE9_CP_SHORT.EGRID')], ...ids, ['IsImportInitProp', 'true']]],
    ['ktCommandAddModelToView', [['ViewerID', 'View1'], ['ModelID', 'SPE9'], ['ModelGroupObjID', 'SPE9']]],
    ['ktCommandSelectProperty', [['ViewerID', 'View1'], ['ModelGroupObjID', 'SPE9']], [['ActivePropName', 'PORO'], ['ActivePropType', '静态属性']]],
    ['ktCommandRotateScale', [['ViewerID', 'View1']], [['Rotate', '{30,0,40}']]],
  ]);
  await opened(file, async (page) => {
    assert.equal(await page.evaluate(() => window.dovazodo.state.scene.lights.on), true);
    const { drawn, same } = await againstPicture(page);
    // What differs is where the two rasterisers place the faces' edges; the
    // faces' insides are the picture's colour (shaded from each pixel's
    // derivatives in the page, three quarters of them were).
    assert.ok(drawn > 100000, `${drawn} pixels drawn`);
    assert.ok(same > 0.8 * drawn, `${same} of ${drawn} pixels as in the picture`);
  });
});

test('a layer of more faces than a piece holds is drawn whole, and picked in any piece', async () => {
  const dir = scratch();
  const made = await run(['sample', path.join(dir, 's'), '--nx', 120, '--ny', 100, '--nz', 4, '--steps', 2, '--wells', 2]);
  assert.equal(made.code, 0, made.stderr);
  const file = path.join(dir, 'model.xml');
  const model = ['ModelID', 'SAMPLE'], store = [['PropManangerID', 'SAMPLE_PROP'], ['WellManagerID', 'SAMPLE_WELL']];
  commandFile(file, [
    ['ktCommandImportGridInit', [['Vendor', 'TORV'], ['PathName', path.join(dir, 's', 'SAMPLE.INIT')], model, ...store, ['IsImportInitProp', 'true']]],
    ['ktCommandAddModelToView', [['ViewerID', 'View1'], model, ['ModelGroupObjID', 'SAMPLE']]],
    ['ktCommandSelectProperty', [['ViewerID', 'View1'], ['ModelGroupObjID', 'SAMPLE']], [['ActivePropName', 'PORO'], ['ActivePropType', '静态属性']]],
    ['ktCommandRotateScale', [['ViewerID', 'View1']], [['Rotate', '{60,0,20}']]],
  ]);
  await opened(file, async (page) => {
    const layer = await page.evaluate(() => {
      const entry = window.dovazodo.view.layers.get('SAMPLE');
      return { faces: entry.faces, pieces: entry.pieces.map((p) => [p.userData.first, p.geometry.drawRange.count]) };
    });
    assert.ok(layer.pieces.length >= 2, `${layer.faces} faces in ${layer.pieces.length} piece(s)`);
    // The pieces hold every face once, in order.
    let next = 0;
    for (const [first, indices] of layer.pieces) {
      assert.equal(first, next);
      next += indices / 6;
    }
    assert.equal(next, layer.faces);
    const { drawn, same } = await againstPicture(page);
    assert.ok(drawn > 50000 && same > 0.5 * drawn, `${same} of ${drawn} pixels as in the picture`);
    // Clicks at the middles of faces spread over the layer: where a face is
    // in front, the click names it and its cell; faces of every piece are.
    const hits = await page.evaluate(() => {
      const view = window.dovazodo.view;
      const entry = view.layers.get('SAMPLE');
      const origin = view.sceneData.origin || [0, 0, 0];
      const out = [];
      for (let f = 0; f < entry.faces; f += 97) {
        const q = entry.positions.subarray(f * 16, f * 16 + 16);  // four numbers a corner
        const middle = [0, 1, 2].map((a) => entry.low[a] - origin[a] +
          (q[a] + q[a + 4] + q[a + 8] + q[a + 12]) / 4 / 65535 * (entry.high[a] - entry.low[a]));
        const [x, y] = view.project(middle);
        const hit = view.pick(x, y);
        if (hit && hit.face === f) out.push({ piece: entry.pieces.findIndex((p) => p.userData.first > f) - 1, cell: hit.cell === entry.cells[f] });
      }
      return { out, pieces: entry.pieces.length };
    });
    const last = hits.pieces - 1;
    const pieces = new Set(hits.out.map((h) => (h.piece < 0 ? last : h.piece)));
    assert.ok(hits.out.length > 20, `${hits.out.length} faces named by a click at their middle`);
    assert.deepEqual(hits.out.filter((h) => !h.cell), []);
    assert.equal(pieces.size, hits.pieces, `faces named in pieces ${[...pieces]} of ${hits.pieces}`);
  });
});
