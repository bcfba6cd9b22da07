// The plot panel: every plot of the scene drawn on its canvas from what the
// server's painter works out (spans, curves, points, cursor), a date and
// value under the pointer, a click that moves the time cursor (and so the
// followed display's step), and a vector picker that filters a case's
// vectors by pattern. Every change is a command; the server draws the same
// plots in its pictures.
const kLeft = 58, kRight = 58, kTop = 22, kBottom = 26;

export function dayText(day) {
  const d = new Date(Math.floor(day) * 86400000);
  return `${d.getUTCFullYear()}/${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}`;
}
function dateOfDay(day) {
  const d = new Date(Math.floor(day) * 86400000);
  return `{${d.getUTCFullYear()},${d.getUTCMonth() + 1},${d.getUTCDate()}}`;
}
const css = (rgb) => `#${(rgb & 0xffffff).toString(16).padStart(6, '0')}`;

// Maps days and values to the canvas, as the server's painter does.
class Frame {
  constructor(picture, w, h) {
    this.p = picture; this.w = w; this.h = h;
    this.left = kLeft; this.right = w - (picture.axes[1].used ? kRight : 12);
    this.top = kTop; this.bottom = h - kBottom;
  }
  x(day) { return this.left + (day - this.p.timeFrom) / (this.p.timeTo - this.p.timeFrom) * (this.right - this.left); }
  day(x) { return this.p.timeFrom + (x - this.left) / (this.right - this.left) * (this.p.timeTo - this.p.timeFrom); }
  y(axis, v) {
    const a = this.p.axes[axis];
    if (a.log) {
      if (!(v > 0)) return NaN;
      return this.bottom - (Math.log10(v) - Math.log10(a.from)) / (Math.log10(a.to) - Math.log10(a.from)) * (this.bottom - this.top);
    }
    return this.bottom - (v - a.from) / (a.to - a.from) * (this.bottom - this.top);
  }
  value(axis, y) {
    const a = this.p.axes[axis], t = (this.bottom - y) / (this.bottom - this.top);
    return a.log ? 10 ** (Math.log10(a.from) + t * (Math.log10(a.to) - Math.log10(a.from))) : a.from + t * (a.to - a.from);
  }
}

function drawPlot(canvas, plot) {
  const g = canvas.getContext('2d');
  const p = plot.picture, f = new Frame(p, canvas.width, canvas.height);
  g.fillStyle = '#ffffff'; g.fillRect(0, 0, canvas.width, canvas.height);
  g.font = '11px sans-serif'; g.fillStyle = '#202020'; g.strokeStyle = '#202020';
  g.strokeRect(f.left + 0.5, f.top + 0.5, f.right - f.left, f.bottom - f.top);
  g.fillText(plot.title || plot.name, f.left, 14);
  g.fillText(dayText(p.timeFrom), f.left, canvas.height - 8);
  const end = dayText(p.timeTo);
  g.fillText(end, f.right - g.measureText(end).width, canvas.height - 8);
  p.axes.forEach((a, k) => {
    if (!a.used) return;
    const x = k === 0 ? 2 : f.right + 4;
    g.fillText(`${+a.to.toPrecision(4)}`, x, f.top + 8);
    g.fillText(`${+a.from.toPrecision(4)}`, x, f.bottom);
    if (a.unit) g.fillText(a.unit, x, (f.top + f.bottom) / 2);
  });
  g.save();
  g.beginPath(); g.rect(f.left, f.top, f.right - f.left, f.bottom - f.top); g.clip();
  for (const c of p.curves) {
    g.strokeStyle = css(c.color); g.lineWidth = c.width;
    g.setLineDash(c.style === 1 ? [6, 4] : c.style === 2 ? [1, 3] : []);
    g.beginPath();
    let pen = false;
    c.days.forEach((d, i) => {
      const v = c.values[i], y = v === null ? NaN : f.y(c.axis, v);
      if (!Number.isFinite(y)) { pen = false; return; }
      if (pen) g.lineTo(f.x(d), y); else g.moveTo(f.x(d), y);
      pen = true;
    });
    g.stroke();
  }
  g.setLineDash([]);
  for (const s of p.points) {
    g.strokeStyle = css(s.color); g.lineWidth = 1.2;
    s.days.forEach((d, i) => {
      const x = f.x(d), v = s.values[i], e = Math.abs(s.errors[i] || 0);
      if (e > 0) { g.beginPath(); g.moveTo(x, f.y(s.axis, v - e)); g.lineTo(x, f.y(s.axis, v + e)); g.stroke(); }
      g.beginPath(); g.arc(x, f.y(s.axis, v), 3, 0, 2 * Math.PI); g.stroke();
    });
  }
  if (p.cursorDay !== null && p.cursorDay !== undefined) {
    const x = Math.round(f.x(p.cursorDay)) + 0.5;
    g.strokeStyle = '#d62728'; g.lineWidth = 1.5;
    g.beginPath(); g.moveTo(x, f.top); g.lineTo(x, f.bottom); g.stroke();
    g.fillStyle = '#d62728'; g.fillText(dayText(p.cursorDay), x + 4, f.top + 12);
  }
  g.restore();
  if (p.legend) {
    let y = f.top + 14;
    for (const c of [...p.curves, ...p.points]) {
      g.fillStyle = css(c.color); g.fillRect(f.right - 150, y - 7, 14, 3);
      g.fillStyle = '#202020'; g.fillText(c.name, f.right - 132, y - 3);
      y += 14;
      if (y > f.bottom - 4) break;
    }
  }
}

// The curve nearest to the pointer's day: its date and value there.
function hoverText(plot, f, x, y) {
  const day = f.day(x);
  let best = null;
  for (const c of plot.picture.curves) {
    let k = -1, gap = Infinity;
    c.days.forEach((d, i) => { if (c.values[i] !== null && Math.abs(d - day) < gap) { gap = Math.abs(d - day); k = i; } });
    if (k < 0) continue;
    const dy = Math.abs(f.y(c.axis, c.values[k]) - y);
    if (!best || dy < best.dy) best = { dy, name: c.name, day: c.days[k], value: c.values[k] };
  }
  return best ? `${best.name}: ${dayText(best.day)} ${+best.value.toPrecision(6)}` : dayText(day);
}

export class PlotPanel {
  // `command(class, ids, props)` sends a command; `query(message)` a query.
  constructor(elements, command, query) {
    this.el = elements; this.command = command; this.query = query; this.plots = []; this.viewer = 'View1'; this.display = '';
    elements.pattern.oninput = () => this.filter();
    elements.model.onchange = () => this.filter();
    elements.addPlot.onclick = () => this.addPlot();
    elements.addCurves.onclick = () => this.addCurves();
  }

  // Called with every scene the server answers.
  update(scene, viewer, display) {
    this.viewer = viewer; this.display = display;
    this.plots = scene.plots || [];
    const box = this.el.plots;
    const names = this.plots.map((p) => p.name);
    for (const node of [...box.children]) if (!names.includes(node.dataset.plot)) node.remove();
    for (const plot of this.plots) {
      let canvas = box.querySelector(`canvas[data-plot="${CSS.escape(plot.name)}"]`);
      if (!canvas) {
        canvas = document.createElement('canvas');
        canvas.dataset.plot = plot.name; canvas.width = 560; canvas.height = 360; canvas.className = 'plot';
        canvas.onmousemove = (e) => this.hover(canvas, e);
        canvas.onmouseleave = () => { this.el.hover.textContent = ''; };
        canvas.onclick = (e) => this.moveCursor(canvas, e);
        box.appendChild(canvas);
      }
      drawPlot(canvas, plot);
    }
    const target = this.el.plot, chosen = target.value;
    target.innerHTML = this.plots.map((p) => `<option>${p.name.replace(/[<>&"]/g, '')}</option>`).join('');
    if (names.includes(chosen)) target.value = chosen;
  }

  // The cases with summaries, and their vectors that match the pattern.
  async filter() {
    const model = this.el.model.value;
    const reply = await this.query({ op: 'query', what: 'vectors', model, pattern: this.el.pattern.value || '*' });
    if (!reply.ok) return;
    const models = reply.vectors.models;
    if (this.el.model.options.length !== models.length) {
      this.el.model.innerHTML = models.map((m) => `<option>${m.replace(/[<>&"]/g, '')}</option>`).join('');
      if (models.includes(model)) this.el.model.value = model;
      if (!model && models.length) return this.filter();
    }
    this.el.vectors.innerHTML = reply.vectors.keys.map((k) => `<option value="${k.key}">${k.key} (${k.unit})</option>`).join('');
    this.el.vectors.dataset.pattern = this.el.pattern.value;
  }

  async addPlot() {
    const name = this.el.plotName.value.trim() || `Plot${this.plots.length + 1}`;
    await this.command('ktCommandAddPlot', [['PlotID', name]], [['Title', name]]);
    if (this.display)
      await this.command('ktCommandPlotSet', [['PlotID', name]], [['FollowDisplay', `{${this.viewer},${this.display}}`]]);
    this.el.plot.value = name;
  }

  // A curve per chosen vector (every listed one when none is chosen).
  async addCurves() {
    const plot = this.el.plot.value, model = this.el.model.value;
    if (!plot || !model) return;
    const chosen = [...this.el.vectors.selectedOptions].map((o) => o.value);
    const keys = chosen.length ? chosen : [...this.el.vectors.options].map((o) => o.value);
    for (const key of keys)
      await this.command('ktCommandAddPlotCurve', [['PlotID', plot], ['CurveID', `${model} ${key}`], ['ModelID', model], ['Vector', key]]);
  }

  hover(canvas, e) {
    const plot = this.plots.find((p) => p.name === canvas.dataset.plot);
    if (!plot) return;
    const r = canvas.getBoundingClientRect();
    const x = (e.clientX - r.left) * canvas.width / r.width, y = (e.clientY - r.top) * canvas.height / r.height;
    this.el.hover.textContent = hoverText(plot, new Frame(plot.picture, canvas.width, canvas.height), x, y);
  }

  // A click sets the cursor to that date: a logged command, which moves the
  // followed display's step too.
  moveCursor(canvas, e) {
    const plot = this.plots.find((p) => p.name === canvas.dataset.plot);
    if (!plot) return;
    const r = canvas.getBoundingClientRect(), f = new Frame(plot.picture, canvas.width, canvas.height);
    const x = (e.clientX - r.left) * canvas.width / r.width;
    if (x < f.left || x > f.right) return;
    this.command('ktCommandPlotCursorSet', [['PlotID', plot.name]], [['Date', dateOfDay(f.day(x))]]);
  }
}
