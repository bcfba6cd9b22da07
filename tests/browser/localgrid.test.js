// A pick on a local grid's cell in the page: on the tiny case with the
// local grid FINE (tests/data/ecl/tinylgr, scripts/make-lgr-fixture.py), a
// click on its layer names the local grid, the cell's local (i, j, k) and the
// main-grid cell it refines, and lists the local grid's own values at the
// active step; another step picks them again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, launch, scratch } from './support.js';

const fixture = path.resolve(import.meta.dirname, '../data/ecl/tinylgr/TINYLGR.EGRID');
let server, browser, page;

before(async () => {
  server = await serve(['--open', fixture], { cwd: scratch(), lang: 'en' });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

test('a click on a local grid\'s cell shows its own values at the active step', async () => {
  const layers = await page.evaluate(() => window.dovazodo.state.scene.layers);
  const local = layers.find((l) => l.kind === 'localgrid');
  assert.ok(local, JSON.stringify(layers.map((l) => l.id)));
  assert.equal(local.localGrid, 'FINE');
  const canvas = await page.locator('#canvas3d').boundingBox();
  let hit = null, at = null;
  for (let y = 0.2; y < 0.8 && !hit; y += 0.01)
    for (let x = 0.2; x < 0.8 && !hit; x += 0.01) {
      const found = await page.evaluate(([px, py]) => window.dovazodo.view.pick(px, py), [canvas.width * x, canvas.height * y]);
      if (found?.layer === local.id) { hit = found; at = [canvas.width * x, canvas.height * y]; }
    }
  assert.ok(hit, 'some point of the view hits the local grid');
  await page.mouse.click(canvas.x + at[0], canvas.y + at[1]);
  await page.waitForFunction((n) => document.body.dataset.picked === `FINE:${n}`, hit.cell);
  const picked = await page.evaluate(() => window.dovazodo.state.picked);
  const n = hit.cell;
  const [li, lj] = [n % 4, Math.floor(n / 4) % 4];
  assert.deepEqual(picked.ijk, [li, lj, 0]);
  // The host cell, 0-based: I 2-3, J 2-3 (1-based) split two by two.
  assert.equal(picked.hostCell, (1 + Math.floor(li / 2)) + (1 + Math.floor(lj / 2)) * 5);
  const value = (name, type) => picked.properties.find((p) => p.name === name && p.type === type)?.value;
  assert.ok(Math.abs(value('PORO', '静态属性') - (0.1 + 0.01 * n)) < 1e-6, JSON.stringify(picked.properties));
  assert.ok(Math.abs(value('SWAT', '动态属性') - (0.2 + 0.01 * n)) < 1e-6);
  const text = await page.textContent('#pick');
  assert.match(text, new RegExp(`local grid FINE, cell \\(${li + 1}, ${lj + 1}, 1\\), natural index ${n}, in cell ${picked.hostCell} of the main grid, step ${picked.timeStep}`));
  assert.ok(text.includes('PRESSURE') && text.includes('PERMX'), text);

  // Another step: the panel shows the local grid's values of that step.
  const pressure = value('PRESSURE', '动态属性');
  const steps = layers.find((l) => l.steps)?.steps;
  const index = layers.find((l) => l.steps).activeStepIndex;
  const other = index === 0 ? 1 : 0;
  await page.evaluate((i) => {
    const slider = document.getElementById('time');
    slider.value = String(i);
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }, other);
  await page.waitForFunction((s) => window.dovazodo.state.picked?.timeStep === s, steps[other].step);
  const again = await page.evaluate(() => window.dovazodo.state.picked);
  assert.equal(again.localGrid, 'FINE');
  assert.notEqual(again.properties.find((p) => p.name === 'PRESSURE').value, pressure);
});
