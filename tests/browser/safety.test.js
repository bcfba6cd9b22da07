// The server's refusals: requests without the token, from another origin or
// host, paths out of the page folder, files outside the allowed folders,
// bad messages; and a port that is taken.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import zlib from 'node:zlib';
import { cpSync, symlinkSync, writeFileSync, mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

let server, browser, page, dir, auth;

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
  auth = `Bearer ${server.token}`;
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
function request(target, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.port, path: target, headers, method }, (res) => {
      const chunks = [];
      res.on('data', (d) => { chunks.push(d); });
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        resolve({ status: res.statusCode, body: raw.toString(), raw, headers: res.headers });
      });
    });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve({ status: res.statusCode, body: '' }); });
    req.on('error', reject);
    req.end();
  });
}

test('data and the WebSocket need the token, the page does not; no cookie holds it', async () => {
  const cases = [
    { target: '/', headers: {}, status: 200, body: '<!doctype html>' },
    { target: '/api/log', headers: {}, status: 403, body: 'missing or wrong token' },
    { target: '/api/log?token=0123', headers: {}, status: 403, body: 'missing or wrong token' },
    { target: '/api/log', headers: { Cookie: `dovazodo_token_${server.port}=${server.token}` }, status: 403, body: 'missing or wrong token' },
    { target: '/api/log', headers: { Authorization: `Bearer ${'0'.repeat(32)}` }, status: 403, body: 'missing or wrong token' },
    { target: '/api/log', headers: { Authorization: auth }, status: 200, body: '<' },
    { target: `/api/log?token=${server.token}`, headers: {}, status: 200, body: '<' },
  ];
  for (const c of cases) {
    const r = await request(c.target, c.headers);
    assert.equal(r.status, c.status, `${c.target} ${JSON.stringify(c.headers)}`);
    assert.ok(r.body.includes(c.body), r.body);
    assert.equal(r.headers['set-cookie'], undefined);
  }
  // The page took the token out of its address and keeps it in no cookie.
  assert.equal(new URL(page.url()).searchParams.get('token'), null);
  assert.deepEqual(await page.context().cookies(), []);
});

test('foreign Host and Origin headers are refused, on requests and on the WebSocket', async () => {
  const ws = { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
  const own = `127.0.0.1:${server.port}`;
  const cases = [
    { what: 'rebinding name', headers: { Host: `evil.example:${server.port}`, Authorization: auth }, status: 403, body: 'Host header not allowed' },
    { what: 'other port', headers: { Host: '127.0.0.1:1', Authorization: auth }, status: 403, body: 'Host header not allowed' },
    { what: 'foreign origin', headers: { Origin: 'http://evil.example', Authorization: auth }, status: 403, body: 'Origin not allowed' },
    { what: 'websocket from another site', target: `/ws?token=${server.token}`, headers: { ...ws, Origin: 'http://evil.example' }, status: 403, body: 'Origin not allowed' },
    { what: 'websocket without origin', target: `/ws?token=${server.token}`, headers: { ...ws }, status: 403, body: 'Origin not allowed' },
    { what: 'websocket without token', target: '/ws', headers: { ...ws, Origin: `http://${own}` }, status: 403, body: 'missing or wrong token' },
    { what: 'own websocket', target: `/ws?token=${server.token}`, headers: { ...ws, Origin: `http://${own}` }, status: 101, body: '' },
    { what: 'localhost', headers: { Host: `localhost:${server.port}`, Authorization: auth }, status: 200, body: '<!doctype html>' },
  ];
  for (const c of cases) {
    const r = await request(c.target || '/', c.headers);
    assert.equal(r.status, c.status, c.what);
    assert.ok(r.body.includes(c.body), `${c.what}: ${r.body}`);
  }
});

// Bytes written as they are; resolves with what came back before the close.
function raw(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1', () => socket.end(bytes));
    let out = '';
    socket.on('data', (d) => { out += d; });
    socket.on('end', () => resolve(out));
    socket.on('error', reject);
  });
}

test('requests that are not HTTP, too large, doubled or with CR/LF get an error status; HEAD has no body', async () => {
  const host = `Host: 127.0.0.1:${server.port}\r\n`;
  const cases = [
    ['GARBAGE\r\n\r\n', 'HTTP/1.1 400 ', 'malformed request'],
    [`GET / HTTP/1.1\r\n${host}X-Long: ${'a'.repeat(20000)}\r\n\r\n`, 'HTTP/1.1 431 ', 'over the limit of 16 KiB'],
    [`POST /api/log HTTP/1.1\r\n${host}Content-Length: 100000\r\n\r\n${'a'.repeat(100000)}`, 'HTTP/1.1 413 ', 'over the limit of 64 KiB'],
    [`GET / HTTP/1.1\r\n${host}${host}Connection: close\r\n\r\n`, 'HTTP/1.1 400 ', 'exactly one Host header'],
    [`GET /%0d%0aSet-Cookie:%20x=1 HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 'HTTP/1.1 400 ', 'malformed request target'],
    [`DELETE / HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 'HTTP/1.1 405 ', 'only GET and HEAD'],
  ];
  for (const [bytes, status, text] of cases) {
    const answer = await raw(bytes);
    assert.ok(answer.startsWith(status), `${bytes.slice(0, 40)}: ${answer.slice(0, 80)}`);
    assert.ok(answer.includes(text), answer.slice(0, 300));
    assert.doesNotMatch(answer, /Set-Cookie/i);
  }
  const head = await raw(`HEAD / HTTP/1.1\r\n${host}Connection: close\r\n\r\n`);
  assert.ok(head.startsWith('HTTP/1.1 200 '), head);
  const [headers, body] = head.split('\r\n\r\n');
  assert.match(headers, /Content-Length: [1-9]/);
  assert.equal(body, '');
});

test('the page\'s files are compressed and a browser\'s copy costs a 304', async () => {
  const three = '/node_modules/three/build/three.module.js';
  const plain = await request(three);
  const packed = await request(three, { 'Accept-Encoding': 'gzip, deflate' });
  assert.equal(packed.headers['content-encoding'], 'gzip');
  assert.ok(packed.raw.length < plain.raw.length / 3, `${packed.raw.length} of ${plain.raw.length}`);
  assert.ok(zlib.gunzipSync(packed.raw).equals(plain.raw));
  const again = await request(three, { 'Accept-Encoding': 'gzip', 'If-None-Match': packed.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.raw.length, 0);
  // A data answer is compressed too and says what the engine and the
  // compression took.
  const tables = await request('/api/commands', { 'Accept-Encoding': 'gzip', Authorization: `Bearer ${server.token}` });
  assert.equal(tables.headers['content-encoding'], 'gzip');
  assert.match(tables.headers['server-timing'], /^engine;dur=[0-9.]+, gzip;dur=[0-9.]+$/);
  assert.ok(JSON.parse(zlib.gunzipSync(tables.raw)).commands.length > 0);
});

test('Python is off unless serve allows it, and the page says how to turn it on', async () => {
  assert.equal(await page.isDisabled('#calcRun'), true);
  assert.match(await page.textContent('#calcOff'), /--allow-python/);
  assert.equal(await page.$eval('#calcOff', (e) => e.hidden), false);
  assert.match(server.output(), /--allow-python allows it/);
});

test('without the page\'s npm modules serve refuses to start, naming them and the command that installs them, and leaves no folder', async () => {
  const web = path.join(dir, 'bare-web');
  cpSync(path.resolve(import.meta.dirname, '../../web'), web, { recursive: true, filter: (f) => !f.includes('node_modules') });
  const temporary = path.join(dir, 'temporary');
  mkdirSync(temporary);
  const result = await run(['serve', '--web', web], { cwd: dir, env: { ...process.env, TMPDIR: temporary } });
  assert.deepEqual(readdirSync(temporary), []);
  assert.equal(result.code, 1);
  assert.ok(result.stderr.includes(path.join(web, 'node_modules/three/build/three.module.js')), result.stderr);
  assert.ok(result.stderr.includes(`cd ${web} && npm ci`), result.stderr);
  assert.doesNotMatch(result.stdout, /serving/);
});

test('static files only from the page folder', async () => {
  const cases = [
    ['/../CMakeLists.txt', 403], ['/%2e%2e/CMakeLists.txt', 403], ['/app/%2e%2e/%2e%2e/secret.txt', 403],
    ['/leak.txt', 403], ['/.hidden', 403], ['/app/..%2f..%2fsecret.txt', 403], ['/%00', 400],
    ['/style.css', 200], ['/no-such-file.js', 404],
  ];
  for (const [target, status] of cases) {
    const r = await request(target, { Authorization: auth });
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
    [{ op: 'command', class: 'ktCommandImportTestWell', id: [['ModelID', 'SAMPLE'], ['WellManagerID', 'SAMPLE_WELL'], ['PathName', `{${path.join(dir, 'sample', 'SAMPLE_INJ.PRF')}}{${path.join(dir, 'secret.txt')}}`]] }, 'outside the folders'],
    [{ op: 'command', class: 'ktCommandPropertyEdit', id: [['ViewerID', 'View1'], ['ModelGroupObjID', 'SAMPLE'], ['SCResultType', '0']], prop: [['PythonExpression', 'import os']] }, 'start dovazodo serve with --allow-python'],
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
    const socket = new WebSocket(`ws://${location.host}/ws?token=${sessionStorage.getItem('dovazodo-token')}`);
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

test('a port that is taken is a clear error, and the session that did not start leaves no folder', async () => {
  const temporary = path.join(dir, 'temporary-port');
  mkdirSync(temporary);
  const second = await run(['serve', '--port', server.port], { cwd: dir, env: { ...process.env, TMPDIR: temporary } });
  assert.equal(second.code, 1);
  assert.match(second.stderr, new RegExp(`cannot listen on 127\\.0\\.0\\.1:${server.port}: .*in use`));
  assert.deepEqual(readdirSync(temporary), []);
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
