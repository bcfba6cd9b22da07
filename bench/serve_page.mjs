// The browser viewer on models of growing size, each shown alone (its
// outer faces) and coloured by a recurrent property, in headless chromium
// (software WebGL): the first complete picture against `dovazodo play
// --snapshot` of the same command file, every byte the page received (its
// files, the WebSocket's answers, the data), a threshold on the K index (a
// box), a property threshold and a time step to the new picture against the
// engine's time for each, the server's peak memory and the browser's; then
// where the time of each went (the page's own timings) beside the browser's
// floors measured in the same run: a page of three.js alone to its first
// WebGL frame, and the same faces drawn again without any change. The first
// size is the baseline the others are given against, measured in the same
// run.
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
    '`dovazodo play --snapshot` of the same model; then where the time went, beside the browser\'s floors (an empty\n' +
    'page\'s first WebGL frame, and the same faces drawn again unchanged).');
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

// The browser's own floor of a first picture: a fresh context loading a
// page of nothing but three.js (from the server, as the viewer loads it) and
// one WebGL frame of a triangle, to its pixels.
async function emptyPage(origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const html = '<!doctype html><html><head><script type="importmap">{ "imports": { "three": ' +
    '"/node_modules/three/build/three.module.js" } }</script></head><body><canvas id="c" width="800" height="600"></canvas>' +
    '<script type="module">import * as THREE from "three";' +
    'const r = new THREE.WebGLRenderer({ canvas: document.getElementById("c"), antialias: false, preserveDrawingBuffer: true });' +
    'const scene = new THREE.Scene(); const g = new THREE.BufferGeometry();' +
    'g.setAttribute("position", new THREE.Float32BufferAttribute([0, 0, 0, 1, 0, 0, 0, 1, 0], 3));' +
    'scene.add(new THREE.Mesh(g, new THREE.MeshBasicMaterial({ color: 0xff0000 })));' +
    'const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, -1, 1); r.render(scene, camera);' +
    'const gl = r.getContext(); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));' +
    'document.body.dataset.ready = "1";</script></body></html>';
  await page.route(`${origin}/floor.html`, (route) => route.fulfill({ contentType: 'text/html', body: html }));
  const start = Date.now();
  await page.goto(`${origin}/floor.html`);
  await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 60000 });
  const ms = Date.now() - start;
  await context.close();
  return ms;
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
  // (headers and compressed bodies; the page's worker's too) and the
  // WebSocket's frames. `counted()` waits for the sizes still being read.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  let received = 0;
  const counting = new Set();
  context.on('requestfinished', (request) => {
    const sized = request.sizes().then((s) => { received += s.responseBodySize + s.responseHeadersSize; }, () => {})
      .finally(() => counting.delete(sized));
    counting.add(sized);
  });
  const counted = async () => { while (counting.size) await Promise.all([...counting]); return received; };
  cdp.on('Network.webSocketFrameReceived', (e) => { received += Buffer.byteLength(e.response.payloadData); });
  let browserPeak = 0;
  const sampleBrowser = () => { browserPeak = Math.max(browserPeak, childrenMemory(server.child.pid)); };

  // The first picture (the faces and the texts over them, in pixels), then
  // the controls filled.
  const start = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.pictured === '1', null, { timeout: 600000 });
  await page.evaluate(() => window.dovazodo.view.finish());
  const first = Date.now() - start;
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 600000 });
  const ready = Date.now() - start;
  const firstBytes = await counted();
  sampleBrowser();
  // The page's start on its own clock: navigation to its script (the
  // module graph with three.js), the socket, the start-up queries, the
  // scene's answer, the buffers and the frame.
  const startup = await page.evaluate(() => ({ ...window.dovazodo.timings.startup, origin: performance.timeOrigin }));
  startup.pixels = start + first - (startup.origin + startup.drawn);
  const faces = await page.evaluate(() => window.dovazodo.state.scene.layers.reduce((n, l) => n + l.faces, 0));
  const view = await page.evaluate(() => window.dovazodo.view.size());
  // Software WebGL's frame of the same faces, nothing changed: the floor of
  // any change.
  const frame = await page.evaluate(() => {
    const times = [];
    for (let k = 0; k < 5; ++k) {
      const t = performance.now();
      window.dovazodo.view.draw();
      window.dovazodo.view.finish();
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[2];
  });
  // One command from the page to its new picture's pixels, and where the
  // time went (the page's timings of the change).
  const timed = async (cls, id, prop) => {
    const before = await counted();
    const out = await page.evaluate(async ([c, i, p]) => {
      const t = performance.now();
      const reply = await window.dovazodo.command(c, i, p);
      window.dovazodo.view.finish();
      return { total: performance.now() - t, engine: reply.engineMs, ok: reply.ok, parts: window.dovazodo.timings.change };
    }, [cls, id, prop]);
    if (!out.ok) throw new Error(`${cls} failed`);
    sampleBrowser();
    return { ...out, bytes: await counted() - before };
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
  // The page opened again in the same browser: its files come from the
  // browser's cache (a 304 each), three.js's compiled code with them.
  const againBefore = await counted();
  const again0 = Date.now();
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.pictured === '1', null, { timeout: 600000 });
  await page.evaluate(() => window.dovazodo.view.finish());
  const again = { ms: Date.now() - again0, bytes: await counted() - againBefore,
    script: await page.evaluate(() => window.dovazodo.timings.startup.script) };
  const serverPeak = peakMemory(server.child.pid);
  await context.close();
  const floor = await emptyPage(server.origin);
  await server.stop();

  // The same command file drawn by the program alone, at the page's size,
  // with its peak memory as the server's yardstick.
  const shot = Date.now();
  const snapshot = await runPeak(['play', file, '--snapshot', path.join(dir, 'model.png'), '--size', `${view[0]}x${view[1]}`],
    dir);
  const snapshotMs = Date.now() - shot;
  rmSync(dir, { recursive: true, force: true });  // a 10 M-cell sample is a gigabyte
  rows.push({ size, cells: nx * ny * nz, faces, first, ready, again, firstBytes, snapshotMs, box, property, step,
    serverPeak, snapshotPeak: snapshot.peak, browserPeak, startup, frame, floor });
}
await browser.close();

const base = rows[0];
const mb = (b) => (b / 1e6).toFixed(2);
const s = (ms) => (ms / 1000).toFixed(3);
const pad = (text, n) => String(text).padEnd(n);
console.log('cells      faces     first s (x snapshot s) (x base)  MB at load  box s (engine s) MB   ' +
  'property s (engine s) MB  step s (engine s) MB  server MB (x snapshot)  browser MB  ready s  again s (MB, script ms)');
for (const r of rows) {
  const change = (c) => pad(`${s(c.total)} (${s(c.engine)}) ${mb(c.bytes)}`, 22);
  console.log(pad(r.cells, 10) + ' ' + pad(r.faces, 9) + ' ' +
    pad(`${s(r.first)} (${(r.first / r.snapshotMs).toFixed(2)} x ${s(r.snapshotMs)}) (${(r.first / base.first).toFixed(1)})`, 33) +
    ' ' + pad(mb(r.firstBytes), 11) + ' ' + change(r.box) + ' ' + change(r.property) + '    ' + change(r.step) + ' ' +
    pad(`${mb(r.serverPeak)} (${(r.serverPeak / r.snapshotPeak).toFixed(2)})`, 22) + ' ' + pad(mb(r.browserPeak), 11) + ' ' +
    pad(s(r.ready), 8) + ` ${s(r.again.ms)} (${mb(r.again.bytes)}, ${r.again.script.toFixed(0)})`);
}
console.log('\nwhere the time goes (ms)');
console.log('cells      first: empty page floor, script, socket, scene (renderer), buffers, decode, frame, pixels; controls | frame floor');
const ms = (v) => (typeof v === 'string' ? v : v === undefined || v === null ? '-' : v.toFixed(0));
for (const r of rows) {
  const t = r.startup;
  console.log(pad(r.cells, 10) + ' ' + [r.floor, t.script, t.connected - t.script,
    `${ms(t.scene - t.connected)} (${ms(t.renderer)})`, t.buffers, t.decode, t.frame, t.pixels].map(ms).join(', ') + '; ' +
    ms(t.lists - t.connected) + ' | ' + ms(r.frame));
}
console.log('cells      change: engine, answer back, parse, buffers, decode, frame, rest, pixels (answer KB)');
for (const r of rows) {
  for (const [name, c] of [['box', r.box], ['property', r.property], ['step', r.step]]) {
    const p = c.parts || {};
    console.log(pad(r.cells, 10) + ' ' + pad(name, 9) + [p.engine, p.answer, p.parse, p.buffers, p.decode, p.frame, p.rest,
      c.total - (p.total || 0)].map(ms).join(', ') + ` (${((p.answerBytes || 0) / 1e3).toFixed(0)})`);
  }
}
console.log('empty page floor: a fresh page of three.js alone to its first WebGL frame\'s pixels; script: navigation to the\n' +
  'page\'s script running (its files and three.js); socket: the WebSocket open; scene: until the scene\'s answer (asked\n' +
  'for before the script ran; renderer: making the WebGL renderer and its shaders, after it); buffers: waiting for geometry and colours; decode: reading them into the meshes; frame: the draw\n' +
  'call\'s own time; pixels: until the GPU has finished it and the texts are drawn; controls: until the\n' +
  'answers the controls need came (while the scene was drawn). frame floor: the same faces drawn again, nothing changed.\n' +
  'A change: the engine\'s time, the answer\'s way back (transfer and serialisation), the page\'s parsing, buffers,\n' +
  'decoding, frame, the rest of the page (controls, overlay), and the wait for the pixels.');
console.log('first: from opening the page to its first picture, its faces and texts in pixels (the server had played the\n' +
  'file before); ready: until the controls were filled too; again: the page opened again in the same browser (its\n' +
  'files from the browser\'s cache), to its first picture, the bytes it received and when its script ran; snapshot: a\n' +
  'whole `dovazodo play --snapshot` of the same file at the page\'s size. A change: from the command sent to its\n' +
  'picture, the engine\'s time for it, the bytes it brought. server: peak resident memory (in parentheses over the\n' +
  'snapshot run\'s); browser: proportional memory of all its processes, the most seen. (A machine shared with other\n' +
  'work: read the ratios within a run.)');
