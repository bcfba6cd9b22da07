// What the renderer draws over the cells: the background (one colour, or
// the four-colour fade clockwise from the top left), the title and the
// legend of each display, at the places the engine gives.
import { cssColor } from './view3d.js';

function fontCss(font, scale = 1) {
  const px = Math.round(font.size * 96 / 72 * scale);
  return `${font.style & 2 ? 'italic ' : ''}${font.style & 1 ? 'bold ' : ''}${px}px "${font.name}", sans-serif`;
}

export class Overlay {
  constructor(canvas, title, viewport, view) {
    this.view = view;
    this.canvas = canvas;
    this.title = title;
    this.viewport = viewport;
    this.scene = null;
  }

  update(scene) {
    this.scene = scene;
    this.background(scene.background);
    const titled = (scene.layers || []).find((l) => l.title);
    this.title.textContent = titled ? titled.title.text : '';
    if (titled) {
      this.title.style.font = fontCss(titled.title.font);
      this.title.style.color = cssColor(titled.title.font.color);
      this.title.style.textShadow = titled.title.font.dropShadow ? '1px 1px 2px #000' : 'none';
    }
    this.draw();
  }

  background(bg) {
    if (!bg) return;
    if (bg.singleColorMode) {
      this.viewport.style.backgroundImage = 'none';
      this.viewport.style.backgroundColor = cssColor(bg.singleColor);
      return;
    }
    // Bilinear between the four corners, as the renderer's mesh gradient.
    const c = document.createElement('canvas');
    c.width = c.height = 32;
    const g = c.getContext('2d');
    const image = g.createImageData(32, 32);
    const rgb = bg.fadeColors.map((p) => [(p >> 16) & 255, (p >> 8) & 255, p & 255]);
    for (let y = 0; y < 32; ++y) {
      for (let x = 0; x < 32; ++x) {
        const u = x / 31, v = y / 31;
        for (let k = 0; k < 3; ++k) {
          const top = rgb[0][k] * (1 - u) + rgb[1][k] * u, bottom = rgb[3][k] * (1 - u) + rgb[2][k] * u;
          image.data[4 * (y * 32 + x) + k] = top * (1 - v) + bottom * v;
        }
        image.data[4 * (y * 32 + x) + 3] = 255;
      }
    }
    g.putImageData(image, 0, 0);
    this.viewport.style.backgroundImage = `url(${c.toDataURL()})`;
  }

  draw() {
    const r = this.viewport.getBoundingClientRect();
    const w = Math.max(1, Math.round(r.width)), h = Math.max(1, Math.round(r.height));
    this.canvas.width = w; this.canvas.height = h;
    const g = this.canvas.getContext('2d');
    g.clearRect(0, 0, w, h);
    for (const layer of this.scene?.layers || []) if (layer.legend) this.legend(g, layer.legend, w, h);
    this.wellHeads(g);
    this.profileTexts(g);
    for (const layer of this.scene?.layers || []) if (layer.axes) this.axesTexts(g, layer.axes);
  }

  // The axes' names beyond their ends and their ticks beside them, on the
  // side away from the box's middle; a text that would cover one placed
  // before it is left out (the names first), as in the pictures.
  axesTexts(g, axes) {
    if (!this.view?.sceneData?.camera) return;
    g.font = fontCss(axes.font);
    g.fillStyle = cssColor(axes.font.color);
    const [a, b] = axes.box;
    const [cx, cy] = this.view.project([0, 1, 2].map((k) => (a[k] + b[k]) / 2));
    const [ox, oy] = this.view.project(axes.origin);
    const labels = [], sides = [];
    axes.ends.forEach((end, k) => {
      const [ex, ey] = this.view.project(end);
      let dx = ex - ox, dy = ey - oy;
      const length = Math.hypot(dx, dy);
      if (length > 0) { dx /= length; dy /= length; }
      labels.push({ text: axes.names[k], x: ex, y: ey, dx, dy, push: 20 });
      let nx = -dy, ny = dx;
      if (nx * (ox - cx) + ny * (oy - cy) < 0) { nx = -nx; ny = -ny; }
      sides.push(length > 0 ? [nx, ny] : [0, 1]);
    });
    for (const tick of axes.ticks) {
      const [x, y] = this.view.project(tick.at);
      labels.push({ text: tick.text, x, y, dx: sides[tick.axis][0], dy: sides[tick.axis][1], push: 10 });
    }
    const placed = [];
    for (const l of labels) {
      if (!Number.isFinite(l.x) || !Number.isFinite(l.y)) continue;
      const m = g.measureText(l.text);
      const halfW = m.width / 2, halfH = (m.actualBoundingBoxAscent + m.actualBoundingBoxDescent) / 2;
      const push = l.push + Math.abs(l.dx) * halfW + Math.abs(l.dy) * halfH;
      const x = l.x + l.dx * push, y = l.y + l.dy * push;
      const box = { left: x - halfW, right: x + halfW, top: y - halfH, bottom: y + halfH };
      if (placed.some((p) => box.left < p.right && p.left < box.right && box.top < p.bottom && p.top < box.bottom)) continue;
      placed.push(box);
      g.fillText(l.text, x - halfW, y + halfH - m.actualBoundingBoxDescent);
    }
  }

  // Status marks and labels at the well heads: green open, red crossed
  // shut. Each label stands where the engine's walk placed it, as far from
  // its head as in the pictures (clear of other labels, heads, the axes'
  // texts and the legend, inside the window), with a leader line to its
  // head where it could not stay above it.
  wellHeads(g) {
    if (!this.view?.sceneData?.camera) return;
    g.font = 'bold 12px sans-serif';
    const radius = 5;
    const heads = (this.view.wellHeads || []).map((head) => {
      const [x, y] = this.view.project(head.at);
      return { head, x, y };
    }).filter((h) => Number.isFinite(h.x) && Number.isFinite(h.y));
    for (const { head, x, y } of heads) {
      if (!head.showStatus) continue;
      g.beginPath();
      g.arc(x, y, radius, 0, 2 * Math.PI);
      g.fillStyle = head.status !== 0 ? '#1ad933' : '#e6261a';
      g.fill();
      g.strokeStyle = '#0d0d0d';
      g.lineWidth = 1.2;
      g.stroke();
    }
    for (const { head, x, y } of heads) {
      if (!head.showLabel || !head.labelAt) continue;
      const m = g.measureText(head.label);
      const ascent = m.fontBoundingBoxAscent ?? 10, descent = m.fontBoundingBoxDescent ?? 3;
      const baseline = y + head.labelAt[1], left = x + head.labelAt[0] - m.width / 2;
      if (head.labelLeader) {
        const top = baseline - ascent, bottom = baseline + descent;
        const px = Math.min(Math.max(x, left), left + m.width), py = Math.min(Math.max(y, top), bottom);
        const length = Math.hypot(px - x, py - y);
        if (length > radius) {
          g.beginPath();
          g.moveTo(px, py);
          g.lineTo(x + (px - x) * radius / length, y + (py - y) * radius / length);
          g.strokeStyle = 'rgba(0,0,0,0.6)';
          g.lineWidth = 2.5;
          g.stroke();
          g.strokeStyle = '#ffffff';
          g.lineWidth = 1;
          g.stroke();
        }
      }
      g.fillStyle = '#ffffff';
      g.strokeStyle = 'rgba(0,0,0,0.7)';
      g.lineWidth = 3;
      g.strokeText(head.label, left, baseline);
      g.fillText(head.label, left, baseline);
    }
  }

  // The dates of the test profiles, above their bars.
  profileTexts(g) {
    if (!this.view?.sceneData?.camera) return;
    g.font = '11px sans-serif';
    for (const text of this.view.profileTexts || []) {
      const [x, y] = this.view.project(text.at);
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      g.fillStyle = cssColor(text.colour);
      g.fillText(text.text, x - g.measureText(text.text).width / 2, y - 4);
    }
  }

  legend(g, legend, w, h) {
    const [x0, y0, x1, y1] = legend.position;
    const left = Math.min(x0, x1) * w, right = Math.max(x0, x1) * w;
    const top = (1 - Math.max(y0, y1)) * h, bottom = (1 - Math.min(y0, y1)) * h;
    const p = legend.palette, table = p.table;
    const vertical = legend.direction === 0;
    const steps = 64;
    for (let s = 0; s < steps; ++s) {
      const t = (s + 0.5) / steps, k = Math.round(t * 255) * 4;
      g.fillStyle = `rgba(${table[k]},${table[k + 1]},${table[k + 2]},${table[k + 3] / 255})`;
      if (vertical) g.fillRect(left, bottom - ((s + 1) / steps) * (bottom - top), right - left, (bottom - top) / steps + 1);
      else g.fillRect(left + (s / steps) * (right - left), top, (right - left) / steps + 1, bottom - top);
    }
    g.strokeStyle = cssColor(legend.textColor);
    g.strokeRect(left, top, right - left, bottom - top);
    g.fillStyle = cssColor(legend.textColor);
    g.font = fontCss(legend.font);
    const value = (t) => (p.logarithmic ? p.min * Math.pow(p.max / p.min, t) : p.min + (p.max - p.min) * t);
    for (let n = 0; n <= 4; ++n) {
      const t = n / 4, text = value(t).toFixed(Math.max(0, Math.min(6, legend.decimals ?? p.decimals)));
      if (vertical) g.fillText(text, right + 4, bottom - t * (bottom - top) + 4);
      else g.fillText(text, left + t * (right - left) - g.measureText(text).width / 2, bottom + 14);
    }
    // The title starts at the bar but stays inside the window.
    const titleWidth = g.measureText(legend.title).width;
    g.fillText(legend.title, Math.max(0, Math.min(left, w - titleWidth - 2)), top - 14);
    if (legend.note) {
      g.font = fontCss({ ...legend.font, size: Math.max(6, Math.floor(legend.font.size * 4 / 5)) });
      g.fillText(legend.note, left, vertical ? bottom + 16 : bottom + 30);
    }
  }
}
