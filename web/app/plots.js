// The plot panel: every plot of the scene drawn on its canvas from its scene
// parts, as the server's painter draws them (area, axes with their ticks,
// curves, points, cursor, legend), a date and
// value under the pointer, a click that moves the time cursor (and so the
// followed display's step), and a vector picker that filters a case's
// vectors by pattern. Every change is a command; the server draws the same
// plots in its pictures.
export function dayText(day) {
  const d = new Date(Math.floor(day) * 86400000);
  return `${d.getUTCFullYear()}/${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}`;
}
function dateOfDay(day) {
  const d = new Date(Math.floor(day) * 86400000);
  return `{${d.getUTCFullYear()},${d.getUTCMonth() + 1},${d.getUTCDate()}}`;
}
const css = (rgb) => `#${(rgb & 0xffffff).toString(16).padStart(6, '0')}`;

// Maps days and values to the canvas over the parts' plot area, as the
// server's painter does (ro3d/PlotParts.h).
class Frame {
  constructor(parts) {
    this.p = parts;
    Object.assign(this, parts.area);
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
}

// A placed text of the parts: aligned on its anchor, turned about it.
function text(g, t) {
  if (!t || !t.text) return;
  g.save();
  g.font = `${t.size}px sans-serif`;
  g.fillStyle = css(t.color);
  const m = g.measureText(t.text), height = m.actualBoundingBoxAscent;
  g.translate(t.x, t.y);
  if (t.angle) g.rotate(t.angle);
  g.fillText(t.text, -m.width * t.alignX, height * (1 - t.alignY));
  g.restore();
}

// Draws the plot's scene parts; the canvas takes the parts' size.
function drawPlot(canvas, plot) {
  const p = plot.picture, f = new Frame(p);
  if (canvas.width !== p.width) canvas.width = p.width;
  if (canvas.height !== p.height) canvas.height = p.height;
  const g = canvas.getContext('2d');
  g.fillStyle = css(p.background); g.fillRect(0, 0, canvas.width, canvas.height);
  if (p.framed) {
    g.strokeStyle = '#e0e0e0'; g.lineWidth = 1;
    g.beginPath();
    for (const t of p.timeTicks) { g.moveTo(t.pixel, f.top); g.lineTo(t.pixel, f.bottom); }
    for (const t of p.axes[p.gridAxis].ticks) { g.moveTo(f.left, t.pixel); g.lineTo(f.right, t.pixel); }
    g.stroke();
    for (const t of p.timeTicks) text(g, t.label);
    for (const a of p.axes) { for (const t of a.ticks) text(g, t.label); text(g, a.title); }
    g.strokeStyle = '#202020';
    g.strokeRect(Math.round(f.left) + 0.5, Math.round(f.top) + 0.5, Math.round(f.right - f.left), Math.round(f.bottom - f.top));
    text(g, p.title);
  }
  g.save();
  g.beginPath(); g.rect(f.left, f.top, f.right - f.left, f.bottom - f.top); g.clip();
  g.lineJoin = 'round';
  for (const c of p.curves) {
    g.strokeStyle = css(c.color); g.lineWidth = c.width;
    g.setLineDash(c.style === 1 ? [6 * c.width, 4 * c.width] : c.style === 2 ? [c.width, 2.5 * c.width] : []);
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
  const r = p.markerRadius;
  for (const s of p.points) {
    g.strokeStyle = css(s.color); g.lineWidth = 1.2 * p.scale;
    s.days.forEach((d, i) => {
      const x = f.x(d), v = s.values[i], e = Math.abs(s.errors[i] || 0), y = v === null ? NaN : f.y(s.axis, v);
      if (!Number.isFinite(y)) return;
      if (e > 0) {
        let y0 = f.y(s.axis, v - e); const y1 = f.y(s.axis, v + e);
        if (!Number.isFinite(y0)) y0 = f.bottom;
        g.beginPath();
        g.moveTo(x, y0); g.lineTo(x, y1); g.moveTo(x - r, y0); g.lineTo(x + r, y0); g.moveTo(x - r, y1); g.lineTo(x + r, y1);
        g.stroke();
      }
      g.beginPath(); g.arc(x, y, r, 0, 2 * Math.PI); g.stroke();
    });
  }
  if (p.cursor) {
    g.strokeStyle = '#d62728'; g.lineWidth = 1.5 * p.scale;
    g.beginPath(); g.moveTo(p.cursor.pixel, f.top); g.lineTo(p.cursor.pixel, f.bottom); g.stroke();
    text(g, p.cursor.label);
  }
  g.restore();
  const l = p.legend;
  if (l) {
    g.fillStyle = 'rgba(255,255,255,0.85)'; g.fillRect(l.x, l.y, l.width, l.height);
    g.strokeStyle = '#808080'; g.lineWidth = 1; g.strokeRect(l.x, l.y, l.width, l.height);
    for (const row of l.rows) {
      g.strokeStyle = css(row.color); g.lineWidth = 2 * p.scale;
      g.beginPath();
      if (row.marker) g.arc((l.swatchFrom + l.swatchTo) / 2, row.y, r, 0, 2 * Math.PI);
      else { g.moveTo(l.swatchFrom, row.y); g.lineTo(l.swatchTo, row.y); }
      g.stroke();
      text(g, row.label);
    }
    text(g, l.more);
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
        canvas.dataset.plot = plot.name; canvas.className = 'plot';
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
    this.el.hover.textContent = hoverText(plot, new Frame(plot.picture), x, y);
  }

  // A click sets the cursor to that date: a logged command, which moves the
  // followed display's step too.
  moveCursor(canvas, e) {
    const plot = this.plots.find((p) => p.name === canvas.dataset.plot);
    if (!plot) return;
    const r = canvas.getBoundingClientRect(), f = new Frame(plot.picture);
    const x = (e.clientX - r.left) * canvas.width / r.width;
    if (x < f.left || x > f.right) return;
    this.command('ktCommandPlotCursorSet', [['PlotID', plot.name]], [['Date', dateOfDay(f.day(x))]]);
  }
}
