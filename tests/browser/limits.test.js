// The server's bounds, without a browser: a client that floods and never
// reads its answers, a client that floods and reads them beside another one,
// descriptors used up by connections that send nothing, and a stop by signal
// while commands keep arriving. Bounded in rounds and seconds.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import net from 'node:net';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { serve, run, scratch } from './support.js';

let dir, sample;
// The goals are the release build's; under the sanitizers every step is a
// few times slower and memory holds the shadow and the quarantine.
const sanitized = process.env.DOVAZODO_SANITIZED === '1';
const slower = sanitized ? 4 : 1;
const memoryGoalMiB = sanitized ? 600 : 200;

before(async () => {
  dir = scratch();
  const made = await run(['sample', path.join(dir, 'sample')]);
  assert.equal(made.code, 0, made.stderr);
  sample = path.join(dir, 'sample', 'sample.xml');
});

// A WebSocket client on a plain socket, so that it can stop reading.
function connect(server) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1');
    const key = crypto.randomBytes(16).toString('base64');
    let buffer = Buffer.alloc(0);
    let open = false;
    const partial = [];
    const answers = [];
    const waiting = [];
    socket.on('error', reject);
    socket.on('close', () => { if (!open) reject(new Error('closed before the upgrade')); });
    socket.setTimeout(5000 * slower, () => { if (!open) { socket.destroy(); reject(new Error('no upgrade in time')); } });
    socket.on('connect', () => {
      socket.write(`GET /ws?token=${server.token} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n` +
        `Origin: http://127.0.0.1:${server.port}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
        `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${key}\r\n\r\n`);
    });
    socket.on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      if (!open) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString();
        if (!head.startsWith('HTTP/1.1 101')) return reject(new Error(head));
        buffer = buffer.subarray(end + 4);
        open = true;
        resolve(client);
      }
      // Server frames are unmasked; an answer may come in several frames.
      for (;;) {
        if (buffer.length < 2) return;
        let length = buffer[1] & 127, offset = 2;
        if (length === 126) { if (buffer.length < 4) return; length = buffer.readUInt16BE(2); offset = 4; }
        else if (length === 127) { if (buffer.length < 10) return; length = Number(buffer.readBigUInt64BE(2)); offset = 10; }
        if (buffer.length < offset + length) return;
        const fin = (buffer[0] & 0x80) !== 0;
        partial.push(buffer.subarray(offset, offset + length));
        buffer = buffer.subarray(offset + length);
        if (!fin) continue;
        const answer = JSON.parse(Buffer.concat(partial.splice(0)).toString());
        answers.push(answer);
        waiting.splice(0).forEach((w) => w());
      }
    });
    const client = {
      socket, answers,
      send(message) {
        const payload = Buffer.from(JSON.stringify(message));
        const mask = crypto.randomBytes(4);
        const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
          : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 255]);
        const body = Buffer.from(payload.map((b, i) => b ^ mask[i % 4]));
        return socket.write(Buffer.concat([head, mask, body]));
      },
      // Resolves with the answer whose seq is `seq`.
      async answer(seq) {
        for (;;) {
          const found = answers.find((a) => a.seq === seq);
          if (found) return found;
          await new Promise((r) => waiting.push(r));
        }
      },
    };
  });
}

const toggle = (seq, on) => ({ op: 'command', seq, class: 'ktCommandViewerSet', id: [['ViewerID', 'View1']],
  prop: [['Lighting', String(on)]] });

function processStat(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return { rssKiB: Number(status.match(/VmHWM:\s+(\d+)/)[1]), cpuTicks: Number(fields[11]) + Number(fields[12]) };
}

test('50 000 commands never read keep the server under 200 MB; another client is answered within 0.5 s', async (t) => {
  const server = await serve([sample, '--quiet'], { cwd: dir });
  try {
    const flood = await connect(server);
    flood.socket.pause();  // reads nothing
    for (let i = 0; i < 50000; ++i) flood.send(toggle(i, i % 2 === 0));
    const other = await connect(server);
    let slowest = 0;
    for (let round = 0; round < 5; ++round) {
      const start = performance.now();
      other.send({ op: 'scene', seq: `other-${round}` });
      const answer = await other.answer(`other-${round}`);
      assert.equal(answer.ok, true);
      slowest = Math.max(slowest, performance.now() - start);
    }
    assert.ok(slowest < 500 * slower, `answered after ${slowest} ms`);
    const { rssKiB } = processStat(server.child.pid);
    t.diagnostic(`peak memory ${(rssKiB / 1024).toFixed(0)} MB; the other client answered within ${slowest.toFixed(0)} ms`);
    assert.ok(rssKiB < memoryGoalMiB * 1024, `peak ${rssKiB} KiB`);
    flood.socket.destroy();
    other.socket.destroy();
  } finally {
    await server.stop();
  }
});

test('one client flooding and reading its answers does not hold another\'s command beyond 0.5 s', async (t) => {
  const server = await serve([sample, '--quiet'], { cwd: dir });
  try {
    const flood = await connect(server);
    let sent = 0;
    const pump = setInterval(() => { for (let i = 0; i < 200; ++i) flood.send(toggle(sent++, sent % 2 === 0)); }, 5);
    await new Promise((r) => setTimeout(r, 300));
    const other = await connect(server);
    const times = [];
    for (let round = 0; round < 10; ++round) {
      const start = performance.now();
      other.send({ ...toggle(`other-${round}`, round % 2 === 0) });
      const answer = await other.answer(`other-${round}`);
      assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 200));
      times.push(performance.now() - start);
    }
    clearInterval(pump);
    assert.ok(flood.answers.length > 10, `the flooding client got ${flood.answers.length} answers`);
    assert.ok(Math.max(...times) < 500 * slower, `answers after ${times.map((x) => x.toFixed(0)).join(', ')} ms`);
    t.diagnostic(`slowest answer beside the flood ${Math.max(...times).toFixed(0)} ms; the flood got ${flood.answers.length}`);
    flood.socket.destroy();
    other.socket.destroy();
  } finally {
    await server.stop();
  }
});

test('descriptors used up cost little CPU, and the server serves again once they are free', async (t) => {
  // 64 descriptors for the whole process: a hundred idle connections use them up.
  const server = await serve([sample, '--quiet'], { cwd: dir, maxFiles: 64 });
  try {
    const limit = Number(readFileSync(`/proc/${server.child.pid}/limits`, 'utf8').match(/Max open files\s+(\d+)/)[1]);
    assert.equal(limit, 64, 'the server runs with 64 descriptors');
    const idle = [];
    for (let i = 0; i < 100; ++i) {
      idle.push(await new Promise((resolve) => { const s = net.connect(server.port, '127.0.0.1', () => resolve(s)); s.on('error', () => resolve(s)); }));
    }
    await new Promise((r) => setTimeout(r, 300));
    const before = processStat(server.child.pid).cpuTicks;
    await new Promise((r) => setTimeout(r, 2000));
    const ticks = processStat(server.child.pid).cpuTicks - before;
    // 100 ticks a second: a few percent of a core over 2 s is a few ticks.
    assert.ok(ticks <= 10 * slower, `${ticks} ticks of CPU in 2 s with descriptors used up`);
    t.diagnostic(`${ticks} CPU ticks (1/100 s) in 2 s with descriptors used up`);
    idle.forEach((s) => s.destroy());
    // The closes reach the server a moment later: try again until then.
    const start = performance.now();
    let client = null;
    while (!client && performance.now() - start < 1000 * slower) {
      client = await connect(server).catch(() => new Promise((r) => setTimeout(() => r(null), 20)));
    }
    assert.ok(client, 'no connection within the second');
    client.send({ op: 'hello', seq: 1 });
    assert.equal((await client.answer(1)).ok, true);
    const again = performance.now() - start;
    assert.ok(again < 1000 * slower, `served again after ${again} ms`);
    t.diagnostic(`served again ${again.toFixed(0)} ms after the descriptors were freed`);
    client.socket.destroy();
  } finally {
    await server.stop();
  }
});

test('a signal while commands keep arriving stops the server cleanly', async () => {
  for (let round = 0; round < 8; ++round) {
    const server = await serve([sample, '--quiet'], { cwd: dir });
    const clients = [await connect(server), await connect(server)];
    let seq = 0;
    const pump = setInterval(() => { for (const c of clients) for (let i = 0; i < 20; ++i) c.send(toggle(seq++, seq % 2 === 0)); }, 2);
    await new Promise((r) => setTimeout(r, 50 + 40 * round));
    const code = await server.stop();
    clearInterval(pump);
    clients.forEach((c) => c.socket.destroy());
    assert.equal(code, 0, `round ${round}: ${server.output().slice(-500)}`);
    assert.match(server.output(), /stopped; command log/);
  }
});
