// The browser viewer on models of growing size, each shown alone (its
// outer faces) and coloured by a recurrent property, in headless chromium
// (software WebGL): the first complete picture against `dovazodo play
// --snapshot` of the same command file, every byte the page received (its
// files, the WebSocket's answers, the data), a threshold on the K index (a
// box), a property threshold and a time step to the new picture against the
// engine's time for each, the server's peak memory and the browser's. The
// first size is the baseline the others are given against, measured in the
// same run.
//   node bench/serve_page.mjs [NXxNYxNZ ...]   (default 20x15x6 100x100x100 250x200x200)
// Needs build/bin/dovazodo, the npm packages of tests/browser and GNU time
// (/usr/bin/time, Debian's package time).
import { readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import path from 'node:path';

const defaults = ['20x15x6', '100x100x100', '250x200x200'];
if (process.argv.slice(2).some((a) => a === '--help' || a === '-h')) {
  console.log(`usage: node bench/serve_page.mjs [NXxNYxNZ ...]   (default ${defaults.join(' ')})\n` +
    'Times the browser viewer (first picture, thresholds, a time step; bytes received; memory of the server and\n' +
    'the browser) on sample models of growing size, in headless chromium, against the first size and against\n' +
    '`dovazodo play --snapshot` of the same model.');
  process.exit(0);
}
const { serve, launch, run, scratch, binary } = await import('../tests/browser/support.js');

// Peak resident memory of a process (VmHWM), in bytes.
function peakMemory(pid) {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
  return m ? Number(m[1]) * 1024 : 0;
}

// The proportional memory (Pss) of the processes this one started that are
// not `except`, and all their descendants: the browser's processes share
// pages, which Pss counts once.
function childrenMemory(except) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${name}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch { /* the process has gone */ }
  }
  let bytes = 0;
  const todo = (children.get(process.pid) || []).filter((pid) => pid !== except);
  while (todo.length) {
    const pid = todo.pop();
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) bytes += Number(m[1]) * 1024;
    } catch { /* the process has gone */ }
    todo.push(...(children.get(pid) || []));
  }
  return bytes;
}

// Runs the program under GNU time; resolves with its peak resident memory
// in bytes (time's %M, in KiB).
function runPeak(args, cwd) {
  return new Promise((resolve, reject) => {
    const report = path.join(cwd, 'time.txt');
    const child = spawn('/usr/bin/time', ['-f', '%M', '-o', report, binary, ...args], { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', (error) => reject(new Error(`/usr/bin/time: ${error.message}`)));
    child.on('close', (code) => {
      if (code !== 0) reject(new Error(stderr));
      else resolve({ peak: Number(readFileSync(report, 'utf8').trim().split(/\s+/).pop()) * 1024 });
    });
  });
}

const sizes = process.argv.slice(2).length ? process.argv.slice(2) : defaults;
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
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  // Every byte the page receives: HTTP answers as they crossed the wire
  // (headers and compressed bodies) and the WebSocket's frames.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  let received = 0;
  cdp.on('Network.loadingFinished', (e) => { received += e.encodedDataLength; });
  cdp.on('Network.webSocketFrameReceived', (e) => { received += Buffer.byteLength(e.response.payloadData); });
  let browserPeak = 0;
  const sampleBrowser = () => { browserPeak = Math.max(browserPeak, childrenMemory(server.child.pid)); };

  const start = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 600000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  const first = Date.now() - start;
  const firstBytes = received;
  sampleBrowser();
  const faces = await page.evaluate(() => window.dovazodo.state.scene.layers.reduce((n, l) => n + l.faces, 0));
  const view = await page.evaluate(() => window.dovazodo.view.size());
  // One command from the page to its new picture, and the engine's share.
  const timed = async (cls, id, prop) => {
    const before = received;
    const out = await page.evaluate(async ([c, i, p]) => {
      const t = performance.now();
      const reply = await window.dovazodo.command(c, i, p);
      await new Promise((r) => requestAnimationFrame(r));
      return { total: performance.now() - t, engine: reply.engineMs, ok: reply.ok };
    }, [cls, id, prop]);
    if (!out.ok) throw new Error(`${cls} failed`);
    sampleBrowser();
    return { ...out, bytes: received - before };
  };
  const ids = [['ViewerID', 'View1'], ['ModelGroupObjID', 'SAMPLE']];
  await timed('ktCommandModelGroupObjSet', ids, [['EnableThreshold', 'true']]);
  // A threshold on the K index keeps the upper half: the outer faces of a
  // smaller box. Then the sample's own threshold on porosity, which hides
  // the tight rock cell by cell.
  const box = await timed('ktCommandThresholdSet', [...ids, ['PropertyName', 'KIndex'], ['PropertyType', '静态属性']],
    [['AddThreshold', ''], ['SetThreshold', `{1,${Math.ceil(nz / 2)}}`]]);
  const property = await timed('ktCommandThresholdSet', [...ids, ['PropertyName', 'PORO'], ['PropertyType', '静态属性']],
    [['AddThreshold', ''], ['SetThreshold', '{0.1,0.35}']]);
  const step = await timed('ktCommandModelGroupObjSet', ids, [['StepInto', 'true']]);
  const serverPeak = peakMemory(server.child.pid);
  await context.close();
  await server.stop();

  // The same command file drawn by the program alone, at the page's size,
  // with its peak memory as the server's yardstick.
  const shot = Date.now();
  const snapshot = await runPeak(['play', file, '--snapshot', path.join(dir, 'model.png'), '--size', `${view[0]}x${view[1]}`],
    dir);
  const snapshotMs = Date.now() - shot;
  rmSync(dir, { recursive: true, force: true });  // a 10 M-cell sample is a gigabyte
  rows.push({ size, cells: nx * ny * nz, faces, first, firstBytes, snapshotMs, box, property, step,
    serverPeak, snapshotPeak: snapshot.peak, browserPeak });
}
await browser.close();

const base = rows[0];
const mb = (b) => (b / 1e6).toFixed(2);
const s = (ms) => (ms / 1000).toFixed(3);
const pad = (text, n) => String(text).padEnd(n);
console.log('cells      faces     first s (x snapshot s) (x base)  MB at load  box s (engine s) MB   ' +
  'property s (engine s) MB  step s (engine s) MB  server MB (x snapshot)  browser MB');
for (const r of rows) {
  const change = (c) => pad(`${s(c.total)} (${s(c.engine)}) ${mb(c.bytes)}`, 22);
  console.log(pad(r.cells, 10) + ' ' + pad(r.faces, 9) + ' ' +
    pad(`${s(r.first)} (${(r.first / r.snapshotMs).toFixed(2)} x ${s(r.snapshotMs)}) (${(r.first / base.first).toFixed(1)})`, 33) +
    ' ' + pad(mb(r.firstBytes), 11) + ' ' + change(r.box) + ' ' + change(r.property) + '    ' + change(r.step) + ' ' +
    pad(`${mb(r.serverPeak)} (${(r.serverPeak / r.snapshotPeak).toFixed(2)})`, 22) + ' ' + mb(r.browserPeak));
}
console.log('first: from opening the page to its first picture (the server had played the file before); snapshot: a\n' +
  'whole `dovazodo play --snapshot` of the same file at the page\'s size. A change: from the command sent to its\n' +
  'picture, the engine\'s time for it, the bytes it brought. server: peak resident memory (in parentheses over the\n' +
  'snapshot run\'s); browser: proportional memory of all its processes, the most seen. (A machine shared with other\n' +
  'work: read the ratios within a run.)');
