// The page's own texts follow the server's language: English where the
// server's locale names English, the texts as written where it names no
// language; in English no text of the page's controls is left as written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { serve, launch, run, scratch } from './support.js';

let browser, dir;
const servers = [];

before(async () => {
  dir = scratch();
  const made = await run(['sample', path.join(dir, 'sample')]);
  assert.equal(made.code, 0, made.stderr);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  for (const server of servers) await server.stop();
});

// The page of a server started with `locale` on top of an environment
// without any locale variable.
async function pageIn(locale) {
  const env = { ...process.env, ...locale };
  for (const name of ['LC_ALL', 'LC_MESSAGES', 'LANG', 'LANGUAGE']) if (!(name in locale)) delete env[name];
  const server = await serve([path.join(dir, 'sample', 'sample.xml')], { cwd: dir, env });
  servers.push(server);
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => Number(document.body.dataset.ready) >= 1, null, { timeout: 60000 });
  return page;
}

// What the page shows of its own, without what it shows of the server's
// data (names, lists, logs, messages, the pair tables' texts).
const ownTexts = (page) => page.evaluate(() => {
  const data = '#viewer, #display, #property, #thProperty, #palette, #plotTarget, #plotModel, #vectorList, ' +
    '#cmdObject, #cmdClass, #cmdForm, #chartSeries, #objectList, #lists, #log, #messages, #pick table, #titleText, #plots';
  const texts = [document.title];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode())
    if (node.nodeValue.trim() && !node.parentElement.closest(data)) texts.push(node.nodeValue.trim());
  for (const element of document.querySelectorAll('[title], [placeholder]'))
    if (!element.closest(data)) texts.push(element.title, element.getAttribute('placeholder') || '');
  return texts.filter(Boolean);
});
const controls = (page) => page.evaluate(() => ({
  title: document.title, lang: document.documentElement.lang, status: document.getElementById('status').textContent,
  applyBox: document.getElementById('applyBox').textContent, undo: document.getElementById('undo').title,
  min: document.getElementById('thMin').placeholder, time: document.getElementById('timeText').textContent,
  calcOff: document.getElementById('calcOff').innerHTML,
}));
const chinese = /[\u4e00-\u9fa5]/;

test('with LANG=en_US.UTF-8 the page shows English', async () => {
  const page = await pageIn({ LANG: 'en_US.UTF-8' });
  const shown = await controls(page);
  assert.deepEqual({ ...shown, time: undefined }, {
    title: 'dovazodo viewer', lang: 'en', status: 'connected', applyBox: 'Apply box', undo: 'Nothing to undo',
    min: 'min', time: undefined,
    calcOff: 'Python is off in this server. Start it with <code>dovazodo serve --allow-python …</code> to run the calculator from this page.',
  });
  assert.match(shown.time, /^step \d+ — \d{4}\/\d{2}\/\d{2}/);
  const left = (await ownTexts(page)).filter((t) => chinese.test(t));
  assert.deepEqual(left, [], 'texts of the page without an English text in po/en.po');
});

test('without a locale the page shows its texts as written', async () => {
  const page = await pageIn({});
  const shown = await controls(page);
  assert.equal(shown.title, 'dovazodo 查看器');
  assert.equal(shown.lang, 'zh-CN');
  assert.equal(shown.status, '已连接');
  assert.equal(shown.applyBox, '应用范围');
  assert.equal(shown.undo, '没有可撤销的命令');
  assert.equal(shown.min, '最小');
  assert.match(shown.time, /^第 \d+ 步 — \d{4}\/\d{2}\/\d{2}/);
  assert.match(shown.calcOff, /^本服务器未开启 Python。用 <code>dovazodo serve --allow-python …<\/code>/);
  assert.equal(await page.evaluate(() => window.dovazodo.send({ op: 'hello' }).then((h) => h.language)), '');
});
