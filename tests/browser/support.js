// Starting `dovazodo serve` and Debian's chromium for the page's tests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const binary = process.env.DOVAZODO_BIN || path.resolve(import.meta.dirname, '../../build/bin/dovazodo');

export function run(args, options = {}) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    let stdout = '', stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}

// Folders the tests made, and those a server made for its log, go when the
// test file's process ends (DOVAZODO_KEEP_SCRATCH=1 keeps them to look at).
const madeFolders = new Set();
process.on('exit', () => {
  if (process.env.DOVAZODO_KEEP_SCRATCH) return;
  for (const dir of madeFolders) rmSync(dir, { recursive: true, force: true });
});

export function scratch(prefix = 'dovazodo-browser-') {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  madeFolders.add(dir);
  return dir;
}

// Starts the server; resolves once it printed its URL. `maxFiles` runs it
// with that many file descriptors (ulimit -n), `lang` in that language
// (--lang) whatever the environment's locale.
export function serve(args, { maxFiles, lang, ...options } = {}) {
  return new Promise((resolve, reject) => {
    const serveArgs = [...(lang ? ['--lang', lang] : []), 'serve', ...args];
    const command = maxFiles ? ['/bin/sh', ['-c', `ulimit -n ${Number(maxFiles)} && exec "$0" "$@"`, binary, ...serveArgs]]
      : [binary, serveArgs];
    const child = spawn(...command, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    let out = '', err = '';
    const timer = setTimeout(() => reject(new Error(`serve printed no URL:\n${out}\n${err}`)), 60000);
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serving (http:\/\/[^\s]+)/);
      const log = out.match(/command log (\S+)/);
      if (m && log) {
        clearTimeout(timer);
        const url = new URL(m[1]);
        const logFolder = path.dirname(log[1]);
        if (path.dirname(logFolder) === tmpdir() && path.basename(logFolder).startsWith('dovazodo-serve-')) {
          madeFolders.add(logFolder);
        }
        resolve({
          child, url: m[1], origin: url.origin, port: url.port, token: url.searchParams.get('token'), logPath: log[1],
          output: () => out + err,
          stop: () => new Promise((done) => { child.once('close', (code) => done(code)); child.kill('SIGTERM'); }),
        });
      }
    });
    child.on('close', (code) => { clearTimeout(timer); reject(new Error(`serve ended with ${code}:\n${out}\n${err}`)); });
  });
}

export async function launch() {
  const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-default-apps', '--disable-sync', '--no-first-run',
    '--disable-dev-shm-usage'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
}

// Keeps, in the page, its pixels (the 3-D canvas with the overlay over it)
// and the server's picture of the same size under a name.
export function keep(page, name) {
  return page.evaluate(async (key) => {
    const [w, h] = window.dovazodo.view.size();
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(document.getElementById('canvas3d'), 0, 0, w, h);
    g.drawImage(document.getElementById('overlay'), 0, 0, w, h);
    const pagePixels = g.getImageData(0, 0, w, h).data;
    const response = await window.dovazodo.apiFetch(`/api/snapshot?w=${w}&h=${h}`);
    const bitmap = await createImageBitmap(await response.blob());
    g.clearRect(0, 0, w, h);
    g.drawImage(bitmap, 0, 0);
    window.kept = window.kept || {};
    window.kept[key] = { w, h, page: pagePixels, picture: g.getImageData(0, 0, w, h).data };
  }, name);
}

// Where two kept states differ, in the page and in the picture: the count
// and the box of pixels whose colour moved by more than a shade.
export function changes(page, first, second) {
  return page.evaluate(([one, two]) => {
    const a = window.kept[one], b = window.kept[two];
    const { w, h } = a;
    const change = (p, q) => {
      let count = 0, left = w, top = h, right = -1, bottom = -1;
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          const k = 4 * (y * w + x);
          if (Math.abs(p[k] - q[k]) + Math.abs(p[k + 1] - q[k + 1]) + Math.abs(p[k + 2] - q[k + 2]) <= 60) continue;
          ++count;
          if (x < left) left = x;
          if (x > right) right = x;
          if (y < top) top = y;
          if (y > bottom) bottom = y;
        }
      }
      return { count, box: [left, top, right, bottom] };
    };
    return { w, h, page: change(a.page, b.page), picture: change(a.picture, b.picture) };
  }, [first, second]);
}

export function overlap(a, b) {
  const area = (r) => Math.max(0, r[2] - r[0] + 1) * Math.max(0, r[3] - r[1] + 1);
  const inner = [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  const shared = inner[2] >= inner[0] && inner[3] >= inner[1] ? area(inner) : 0;
  return shared / (area(a) + area(b) - shared);
}

// Runs `action` and waits until the page has drawn `count` more scenes after
// it (the page counts the scenes it has drawn in body's data-ready).
export async function afterScenes(page, action, count = 1) {
  const before = await page.evaluate(() => Number(document.body.dataset.ready));
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.ready) >= n, before + count, { timeout: 30000 });
}
