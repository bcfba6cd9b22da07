// The page: every control sends a command (class and pairs) over the
// WebSocket; the server executes and logs it and answers with the new scene,
// which the page then draws. Queries (pick, history, lists) change nothing.
import { View3D, cssColor } from './view3d.js';
import { drawChart } from './chart.js';
import { Overlay } from './overlay.js';
import { apiFetch, download } from './api.js';
import { clock, fetchBinary, connectionBegun, firstScene, hello as helloAnswer, onStray, opened, pending, send, socket } from './connection.js';
import { PlotPanel } from './plots.js';
import { tr, useLanguage } from './texts.js';

const $ = (id) => document.getElementById(id);
const state = { scene: null, lists: null, log: [], pending, picked: null, history: null };
// Where the time of the start and of the last change went (milliseconds),
// for the benchmarks: the page's own clock (performance.now()) at each step
// of the start, and per change the engine's share, the answer's way back,
// its parsing, the buffers, their decoding, the frame and the rest.
const timings = { startup: { script: performance.now() }, change: null };
const view = new View3D($('canvas3d'), $('viewport'));
const overlay = new Overlay($('overlay'), $('titleText'), $('viewport'), view);
let busy = Promise.resolve();
const plots = new PlotPanel({
  plots: $('plots'), hover: $('plotHover'), plotName: $('plotName'), addPlot: $('addPlot'), plot: $('plotTarget'),
  model: $('plotModel'), pattern: $('vectorPattern'), vectors: $('vectorList'), addCurves: $('addCurves'),
}, (...args) => command(...args), (message) => send(message));

// ---- the connection (connection.js: opened before this module loaded) ----

opened.then(() => { $('status').textContent = tr('已连接'); }, () => { $('status').textContent = tr('WebSocket 连接失败'); });
socket.addEventListener('close', () => { $('status').textContent = tr('已断开'); });
onStray((reply) => { if (!reply.ok) showMessages([{ type: 3, text: reply.error }]); });

function showMessages(messages) {
  const box = $('messages');
  for (const m of messages || []) {
    const line = document.createElement('div');
    line.textContent = m.text;
    if (m.type === 3) line.className = 'error';
    box.appendChild(line);
  }
  box.scrollTop = box.scrollHeight;
}

// `drawing`, when given, is the view's update for this scene begun already.
async function applyReply(reply, drawing = null) {
  const begun = performance.now();
  let drawn = null;
  showMessages(reply.messages);
  if (!reply.ok && reply.error) showMessages([{ type: 3, text: reply.error }]);
  if (reply.logged) addLog(reply.logged);
  showHistory(reply.history);
  if (reply.scene) {
    state.scene = reply.scene;
    drawn = await (drawing || view.update(reply.scene, fetchBinary));
    if (!drawing) overlay.update(reply.scene);
    refreshControls();
    plots.update(reply.scene, reply.scene.viewer || 'View1', displayId());
    // The pick panel shows the picked cell at the step now shown.
    const picked = state.picked && reply.scene.layers?.find((l) => l.display === state.picked.display && l.steps);
    if (picked && picked.activeStepIndex !== state.picked.stepIndex) {
      if (state.picked.localGrid) await showLocalCell(state.picked.display, state.picked.localGrid, state.picked.natural);
      else await showCell(state.picked.display, state.picked.natural);
    }
  }
  const at = clock.get(reply);
  if (at && drawn && !drawing) {
    const end = performance.now();
    timings.change = {
      engine: reply.engineMs, answer: at.received - at.sent - (reply.engineMs || 0), parse: at.parsed - at.received,
      waited: begun - at.parsed, buffers: drawn.buffers, decode: drawn.decode, frame: drawn.frame,
      rest: end - begun - drawn.buffers - drawn.decode - drawn.frame, total: end - at.sent, answerBytes: at.bytes,
    };
  }
  document.body.dataset.ready = String(++readyCount);
}
let readyCount = 0;

// One command: sent, executed, logged, and the scene that follows drawn.
// Commands run one after another, in the order the user gave them.
function command(className, id, prop = []) {
  busy = busy.then(async () => {
    const reply = await send({ op: 'command', class: className, id, prop });
    await applyReply(reply);
    if (/^ktCommand(Import|CreateNewProperty|RemoveModel|AddModelToView)/.test(className)) await loadLists();
    return reply;
  });
  return busy;
}

// Undo runs, and logs, the command that restores what the last one
// changed; redo runs that one again. A command that cannot be undone says
// why, and stays.
function history(op) {
  busy = busy.then(async () => {
    const reply = await send({ op });
    await applyReply(reply);
    return reply;
  });
  return busy;
}
function showHistory(h) {
  if (!h) return;
  const undo = $('undo'), redo = $('redo');
  undo.disabled = !h.undo;
  undo.title = !h.undo ? tr('没有可撤销的命令') : h.undo.possible ? tr('撤销 %s（Ctrl-Z）', h.undo.class) : h.undo.why;
  undo.classList.toggle('impossible', !!h.undo && !h.undo.possible);
  redo.disabled = !h.redo;
  redo.title = h.redo ? tr('重做 %s（Ctrl-Y）', h.redo.class) : tr('没有可重做的命令');
}
$('undo').onclick = () => history('undo');
$('redo').onclick = () => history('redo');
document.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.target.closest('input, textarea, select')) return;
  const key = e.key.toLowerCase();
  if (key === 'z' && !e.shiftKey) { e.preventDefault(); history('undo'); }
  else if (key === 'y' || (key === 'z' && e.shiftKey)) { e.preventDefault(); history('redo'); }
});

function viewerId() { return [['ViewerID', state.scene?.viewer || 'View1']]; }
function currentLayer() {
  const layers = state.scene?.layers || [];
  return layers.find((l) => l.kind === 'cells' && l.id === $('display').value) || layers.find((l) => l.kind === 'cells');
}
function displayId() { return currentLayer()?.display || ''; }
function groupIds() { return [...viewerId(), ['ModelGroupObjID', displayId()]]; }
function displaySettings() {
  const find = (o) => (o.name === displayId() && o.kind === 'ModelGroup' ? o : (o.children || []).map(find).find(Boolean));
  const tree = state.scene?.state?.topObject?.objectTree;
  return tree ? find(tree) : null;
}
function fmt(v) { return Number(v).toFixed(6); }

function addLog(entry) {
  state.log.push(entry);
  const li = document.createElement('li');
  const pairs = [...entry.id, ...entry.prop].map(([n, v]) => `${n} | ${v}`).join('; ');
  li.textContent = `${entry.class}  ${pairs}`;
  $('log').appendChild(li);
  $('log').scrollTop = $('log').scrollHeight;
}

async function loadLists(asked = send({ op: 'query', what: 'lists' })) {
  const reply = await asked;
  if (!reply.ok) return;
  state.lists = reply.lists;
  const out = reply.lists.models.map((m) => {
    const managers = m.propertyManagers.map((p) =>
      tr('%s：静态 %s；动态 %s；%s 个时间步', p.id, p.static.join(', ') || '-', p.recurrent.join(', ') || '-', p.steps.length));
    return `<b>${escapeHtml(m.id)}</b> (${escapeHtml(m.name)})<br>${managers.map(escapeHtml).join('<br>')}<br>${escapeHtml(tr('井：%s', m.wells.join(', ') || '-'))}`;
  });
  $('lists').innerHTML = out.join('<hr>') || escapeHtml(tr('没有模型'));
  refreshControls();
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

// ---- the controls follow the engine's state ----

function fillSelect(select, items, current) {
  const values = items.map((i) => (typeof i === 'string' ? { value: i, text: i } : i));
  const same = select.options.length === values.length && values.every((v, k) => select.options[k].value === v.value);
  if (!same) {
    select.innerHTML = '';
    for (const v of values) select.add(new Option(v.text, v.value));
  }
  if (current !== undefined && values.some((v) => v.value === current)) select.value = current;
}

const STATIC = '静态属性', RECURRENT = '动态属性';

function propertiesOfDisplay() {
  const settings = displaySettings()?.settings;
  const model = state.lists?.models.find((m) => m.id === settings?.model);
  const manager = model?.propertyManagers[settings?.activePropertyManagerIndex ?? 0];
  if (!manager) return [];
  return [...manager.static.map((n) => ({ value: `${n}\n${STATIC}`, text: n })),
    ...manager.recurrent.map((n) => ({ value: `${n}\n${RECURRENT}`, text: `${n} (recurrent)` }))];
}

function refreshControls() {
  const scene = state.scene;
  if (!scene) return;
  fillSelect($('viewer'), scene.viewers, scene.viewer);
  fillSelect($('display'), (scene.layers || []).filter((l) => l.kind === 'cells').map((l) => l.id), $('display').value || undefined);
  const settings = displaySettings()?.settings;
  const props = propertiesOfDisplay();
  const active = settings?.activeProperty;
  fillSelect($('property'), props, active ? `${active.name}\n${active.type}` : undefined);
  fillSelect($('thProperty'), props, $('thProperty').value || undefined);
  const layer = currentLayer();
  const steps = layer?.steps || [];
  $('time').max = Math.max(0, steps.length - 1);
  if (layer && layer.activeStepIndex >= 0) $('time').value = layer.activeStepIndex;
  $('timeText').textContent = steps.length ? tr('第 %s 步 — %s', steps[$('time').value]?.step, steps[$('time').value]?.text) : tr('没有时间步');
  const cam = scene.camera;
  if (cam) $('zscale').value = cam.scale[2];
  const viewerState = scene.state;
  if (viewerState) {
    $('perspective').checked = viewerState.camera.perspective;
    $('lighting').checked = viewerState.lights[0].enabled;
  }
  if (settings) {
    const e = settings.ijkExtents, dims = layer?.dims || [1, 1, 1];
    const box = settings.ijkExtentsSet ? e : [0, dims[0] - 1, 0, dims[1] - 1, 0, dims[2] - 1];
    ['i0', 'i1', 'j0', 'j1', 'k0', 'k1'].forEach((id, n) => { if (document.activeElement !== $(id)) $(id).value = box[n] + 1; });
    $('extents').checked = settings.extentsEnabled;
  }
  const children = displaySettings()?.children || [];
  $('legend').checked = children.some((c) => c.kind === 'Legend' && c.visible);
  $('title').checked = children.some((c) => c.kind === 'Title' && c.visible);
  $('axes').checked = children.some((c) => c.kind === 'Axis3D' && c.visible);
  $('wells').checked = children.some((c) => c.kind === 'WellGroup' && c.visible);
  // The set palette, by its name (one the list does not offer is added as it is).
  const paletteName = layer?.palette?.name || '';
  fillSelect($('palette'), ['', ...new Set([...Object.keys(PALETTES), paletteName].filter((n) => n))], paletteName);
  listObjects();
  const before = $('cmdClass').value;
  fillObjectPanel();
  if ($('cmdClass').value !== before) buildForm();
}

// The slices, isosurfaces, isovolumes and sections the scene shows for the
// display, by name and kind.
function listObjects() {
  const list = $('objectList');
  const display = displayId();
  const items = (state.scene?.layers || []).filter((l) => l.display === display && l.kind !== 'cells');
  const texts = items.map((l) => `${l.id.slice(display.length + 1)} (${l.kind})`);
  if (list.dataset.texts === JSON.stringify(texts)) return;
  list.dataset.texts = JSON.stringify(texts);
  list.innerHTML = '';
  for (const text of texts) {
    const entry = document.createElement('li');
    entry.textContent = text;
    list.appendChild(entry);
  }
  if (texts.length) list.closest('details').open = true;
}

// ---- controls: each one a command ----

$('fit').onclick = () => command('ktCommandNormalizeCenter', viewerId(), [['Fit2Window', '']]);
$('reset').onclick = () => command('ktCommandNormalizeCenter', viewerId(), [['RNC', '']]);
$('zscale').onchange = () => {
  const s = state.scene.camera.scale;
  command('ktCommandRotateScale', viewerId(), [['Scale', `{${fmt(s[0])},${fmt(s[1])},${fmt($('zscale').value)}}`]]);
};
$('perspective').onchange = () => command('ktCommandViewerSet', viewerId(), [['Perspective', String($('perspective').checked)]]);
$('lighting').onchange = () => command('ktCommandViewerSet', viewerId(), [['Lighting', String($('lighting').checked)]]);
$('viewer').onchange = async () => { await applyReply(await send({ op: 'viewer', name: $('viewer').value })); };
$('display').onchange = () => refreshControls();

$('property').onchange = () => {
  const [name, type] = $('property').value.split('\n');
  command('ktCommandSelectProperty', groupIds(), [['ActivePropName', name], ['ActivePropType', type]]);
};

const PALETTES = {
  Rainbow: 'Rainbow;1;0;030.0000000000FFFF0000FFFF0.50000000FF00FF00FF00FF1.000000FF0000FFFF0000FF;2;0.000000;1.000000',
  Grey: 'Grey;0;0;020.000000202020FF202020FF1.000000F0F0F0FFF0F0F0FF;2;0.000000;1.000000',
  Heat: 'Heat;0;0;030.000000200000FF200000FF0.500000E04000FFE04000FF1.000000FFFF80FFFFFF80FF;2;0.000000;1.000000',
  Oil: 'Oil;0;0;050.0000001E3CC8FF1E3CC8FF0.3000003CB4E6FF3CB4E6FF0.55000078C850FF78C850FF0.800000F0C828FFF0C828FF1.000000963C14FF963C14FF;2;0.000000;1.000000',
};
fillSelect($('palette'), ['', ...Object.keys(PALETTES)]);
$('palette').onchange = () => {
  const text = PALETTES[$('palette').value];
  if (text) command('ktCommandVisObjSet', [...viewerId(), ['VisObjID', displayId()]], [['Colorpalette', text]]);
};
$('legend').onchange = () => command('ktCommandShowLegend', groupIds(), [['EnableShow', String($('legend').checked)]]);
$('axes').onchange = () => command('ktCommandShowAxis3D', groupIds(), [['EnableShow', String($('axes').checked)]]);
$('title').onchange = () => {
  const children = displaySettings()?.children || [];
  const title = children.find((c) => c.kind === 'Title');
  if (!title) return command('ktCommandAddTitle', groupIds());
  return command('ktCommandVisObjSet', [...viewerId(), ['VisObjID', title.name]], [['Visible', String($('title').checked)]]);
};
async function wellObject() {
  const children = displaySettings()?.children || [];
  let wells = children.find((c) => c.kind === 'WellGroup');
  if (!wells) {
    await command('ktCommandAddWellSC', [...groupIds(), ['WellObjID', `${displayId()}_WELLS`]]);
    wells = (displaySettings()?.children || []).find((c) => c.kind === 'WellGroup');
  }
  return wells?.name;
}
$('wells').onchange = async () => {
  const name = await wellObject();
  if (name) command('ktCommandWellGroupObjSet', [...viewerId(), ['WellObjID', name]], [['Visible', String($('wells').checked)]]);
};
$('wellLabels').onchange = async () => {
  const name = await wellObject();
  if (name) command('ktCommandWellGroupObjSet', [...viewerId(), ['WellObjID', name]], [['EnableShowLabels', String($('wellLabels').checked)]]);
};
$('bgApply').onclick = () => {
  const top = parseInt($('bgTop').value.slice(1), 16), bottom = parseInt($('bgBottom').value.slice(1), 16);
  command('ktCommandSetBackground', viewerId(), [['EnableSingleColorMode', String($('bgSingle').checked)],
    ['SingleColor', String(top)], ['FadeColor', `{${top},${top},${bottom},${bottom}}`]]);
};

// The time slider records the step it was let go at; the player steps.
$('time').oninput = () => {
  const step = (currentLayer()?.steps || [])[$('time').value];
  if (step) $('timeText').textContent = tr('第 %s 步 — %s', step.step, step.text);
};
$('time').onchange = () => {
  const step = (currentLayer()?.steps || [])[$('time').value];
  if (step) command('ktCommandModelGroupObjSet', groupIds(), [['ActiveTime', `{${step.date.join(',')}}`]]);
};
let player = null;
$('play').onclick = () => {
  if (player) { clearInterval(player); player = null; $('play').textContent = '▶'; return; }
  $('play').textContent = '❚❚';
  const delay = Math.max(300, displaySettings()?.settings?.timeAnimation?.delay || 0);
  player = setInterval(() => {
    if (pending.size) return;
    command('ktCommandModelGroupObjSet', groupIds(), [['CycleOn', 'true'], ['StepInto', 'true']]);
  }, delay);
};

$('applyBox').onclick = () => {
  const v = ['i0', 'i1', 'j0', 'j1', 'k0', 'k1'].map((id) => Math.max(0, Math.round(+$(id).value) - 1));
  command('ktCommandModelGroupObjSet', groupIds(), [['IJKExtents', `{${v.join(',')}}`], ['EnableExtents', String($('extents').checked)]]);
};

async function thresholdCommands(extra) {
  const [name, type] = $('thProperty').value.split('\n');
  const ids = [...groupIds(), ['PropertyName', name], ['PropertyType', type]];
  return command('ktCommandThresholdSet', ids, extra);
}
$('thApply').onclick = async () => {
  const lo = $('thMin').value, hi = $('thMax').value;
  if (lo === '' || hi === '') return showMessages([{ type: 3, text: tr('阈值需要最小值和最大值') }]);
  await thresholdCommands([['AddThreshold', ''], ['SetThreshold', `{${fmt(lo)},${fmt(hi)}}`],
    ['ExclusiveThreshold', String($('thExclusive').checked)], ['EnableThreshold', 'true']]);
  if (!displaySettings()?.settings?.threshold?.enabled) await command('ktCommandModelGroupObjSet', groupIds(), [['EnableThreshold', 'true']]);
};
$('thRemove').onclick = () => thresholdCommands([['RemoveThreshold', '']]);

let objectCount = 0;
function freshName(prefix) {
  const names = new Set();
  const walk = (o) => { names.add(o.name); (o.children || []).forEach(walk); };
  if (state.scene?.state?.topObject) walk(state.scene.state.topObject.objectTree);
  let name;
  do name = `${prefix}${++objectCount}`; while (names.has(name));
  return name;
}
$('addSlice').onclick = async () => {
  const axis = $('sliceAxis').value, index = Math.max(0, Math.round(+$('sliceIndex').value) - 1);
  const name = freshName('SLICE_');
  await command('ktCommandAddIJKSliceSC', [...groupIds(), ['IJKSliceID', name]]);
  await command('ktCommandSetIJKSliceSC', [...viewerId(), ['SliceID', name]], [
    ['ISlices', axis === 'I' ? `{${index}}` : '{}'], ['JSlices', axis === 'J' ? `{${index}}` : '{}'], ['KSlices', axis === 'K' ? `{${index}}` : '{}'],
    ['ISlicesEnable', String(axis === 'I')], ['JSlicesEnable', String(axis === 'J')], ['KSlicesEnable', String(axis === 'K')],
    ['SurfaceVisible', 'true']]);
};
$('addIso').onclick = async () => {
  if ($('isoLevel').value === '') return;
  const name = freshName('ISO_');
  await command('ktCommandAddIsosurface', [...groupIds(), ['IsosurfaceID', name]]);
  await command('ktCommandIsosurfaceSet', [...viewerId(), ['IsosurfaceID', name]], [['IsoLevel', fmt($('isoLevel').value)]]);
};
$('addSection').onclick = async () => {
  const pts = $('sectionLine').value.split(',').map(Number);
  if (pts.length < 4 || pts.some(Number.isNaN)) return showMessages([{ type: 3, text: tr('剖面需要 x1,y1,x2,y2') }]);
  const name = freshName('SECTION_');
  await command('ktCommandAddRSlice', [...groupIds(), ['RSliceID', name]]);
  await command('ktCommandSetRSlice', [...viewerId(), ['SliceID', name]], [
    ['Thickness', fmt($('sectionWidth').value || 1)], ['RLine', `{${pts.map(fmt).join(',')}}`]]);
};
$('addFaults').onclick = () => command('ktCommandAddFaultFaces', [...groupIds(), ['FaultFacesID', freshName('FAULTS_')]]);
$('calcRun').onclick = () => {
  const text = $('calcText').value.trim();
  if (!text) return;
  command('ktCommandPropertyEdit', [...groupIds(), ['SCResultType', $('calcCells').value]], [['PythonExpression', text]]);
};

// The settings panel: any registered command with its pairs.
function parsePairs(text) {
  return text.split('\n').map((l) => l.trim()).filter(Boolean).map((l) => {
    const bar = l.lastIndexOf('|');
    return bar < 0 ? [l, ''] : [l.slice(0, bar).trim(), l.slice(bar + 1).trim()];
  });
}
$('cmdRun').onclick = () => command($('cmdClass').value, parsePairs($('cmdId').value), parsePairs($('cmdProp').value));

// Settings panels: for the chosen object, the commands whose identification
// names such an object, with a field per pair of the command's table (name,
// type, meaning). Only the property pairs ticked are sent: a pair left out
// leaves its setting as it is.
const OBJECT_IDS = ['VisObjID', 'ModelGroupObjID', 'SliceID', 'IJKSliceID', 'IsosurfaceID', 'RSliceID', 'FaultFacesID', 'WellObjID', 'LegendID', 'ObjectID'];
function objectsOfScene() {
  const out = [];
  const walk = (o, depth) => { if (depth > 0) out.push(o); (o.children || []).forEach((c) => walk(c, depth + 1)); };
  const tree = state.scene?.state?.topObject?.objectTree;
  if (tree) walk(tree, 0);
  return out;
}
function fillObjectPanel() {
  const objects = objectsOfScene();
  fillSelect($('cmdObject'), [{ value: '', text: '(viewer)' }, ...objects.map((o) => ({ value: o.name, text: `${o.name} (${o.kind})` }))], $('cmdObject').value);
  const reference = state.reference?.commands || [];
  const object = $('cmdObject').value;
  const usable = reference.filter((c) => {
    const ids = c.ids.map((p) => p.name);
    if (!object) return c.viewer && ids.every((n) => n === 'ViewerID');
    return ids.some((n) => OBJECT_IDS.includes(n)) && !/^ktCommandAdd|Import|Remove/.test(c.class);
  }).map((c) => c.class);
  const classes = usable.length ? usable : state.classes || [];
  fillSelect($('cmdClass'), classes, $('cmdClass').value);
}
function buildForm() {
  const form = $('cmdForm');
  form.innerHTML = '';
  const entry = state.reference?.commands.find((c) => c.class === $('cmdClass').value);
  if (!entry) return;
  const object = $('cmdObject').value;
  const rows = [];
  const addRow = (pair, list) => {
    const row = document.createElement('div');
    row.className = 'row';
    row.title = `${pair.type}: ${pair.meaning}`;
    const tick = document.createElement('input');
    tick.type = 'checkbox';
    let value;
    if (pair.kind === 'boolean') {
      value = document.createElement('select');
      value.add(new Option('true')); value.add(new Option('false'));
    } else {
      value = document.createElement('input');
      value.placeholder = pair.type;
    }
    if (list === 'id') {
      tick.checked = true; tick.disabled = true;
      if (pair.name === 'ViewerID') value.value = state.scene?.viewer || 'View1';
      else if (OBJECT_IDS.includes(pair.name) && object) value.value = object;
    }
    const label = document.createElement('span');
    label.textContent = pair.name;
    const meaning = document.createElement('div');
    meaning.className = 'hint';
    meaning.textContent = `${pair.type} — ${pair.meaning}`;
    row.append(tick, label, value);
    form.append(row, meaning);
    rows.push({ list, name: pair.name, tick, value });
    const sync = () => {
      $('cmdId').value = rows.filter((r) => r.list === 'id').map((r) => `${r.name} | ${r.value.value}`).join('\n');
      $('cmdProp').value = rows.filter((r) => r.list === 'prop' && r.tick.checked).map((r) => `${r.name} | ${r.value.value}`).join('\n');
    };
    value.oninput = value.onchange = () => { if (list === 'prop') tick.checked = true; sync(); };
    tick.onchange = sync;
    sync();
  };
  entry.ids.forEach((p) => addRow(p, 'id'));
  entry.props.forEach((p) => addRow(p, 'prop'));
}
$('cmdObject').onchange = () => { fillObjectPanel(); buildForm(); };
$('cmdClass').onchange = buildForm;

// ---- the pointer: rotate, zoom, pick ----

const canvas = $('canvas3d');
let drag = null;
canvas.addEventListener('pointerdown', (e) => {
  drag = { x: e.clientX, y: e.clientY, moved: false };
  canvas.setPointerCapture(e.pointerId);
});
canvas.addEventListener('pointermove', (e) => {
  if (!drag || !state.scene?.camera) return;
  const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
  if (Math.abs(dx) + Math.abs(dy) > 3) drag.moved = true;
  view.preview.dx = dx * 0.4;
  view.preview.dy = dy * 0.4;
  view.draw();
  overlay.draw();
});
canvas.addEventListener('pointerup', (e) => {
  if (!drag) return;
  const d = drag;
  drag = null;
  if (!d.moved) { pick(e); return; }
  // One command at the end of the gesture; the engine's answer sets the view.
  const rx = view.preview.dy, rz = view.preview.dx;
  command('ktCommandRotateScale', viewerId(), [['Rotate', `{${fmt(rx)},${fmt(0)},${fmt(rz)}}`]]);
});
let wheelTimer = null;
canvas.addEventListener('wheel', (e) => {
  e.preventDefault();
  if (!state.scene?.camera) return;
  view.preview.zoom *= Math.exp(-e.deltaY * 0.001);
  view.draw();
  clearTimeout(wheelTimer);
  wheelTimer = setTimeout(() => {
    const factor = state.scene.camera.normalizeFactor * view.preview.zoom;
    command('ktCommandNormalize', viewerId(), [['Factor', fmt(factor)]]);
  }, 250);
}, { passive: false });
canvas.addEventListener('dblclick', (e) => {
  const hit = hitAt(e);
  if (!hit) return;
  command('ktCommandRotateScale', viewerId(), [['RotateScaleCenter', `{${hit.local.map(fmt).join(',')}}`]]);
});

function hitAt(e) {
  const r = canvas.getBoundingClientRect();
  return view.pick(e.clientX - r.left, e.clientY - r.top);
}

async function pick(e) {
  const hit = hitAt(e);
  if (!hit) return;
  // A cell of a local grid is named by its grid and its local (i, j, k).
  const layer = (state.scene?.layers || []).find((l) => l.id === hit.layer);
  if (layer?.localGrid) {
    await showLocalCell(hit.display, layer.localGrid, hit.cell);
    return;
  }
  // A fault face names its connection: its two cells and its
  // transmissibility, from the server.
  if (layer?.kind === 'faultfaces') {
    await showConnection(hit.display, hit.cell);
    return;
  }
  await showCell(hit.display, hit.cell);
}

export async function showConnection(display, connection) {
  const reply = await send({ op: 'query', what: 'connection', display, connection });
  if (!reply.ok) return showMessages([{ type: 3, text: reply.error }]);
  const c = reply.connection;
  const cell = (q) => (q.ijk ? `(${q.ijk.map((v) => v + 1).join(', ')})` : tr('自然序号 %s', q.natural));
  const t = c.transmissibility === null ? '—' : +c.transmissibility.toPrecision(6);
  $('pick').innerHTML = `<div>${escapeHtml(tr('连接 %s 的断层面，在单元 %s 与 %s 之间，传导率 %s', c.index + 1, cell(c.cells[0]), cell(c.cells[1]), t))}</div>`;
  document.body.dataset.picked = `connection:${c.index}`;
}

function valueRows(properties) {
  return properties.map((q) => `<tr><td>${escapeHtml(q.name)}</td><td>${q.value === null ? '—' : +q.value.toPrecision(6)}</td><td class="hint">${escapeHtml(q.unit === 'NULL' ? '' : q.unit)}</td></tr>`).join('');
}

// A cell of a local grid: named by its grid and local (i, j, k), with the
// local grid's own values at the active step.
export async function showLocalCell(display, localGrid, cell) {
  const reply = await send({ op: 'query', what: 'pick', display, localGrid, cell });
  if (!reply.ok) return showMessages([{ type: 3, text: reply.error }]);
  const p = reply.pick;
  const layer = state.scene?.layers?.find((l) => l.display === display && l.steps);
  state.picked = { ...p, stepIndex: layer?.activeStepIndex };
  const ijk = p.ijk.map((v) => v + 1).join(', ');
  const where = p.hostCell >= 0
    ? tr('局部网格 %s，单元 (%s)，自然序号 %s，位于主网格的单元 %s，第 %s 步', p.localGrid, ijk, p.natural, p.hostCell, p.timeStep)
    : tr('局部网格 %s，单元 (%s)，自然序号 %s，第 %s 步', p.localGrid, ijk, p.natural, p.timeStep);
  $('pick').innerHTML = `<div>${escapeHtml(where)}</div><table>${valueRows(p.properties)}</table>`;
  document.body.dataset.picked = `${p.localGrid}:${p.natural}`;
}

export async function showCell(display, cell) {
  const reply = await send({ op: 'query', what: 'pick', display, cell });
  if (!reply.ok) return showMessages([{ type: 3, text: reply.error }]);
  const p = reply.pick;
  const layer = state.scene?.layers?.find((l) => l.display === display && l.steps);
  state.picked = { ...p, stepIndex: layer?.activeStepIndex };
  view.setMark({ display, cell: p.natural });
  $('pick').innerHTML = `<div>${escapeHtml(tr('单元 (%s)，自然序号 %s，第 %s 步', p.ijk.map((v) => v + 1).join(', '), p.natural, p.timeStep))}</div><table>${valueRows(p.properties)}</table>`;
  $('pick').dataset.natural = p.natural;
  const history = await send({ op: 'query', what: 'history', display, cell });
  if (history.ok) {
    state.history = history.history;
    fillSelect($('chartSeries'), history.history.series.map((s) => s.name), $('chartSeries').value || undefined);
    chart();
  }
  document.body.dataset.picked = String(p.natural);
}
function chart() {
  if (!state.history) return;
  const series = state.history.series.find((s) => s.name === $('chartSeries').value) || state.history.series[0];
  drawChart($('chart'), state.history.steps, series);
}
$('chartSeries').onchange = chart;

$('snapshot').onclick = async () => {
  const [w, h] = view.size();
  try { await download(`/api/snapshot?w=${w}&h=${h}`, 'snapshot.png'); }
  catch (error) { showMessages([{ type: 3, text: tr('快照失败：%s', error.message) }]); }
};
$('downloadLog').onclick = async (event) => {
  event.preventDefault();
  try { await download('/api/log', 'commands.xml'); }
  catch (error) { showMessages([{ type: 3, text: tr('下载失败：%s', error.message) }]); }
};

// The engine frames the model and places the texts around it for the
// window's size: a window of another size asks for its scene again (the
// view is drawn at once with what it has, until the answer comes).
let resized = null;
window.addEventListener('resize', () => {
  view.draw(); overlay.draw();
  clearTimeout(resized);
  resized = setTimeout(async () => { await applyReply(await send({ op: 'scene' })); }, 150);
});

async function start() {
  const mark = (name) => { timings.startup[name] = performance.now(); };
  timings.startup.connection = connectionBegun;
  // What the controls need, asked for at once; the scene and its buffers
  // are on their way already (connection.js).
  const classes = apiFetch('/api/classes').then((r) => r.json());
  const reference = apiFetch('/api/commands').then((r) => r.json());
  const log = send({ op: 'query', what: 'log' });
  const lists = send({ op: 'query', what: 'lists' });
  // The scene is drawn as soon as it and its buffers are here, while the
  // answers the controls need are still coming.
  const drawing = firstScene.then(async (reply) => {
    mark('scene');
    if (!reply.scene) return null;
    const drawn = await view.update(reply.scene, fetchBinary);
    // The first picture is whole with its texts (legend, title, axes),
    // which need nothing but the scene; the controls follow.
    overlay.update(reply.scene);
    mark('drawn');
    document.body.dataset.pictured = '1';
    Object.assign(timings.startup, { renderer: view.prepared, buffers: drawn.buffers, decode: drawn.decode, frame: drawn.frame });
    return drawn;
  });
  await opened.catch(() => { throw new Error(tr('WebSocket 连接失败')); });
  mark('connected');
  const hello = await helloAnswer;
  await useLanguage(hello.language);
  state.python = hello.python;
  if (!hello.python) {
    $('calcRun').disabled = true;
    $('calcOff').hidden = false;
  }
  state.classes = await classes;
  state.reference = await reference;
  for (const entry of (await log).log || []) addLog(entry);
  await loadLists(lists);
  mark('lists');
  await applyReply(await firstScene, drawing);
  mark('ready');
  await plots.filter();
}
start().catch((error) => showMessages([{ type: 3, text: String(error) }]));
window.dovazodo = { state, timings, view, command, showCell, showLocalCell, showConnection, send, apiFetch, plots, tr };
