// Starting `dovazodo serve` and Debian's chromium for the page's tests.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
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

export function scratch(prefix = 'dovazodo-browser-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// Starts the server; resolves once it printed its URL. `maxFiles` runs it
// with that many file descriptors (ulimit -n).
export function serve(args, { maxFiles, ...options } = {}) {
  return new Promise((resolve, reject) => {
    const command = maxFiles ? ['/bin/sh', ['-c', `ulimit -n ${Number(maxFiles)} && exec "$0" "$@"`, binary, 'serve', ...args]]
      : [binary, ['serve', ...args]];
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
