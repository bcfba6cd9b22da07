// `serve --open A --open B`: both cases are imported into the store, the
// first is shown, and each field plot has a curve of every case, in the
// page's plot panel as in the state.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

let server, browser, page;

before(async () => {
  const dir = scratch();
  // Two runs of different grids and rates: the sample, and another written
  // with another seed and size under a base name of its own.
  for (const [name, args] of [['a', []], ['b', ['--seed', '2', '--nx', '10']]]) {
    const made = await run(['sample', path.join(dir, name), ...args]);
    assert.equal(made.code, 0, made.stderr);
  }
  for (const file of readdirSync(path.join(dir, 'b')).filter((f) => f.startsWith('SAMPLE.')))
    copyFileSync(path.join(dir, 'b', file), path.join(dir, 'b', `OTHER${path.extname(file)}`));
  server = await serve(['--open', path.join(dir, 'a', 'SAMPLE.INIT'), '--open', path.join(dir, 'b', 'OTHER.INIT')],
    { cwd: dir });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) assert.equal(await server.stop(), 0, server.output());
});

test('both cases are in the store and each field plot has a curve per case', async () => {
  const state = (await page.evaluate(() => window.dovazodo.send({ op: 'query', what: 'state' }))).state;
  assert.deepEqual(state.modelStore.models.map((m) => m.id), ['SAMPLE', 'OTHER']);
  const shown = state.viewers[0].topObject.objectTree.children.filter((c) => c.kind === 'ModelGroup');
  assert.deepEqual(shown.map((c) => c.settings.model), ['SAMPLE']);
  assert.deepEqual(state.plots.map((p) => p.name), ['FOPR', 'FWPR', 'FGPR', 'FPR']);
  for (const plot of state.plots)
    assert.deepEqual(plot.series.map((s) => [s.model, s.vector, s.found]), [['SAMPLE', plot.name, true], ['OTHER', plot.name, true]]);

  // The page draws every plot with both cases' curves, which differ.
  const scene = await page.evaluate(() => window.dovazodo.state.scene);
  assert.deepEqual(await page.$$eval('canvas.plot', (cs) => cs.map((c) => c.dataset.plot)), ['FOPR', 'FWPR', 'FGPR', 'FPR']);
  for (const plot of scene.plots) {
    assert.deepEqual(plot.picture.errors, [], plot.name);
    const [first, second] = plot.picture.curves;
    assert.equal(plot.picture.curves.length, 2, plot.name);
    assert.ok(first.days.length > 1 && second.days.length > 1, plot.name);
    assert.notDeepEqual(first.values, second.values, `${plot.name}: the cases' curves differ`);
  }
  // The vector picker offers both cases.
  await page.waitForFunction(() => document.getElementById('plotModel').options.length === 2);
  assert.deepEqual(await page.$$eval('#plotModel option', (os) => os.map((o) => o.value)), ['SAMPLE', 'OTHER']);
});
