// The server's refusals: requests without the token, from another origin or
// host, paths out of the page folder, files outside the allowed folders,
// bad messages; and a port that is taken.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { cpSync, symlinkSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

let server, browser, page, dir, cookie;

before(async () => {
  dir = scratch();
  const made = await run(['sample', path.join(dir, 'sample')]);
  assert.equal(made.code, 0, made.stderr);
  // A copy of the page folder with a link that leads out of it.
  const web = path.join(dir, 'web');
  cpSync(path.resolve(import.meta.dirname, '../../web'), web, { recursive: true, dereference: false });
  writeFileSync(path.join(dir, 'secret.txt'), 'secret');
  symlinkSync(path.join(dir, 'secret.txt'), path.join(web, 'leak.txt'));
  mkdirSync(path.join(dir, 'other'));
  writeFileSync(path.join(dir, 'other', 'calc.py'), 'x = 1\n');
  server = await serve([path.join(dir, 'sample', 'sample.xml'), '--web', web], { cwd: dir });
  cookie = `dovazodo_token_${server.port}=${server.token}`;
  browser = await launch();
  page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
});

after(async () => {
  await browser?.close();
  if (server) await server.stop();
});

// One raw request; resolves with the status and the body.
function request(target, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.port, path: target, headers, method: 'GET' }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, body, headers: res.headers }));
    });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve({ status: res.statusCode, body: '' }); });
    req.on('error', reject);
    req.end();
  });
}

test('every request needs the token; the first load moves it into a cookie', async () => {
  const cases = [
    { target: '/', headers: {}, status: 403, body: 'missing or wrong token' },
    { target: '/api/log', headers: {}, status: 403, body: 'missing or wrong token' },
    { target: '/?token=0123', headers: {}, status: 403, body: 'missing or wrong token' },
    { target: '/', headers: { Cookie: `dovazodo_token_${server.port}=${'0'.repeat(32)}` }, status: 403, body: 'missing or wrong token' },
    { target: '/', headers: { Cookie: cookie }, status: 200, body: '<!doctype html>' },
  ];
  for (const c of cases) {
    const r = await request(c.target, c.headers);
    assert.equal(r.status, c.status, `${c.target} ${JSON.stringify(c.headers)}`);
    assert.ok(r.body.includes(c.body), r.body);
  }
  const first = await request(`/?token=${server.token}`);
  assert.equal(first.status, 303);
  assert.equal(first.headers.location, '/');
  assert.match(first.headers['set-cookie'][0], new RegExp(`^${cookie}; Path=/; HttpOnly; SameSite=Strict`));
});

test('foreign Host and Origin headers are refused, on requests and on the WebSocket', async () => {
  const ws = { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
  const own = `127.0.0.1:${server.port}`;
  const cases = [
    { what: 'rebinding name', headers: { Host: `evil.example:${server.port}`, Cookie: cookie }, status: 403, body: 'Host header not allowed' },
    { what: 'other port', headers: { Host: '127.0.0.1:1', Cookie: cookie }, status: 403, body: 'Host header not allowed' },
    { what: 'foreign origin', headers: { Origin: 'http://evil.example', Cookie: cookie }, status: 403, body: 'Origin not allowed' },
    { what: 'websocket from another site', target: '/ws', headers: { ...ws, Origin: 'http://evil.example', Cookie: cookie }, status: 403, body: 'Origin not allowed' },
    { what: 'websocket without origin', target: '/ws', headers: { ...ws, Cookie: cookie }, status: 403, body: 'Origin not allowed' },
    { what: 'websocket without token', target: '/ws', headers: { ...ws, Origin: `http://${own}` }, status: 403, body: 'missing or wrong token' },
    { what: 'own websocket', target: '/ws', headers: { ...ws, Origin: `http://${own}`, Cookie: cookie }, status: 101, body: '' },
    { what: 'localhost', headers: { Host: `localhost:${server.port}`, Cookie: cookie }, status: 200, body: '<!doctype html>' },
  ];
  for (const c of cases) {
    const r = await request(c.target || '/', c.headers);
    assert.equal(r.status, c.status, c.what);
    assert.ok(r.body.includes(c.body), `${c.what}: ${r.body}`);
  }
});

test('static files only from the page folder', async () => {
  const cases = [
    ['/../CMakeLists.txt', 403], ['/%2e%2e/CMakeLists.txt', 403], ['/app/%2e%2e/%2e%2e/secret.txt', 403],
    ['/leak.txt', 403], ['/.hidden', 403], ['/app/..%2f..%2fsecret.txt', 403], ['/%00', 403],
    ['/style.css', 200], ['/no-such-file.js', 404],
  ];
  for (const [target, status] of cases) {
    const r = await request(target, { Cookie: cookie });
    assert.equal(r.status, status, target);
    assert.ok(!r.body.includes('secret'), target);
  }
});

test('bad messages get an error reply and change nothing', async () => {
  const state = async () => (await page.evaluate(() => window.dovazodo.send({ op: 'query', what: 'state' }))).state;
  const before = await state();
  const cases = [
    [{ op: 'command', class: 'ktCommandNoSuchThing', id: [['ViewerID', 'View1']] }, 'unknown command class ktCommandNoSuchThing'],
    [{ op: 'command', class: 'ktCommandViewerSet', id: 'ViewerID' }, '"id" must be a list of [name, value] pairs'],
    [{ op: 'command', class: 'ktCommandViewerSet', id: [['ViewerID', 1]] }, 'pairs of texts'],
    [{ op: 'command', class: 'ktCommandViewerSet', id: [] }, 'has no identification pair'],
    [{ op: 'command', class: 'ktCommandViewerSet', id: [['ViewerID', 'View1']], prop: [['Perspective', 'true|false']] }, 'holds "|"'],
    [{ op: 'command', class: 'ktCommandImportGridInit', id: [['Vendor', 'TORV'], ['PathName', path.join(dir, 'secret.txt')], ['ModelID', 'X'], ['PropManangerID', 'P'], ['WellManagerID', 'W']] }, 'outside the folders'],
    [{ op: 'command', class: 'ktCommandImportTestWell', id: [['ModelID', 'SAMPLE'], ['WellManagerID', 'SAMPLE_WELL'], ['PathName', `{${path.join(dir, 'sample', 'SAMPLE_INJ.PRF')},${path.join(dir, 'sample', '..', 'secret.txt')}}`]] }, 'outside the folders'],
    [{ op: 'command', class: 'ktCommandPropertyEdit', id: [['ViewerID', 'View1'], ['ModelGroupObjID', 'SAMPLE'], ['SCResultType', '0']], prop: [['PythonFile', path.join(dir, 'other', 'calc.py')]] }, 'outside the folders'],
    [{ op: 'frobnicate' }, 'unknown op "frobnicate"'],
    [{ op: 'query', what: 'pick', display: 'SAMPLE', cell: -1 }, 'natural cell index'],
  ];
  for (const [message, error] of cases) {
    const reply = await page.evaluate((m) => window.dovazodo.send(m), message);
    assert.equal(reply.ok, false, JSON.stringify(message));
    assert.ok(reply.error.includes(error), `${reply.error} lacks ${error}`);
  }
  // Not JSON, a binary frame and a frame over the limit, on a socket of their own.
  const raw = await page.evaluate(async () => {
    const socket = new WebSocket(`ws://${location.host}/ws`);
    await new Promise((r) => { socket.onopen = r; });
    const answers = [];
    socket.onmessage = (e) => answers.push(JSON.parse(e.data).error);
    socket.send('{not json');
    socket.send(new Uint8Array([1, 2, 3]));
    socket.send('x'.repeat(2 * 1024 * 1024));
    await new Promise((r) => { const t = setInterval(() => { if (answers.length === 3) { clearInterval(t); r(); } }, 20); });
    socket.close();
    return answers;
  });
  assert.deepEqual(raw.map((e) => e.replace(/\d+/g, 'N')), ['the message is not JSON', 'only text messages are understood',
    'message of N bytes is over the limit of N']);
  assert.deepEqual(await state(), before);
  assert.deepEqual(await page.evaluate(() => window.dovazodo.state.log), []);
});

test('a port that is taken is a clear error', async () => {
  const second = await run(['serve', '--port', server.port], { cwd: dir });
  assert.equal(second.code, 1);
  assert.match(second.stderr, new RegExp(`cannot listen on 127\\.0\\.0\\.1:${server.port}: .*in use`));
});

test('--open shows a case; a file that is no case is a clear error before anything is served', async () => {
  const wrong = await run(['serve', '--open', path.join(dir, 'secret.txt')], { cwd: dir });
  assert.equal(wrong.code, 1);
  assert.ok(wrong.stderr.includes(`opening ${path.join(dir, 'secret.txt')} failed`), wrong.stderr);
  assert.doesNotMatch(wrong.stdout, /serving/);
  // The sample's init file is a case of its own.
  const opened = await serve(['--open', path.join(dir, 'sample', 'SAMPLE.INIT')], { cwd: dir });
  try {
    const other = await browser.newPage();
    await other.goto(opened.url);
    await other.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
    const layers = await other.evaluate(() => window.dovazodo.state.scene.layers);
    assert.ok(layers.some((l) => l.kind === 'cells' && l.faces > 0), JSON.stringify(layers.map((l) => l.id)));
    await other.close();
  } finally {
    await opened.stop();
  }
});
