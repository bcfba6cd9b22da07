// The faces of a fault in the page: on the fixture flow wrote for a
// faulted grid, the fault-faces object is a layer of its own coloured by
// the connections' transmissibility on a logarithmic palette; it changes
// the same part of the window in the page as in the server's picture, and a
// click on a face names its connection and transmissibility.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, launch, scratch, keep, changes, overlap } from './support.js';

const fixture = path.resolve(import.meta.dirname, '../data/ecl/tinyfault/TINYFAULT.EGRID');
let server, browser, page, display;

before(async () => {
  const dir = scratch();
  server = await serve(['--open', fixture], { cwd: dir, lang: 'en' });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
  display = await page.evaluate(() => window.dovazodo.state.scene.layers.find((l) => l.kind === 'cells').display);
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

async function command(className, id, prop = []) {
  const reply = await page.evaluate(async ([c, i, p]) => {
    const r = await window.dovazodo.command(c, [['ViewerID', 'View1'], ...i], p);
    return { ok: r.ok, error: r.error };
  }, [className, id, prop]);
  assert.ok(reply.ok, `${className}: ${reply.error}`);
}

test('the fault faces show in the page as in the picture, and a click names the connection', async () => {
  // The page's button adds them under a fresh name.
  await page.click('#objectsPanel summary');
  await page.click('#addFaults');
  await page.waitForFunction(() => window.dovazodo.state.scene.layers.some((l) => l.kind === 'faultfaces'));
  const added = await page.evaluate(() => window.dovazodo.state.scene.layers.find((l) => l.kind === 'faultfaces').id);
  assert.match(added, /\/FAULTS_\d+$/);
  await command('ktCommandDeleteVisObject', [['VisObjID', added.split('/')[1]]]);
  await command('ktCommandAddFaultFaces', [['ModelGroupObjID', display], ['FaultFacesID', 'FAULTS']]);
  // The faces lie between the model's cells: seen with the cells hidden.
  await command('ktCommandVisObjSet', [['VisObjID', display]], [['Visible', 'false']]);
  const layer = await page.evaluate(() => window.dovazodo.state.scene.layers.find((l) => l.kind === 'faultfaces'));
  assert.ok(layer, 'a layer of the fault faces');
  assert.equal(layer.id, `${display}/FAULTS`);
  assert.equal(layer.faces, 20);
  assert.equal(layer.hasValues, true);
  assert.equal(layer.palette.logarithmic, true);
  assert.ok(layer.palette.min > 3.6 && layer.palette.max < 6.4 && layer.palette.min < layer.palette.max);
  // Their legend, laid out by the engine beside the property legend, names
  // TRANNNC and spans the same range with round ticks.
  assert.match(layer.legend.title.text, /^TRANNNC/);
  assert.equal(layer.legend.kind, 'faultfaces');
  assert.deepEqual([layer.legend.palette.min, layer.legend.palette.max], [layer.palette.min, layer.palette.max]);
  assert.deepEqual(layer.legend.ticks.map((t) => t.text.text), ['4', '5', '6']);

  await keep(page, 'shown');
  await command('ktCommandVisObjSet', [['VisObjID', 'FAULTS']], [['Visible', 'false']]);
  await keep(page, 'hidden');
  await command('ktCommandVisObjSet', [['VisObjID', 'FAULTS']], [['Visible', 'true']]);
  const { w, h, page: inPage, picture: inPicture } = await changes(page, 'shown', 'hidden');
  const least = w * h / 5000;
  assert.ok(inPicture.count > least, `the picture changes in ${inPicture.count} pixels`);
  assert.ok(inPage.count > least, `the page changes in ${inPage.count} pixels`);
  const ratio = inPage.count / inPicture.count;
  assert.ok(ratio > 0.3 && ratio < 3, `pixels changed: page ${inPage.count}, picture ${inPicture.count}`);
  const shared = overlap(inPage.box, inPicture.box);
  assert.ok(shared > 0.5, `boxes of the change: page ${inPage.box}, picture ${inPicture.box}`);

  // A click on a face: its connection and transmissibility.
  const canvas = await page.locator('#canvas3d').boundingBox();
  const [left, top, right, bottom] = inPage.box;
  let hit = null, at = null;
  for (let y = top; y <= bottom && !hit; y += 2) {
    for (let x = left; x <= right && !hit; x += 4) {
      const found = await page.evaluate(([px, py]) => window.dovazodo.view.pick(px, py), [x, y]);
      if (found?.layer === layer.id) { hit = found; at = [x, y]; }
    }
  }
  assert.ok(hit, 'some point of the change hits a fault face');
  // The face names its connection: the upper ones (0-4) lie between layer 1
  // of columns I = 3 and layer 2 of I = 2, the lower ones one layer deeper.
  const connection = hit.cell;
  assert.ok(connection >= 0 && connection < 10, String(connection));
  const [k1, k2] = connection < 5 ? [1, 2] : [2, 3];
  const j = (connection % 5) + 1;
  await page.mouse.click(canvas.x + at[0], canvas.y + at[1]);
  await page.waitForFunction((n) => document.body.dataset.picked === `connection:${n}`, connection);
  const text = await page.textContent('#pick');
  const t = connection < 5 ? '6\\.39526' : '3\\.65444';
  assert.match(text, new RegExp(`connection ${connection + 1}, between cells \\(3, ${j}, ${k1}\\) and \\(2, ${j}, ${k2}\\), transmissibility ${t}`));
});
