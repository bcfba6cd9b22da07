// The browser viewer on models of growing size, each shown alone (its
// outer faces) and coloured by a recurrent property: bytes of geometry on the
// wire, the first complete picture in headless chromium (software WebGL),
// a threshold change and a time-step change to the new picture, with the
// engine's share of each. The first size is the baseline the others are
// given against, measured in the same run.
//   node bench/serve_page.mjs [NXxNYxNZ ...]     (default 20x15x6 100x100x100)
// Needs build/bin/dovazodo and the npm packages of tests/browser.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

if (process.argv.slice(2).some((a) => a === '--help' || a === '-h')) {
  console.log('usage: node bench/serve_page.mjs [NXxNYxNZ ...]   (default 20x15x6 100x100x100)\n' +
    'Times the browser viewer on models of growing size against the first, in headless chromium.');
  process.exit(0);
}
const { serve, launch, run, scratch } = await import('../tests/browser/support.js');

const sizes = process.argv.slice(2).length ? process.argv.slice(2) : ['20x15x6', '100x100x100'];
const browser = await launch();
const rows = [];
for (const size of sizes) {
  const [nx, ny, nz] = size.split('x').map(Number);
  const dir = scratch('dovazodo-bench-');
  const made = await run(['sample', path.join(dir, 's'), '--nx', nx, '--ny', ny, '--nz', nz, '--steps', 3, '--wells', 5]);
  if (made.code !== 0) throw new Error(made.stderr);
  // The model alone, coloured by a recurrent property: its first four
  // commands (imports and the display), then the property.
  const sample = readFileSync(path.join(dir, 's', 'sample.xml'), 'latin1');
  const commands = sample.match(/<Command>[\s\S]*?<\/Command>/g);
  const keep = commands.filter((c) => /ktCommand(ImportGridInit|ImportRecurWell|AddModelToView)</.test(c)).slice(0, 3);
  const select = '<Command>\n<commandname>ktCommandSelectProperty</commandname>\n<id_pair>ViewerID | View1</id_pair>\n' +
    '<id_pair>ModelGroupObjID | SAMPLE</id_pair>\n<prop_pair>ActivePropName | SOIL</prop_pair>\n' +
    '<prop_pair>ActivePropType | \u52a8\u6001\u5c5e\u6027</prop_pair>\n</Command>';
  const file = path.join(dir, 'model.xml');
  writeFileSync(file, `<?xml version="1.0" encoding="UTF-8"?>\n<CommandLogFile>\n<Author>author</Author>\n${[...keep, select].join('\n')}\n</CommandLogFile>\n`);
  const server = await serve([file], { cwd: dir });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const start = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 600000 });
  const first = Date.now() - start;
  const wire = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => e.name.includes('/api/geometry') || e.name.includes('/api/values'))
    .reduce((sum, e) => ({ geometry: sum.geometry + (e.name.includes('geometry') ? e.encodedBodySize : 0),
      values: sum.values + (e.name.includes('values') ? e.encodedBodySize : 0) }), { geometry: 0, values: 0 }));
  const faces = await page.evaluate(() => window.dovazodo.state.scene.layers.reduce((n, l) => n + l.faces, 0));
  // One command from the page to its new picture, and the engine's share.
  const timed = (cls, id, prop) => page.evaluate(async ([c, i, p]) => {
    const t = performance.now();
    const reply = await window.dovazodo.command(c, i, p);
    await new Promise((r) => requestAnimationFrame(r));
    return { total: performance.now() - t, engine: reply.engineMs };
  }, [cls, id, prop]);
  const ids = [['ViewerID', 'View1'], ['ModelGroupObjID', 'SAMPLE']];
  // A threshold on the K index keeps the upper half: the outer faces of a
  // smaller box.
  await timed('ktCommandModelGroupObjSet', ids, [['EnableThreshold', 'true']]);
  const threshold = await timed('ktCommandThresholdSet', [...ids, ['PropertyName', 'KIndex'], ['PropertyType', '静态属性']],
    [['AddThreshold', ''], ['SetThreshold', `{1,${Math.ceil(nz / 2)}}`]]);
  const step = await timed('ktCommandModelGroupObjSet', ids, [['StepInto', 'true']]);
  rows.push({ size, cells: nx * ny * nz, faces, ...wire, first, threshold, step });
  await page.close();
  await server.stop();
}
await browser.close();

const base = rows[0];
const mb = (b) => (b / 1e6).toFixed(2);
console.log('cells       faces     geometry MB  values MB  first s (x base)  threshold s (engine s)  step s (engine s)');
for (const r of rows)
  console.log(`${String(r.cells).padEnd(11)} ${String(r.faces).padEnd(9)} ${mb(r.geometry).padEnd(12)} ${mb(r.values).padEnd(10)} ` +
    `${(r.first / 1000).toFixed(2)} (${(r.first / base.first).toFixed(1)})`.padEnd(18) +
    `${(r.threshold.total / 1000).toFixed(3)} (${(r.threshold.engine / 1000).toFixed(3)})`.padEnd(24) +
    `${(r.step.total / 1000).toFixed(3)} (${(r.step.engine / 1000).toFixed(3)})`);
console.log('(a machine shared with other work: read the ratios to the first row)');
