// What the renderer draws over the cells: the background (one colour, or
// the four-colour fade clockwise from the top left), the title, the legends,
// the axes' texts and the wells' labels of each display, each where the
// engine's walk placed it for the picture of the page's size: this file
// places nothing of its own.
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

  // Text sizes grow with the picture as the engine's do.
  get ui() { return this.scene?.camera?.uiScale ?? 1; }

  draw() {
    const r = this.viewport.getBoundingClientRect();
    const w = Math.max(1, Math.round(r.width)), h = Math.max(1, Math.round(r.height));
    this.canvas.width = w; this.canvas.height = h;
    const g = this.canvas.getContext('2d');
    g.clearRect(0, 0, w, h);
    for (const layer of this.scene?.layers || []) {
      if (layer.legend) this.legend(g, layer.legend);
      if (layer.title) this.titleText(g, layer.title);
    }
    this.wellHeads(g);
    this.profileTexts(g);
    for (const layer of this.scene?.layers || []) if (layer.axes) this.axesTexts(g, layer.axes);
  }

  // A text as the engine placed it: from its left end or centred at x, on
  // its baseline.
  static text(g, t, shadow = false) {
    g.textAlign = t.centred ? 'center' : 'left';
    if (shadow) {
      const fill = g.fillStyle;
      g.fillStyle = 'rgba(0,0,0,0.8)';
      g.fillText(t.text, t.x + 1, t.baseline + 1);
      g.fillStyle = fill;
    }
    g.fillText(t.text, t.x, t.baseline);
    g.textAlign = 'left';
  }

  titleText(g, title) {
    g.font = fontCss(title.font, this.ui);
    g.fillStyle = cssColor(title.font.color);
    Overlay.text(g, { text: title.text, x: title.x, baseline: title.baseline, centred: true }, title.font.dropShadow);
  }

  // The axes' names and ticks the engine placed (those that cover none
  // placed before them); each keeps its offset from its anchor on the
  // window, so that it follows its axis while the view is turned.
  axesTexts(g, axes) {
    if (!this.view?.sceneData?.camera) return;
    g.font = fontCss(axes.font, this.ui);
    g.fillStyle = cssColor(axes.font.color);
    for (const t of axes.texts || []) {
      const [x, y] = this.view.project(t.anchor);
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      Overlay.text(g, { text: t.text, x: x + t.offset[0], baseline: y + t.offset[1], centred: true }, axes.font.dropShadow);
    }
  }

  // Status marks and labels at the well heads: green open, red crossed
  // shut. Each label stands where the engine's walk placed it, as far from
  // its head as in the pictures (clear of other labels, heads, the axes'
  // texts and the legend, inside the window), with a leader line to its
  // head where it could not stay above it.
  wellHeads(g) {
    if (!this.view?.sceneData?.camera) return;

    const radius = 5 * this.ui;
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
      g.font = head.labelFont ? fontCss(head.labelFont, this.ui) : `bold ${Math.round(10 * 96 / 72 * this.ui)}px sans-serif`;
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

  // The dates of the test profiles, above their bars, in the pictures'
  // font and as far above as there.
  profileTexts(g) {
    if (!this.view?.sceneData?.camera) return;
    for (const text of this.view.profileTexts || []) {
      const [x, y] = this.view.project(text.at);
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      g.font = fontCss(text.font, this.ui);
      g.fillStyle = cssColor(text.colour);
      Overlay.text(g, { text: text.text, x, baseline: y - text.rise * this.ui, centred: true }, text.font.dropShadow);
    }
  }

  // A legend as the engine laid it out: the palette along the bar, its
  // frame, the ticks' marks and values, the title above and the note under it.
  legend(g, legend) {
    const [left, top, right, bottom] = legend.bar;
    const table = legend.palette.table;
    const vertical = legend.direction === 0;
    const steps = 64;
    for (let s = 0; s < steps; ++s) {
      const t = (s + 0.5) / steps, k = Math.round(t * 255) * 4;
      g.fillStyle = `rgba(${table[k]},${table[k + 1]},${table[k + 2]},${table[k + 3] / 255})`;
      if (vertical) g.fillRect(left, bottom - ((s + 1) / steps) * (bottom - top), right - left, (bottom - top) / steps + 1);
      else g.fillRect(left + (s / steps) * (right - left), top, (right - left) / steps + 1, bottom - top);
    }
    g.strokeStyle = g.fillStyle = cssColor(legend.textColor);
    g.lineWidth = 1;
    g.strokeRect(left, top, right - left, bottom - top);
    g.font = fontCss(legend.font, this.ui);
    for (const tick of legend.ticks) {
      g.beginPath();
      if (vertical) {
        const y = bottom - tick.at * (bottom - top);
        g.moveTo(right, y); g.lineTo(right + legend.tickLength, y);
      } else {
        const x = left + tick.at * (right - left);
        g.moveTo(x, bottom); g.lineTo(x, bottom + legend.tickLength);
      }
      g.stroke();
      Overlay.text(g, tick.text, legend.font.dropShadow);
    }
    Overlay.text(g, legend.title, legend.font.dropShadow);
    if (legend.note.text) {
      g.font = fontCss(legend.noteFont, this.ui);
      Overlay.text(g, legend.note, legend.font.dropShadow);
    }
  }
}
