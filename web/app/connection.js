// The page's WebSocket and its first requests. index.html runs this module
// on its own, before main.js and three.js have loaded, so that the socket
// opens, the server makes the scene and the page fetches the scene's
// buffers while the browser still reads the scripts; main.js then takes
// the answers over. It imports nothing that is large.
import { apiFetch, geometryPath, socketUrl, token, valuesPath } from './api.js';

export const connectionBegun = performance.now();
const viewport = document.getElementById('viewport');

// The size of the page's 3-D view in pixels, as the server is told it.
export function viewSize() {
  const r = viewport.getBoundingClientRect();
  return [Math.max(1, Math.round(r.width)), Math.max(1, Math.round(r.height))];
}

// Messages sent and not yet answered, by seq: the answer's resolver and
// when it left.
export const pending = new Map();
// When each answer was sent, came and was parsed (for the page's timings).
export const clock = new WeakMap();
// An answer that no message waits for; main.js shows its error.
let stray = () => {};
export function onStray(handler) { stray = handler; }

export const socket = new WebSocket(socketUrl());
const waiting = [];  // messages sent before the socket opened
export const opened = new Promise((resolve, reject) => {
  socket.addEventListener('open', () => {
    for (const text of waiting.splice(0)) socket.send(text);
    resolve();
  });
  socket.addEventListener('error', () => reject(new Error('WebSocket')));
});
socket.onmessage = (event) => {
  const received = performance.now();
  const reply = JSON.parse(event.data);
  const waiter = pending.get(reply.seq);
  if (!waiter) { stray(reply); return; }
  pending.delete(reply.seq);
  clock.set(reply, { sent: waiter.sent, received, parsed: performance.now(), bytes: event.data.length });
  waiter.resolve(reply);
};

let seq = 0;
// One message; resolves with its answer. Answers come in the order of the
// messages.
export function send(message) {
  const id = ++seq;
  return new Promise((resolve) => {
    pending.set(id, { resolve, sent: performance.now() });
    const text = JSON.stringify({ ...message, seq: id, view: viewSize() });
    if (socket.readyState === WebSocket.CONNECTING) waiting.push(text);
    else socket.send(text);
  });
}

// Buffers asked for before anyone needed them, by path; each is taken once.
// They resolve to an ArrayBuffer, or to what the worker read from it
// ({ geometry } or { codes }).
const prefetched = new Map();

export async function fetchBinary(path) {
  const early = prefetched.get(path);
  if (early) {
    prefetched.delete(path);
    return early;
  }
  const response = await apiFetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.arrayBuffer();
}

// The first buffers are fetched and read by a worker, off this thread.
const waitingFor = new Map();  // path -> [resolve, reject]
let fetcher = null;
try {
  fetcher = new Worker(new URL('./fetcher.js', import.meta.url), { type: 'module' });
  fetcher.onmessage = ({ data }) => {
    const [resolve, reject] = waitingFor.get(data.path);
    waitingFor.delete(data.path);
    if (data.error) reject(new Error(data.error));
    else resolve(data);
  };
} catch { /* no module workers: this thread fetches them */ }

function prefetch(path, kind) {
  prefetched.set(path, fetcher
    ? new Promise((resolve, reject) => {
      waitingFor.set(path, [resolve, reject]);
      fetcher.postMessage({ path, kind, token });
    })
    : apiFetch(path).then((response) => {
      if (!response.ok) throw new Error(`${path}: ${response.status}`);
      return response.arrayBuffer();
    }));
  prefetched.get(path).catch(() => {});  // a failure is reported to whoever takes it
}

// The first answers: the server's hello, and the scene, whose buffers are
// fetched as soon as it names them (a page holds none yet).
export const hello = send({ op: 'hello' });
export const firstScene = send({ op: 'scene' }).then((reply) => {
  for (const layer of reply.scene?.layers || []) {
    prefetch(geometryPath(layer, 0), 'geometry');
    prefetch(valuesPath(layer), 'values');
  }
  return reply;
});

// The rest of the page (three.js, the view and the controls): index.html
// has them fetched already.
import('./main.js');
