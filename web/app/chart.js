// The time history of one property of the picked cell, on a plain canvas.
import { tr } from './texts.js';

export function drawChart(canvas, steps, series) {
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height, left = 44, bottom = 22, top = 14, right = 8;
  g.clearRect(0, 0, w, h);
  g.font = '11px sans-serif';
  g.fillStyle = '#9fb0c0';
  if (!series || !steps.length) { g.fillText(tr('没有动态值'), left, h / 2); return; }
  const values = series.values.map((v) => (v === null ? NaN : v));
  const finite = values.filter(Number.isFinite);
  if (!finite.length) { g.fillText(tr('%s：没有值', series.name), left, h / 2); return; }
  let lo = Math.min(...finite), hi = Math.max(...finite);
  if (lo === hi) { lo -= 0.5; hi += 0.5; }
  const x = (k) => left + (steps.length === 1 ? 0.5 : k / (steps.length - 1)) * (w - left - right);
  const y = (v) => top + (1 - (v - lo) / (hi - lo)) * (h - top - bottom);
  g.strokeStyle = '#3a414b';
  g.strokeRect(left, top, w - left - right, h - top - bottom);
  g.fillText(+hi.toPrecision(4), 2, top + 4);
  g.fillText(+lo.toPrecision(4), 2, h - bottom);
  g.fillText(steps[0].text, left, h - 6);
  const last = steps[steps.length - 1].text;
  g.fillText(last, w - right - g.measureText(last).width, h - 6);
  g.fillText(series.name, left + 4, top - 3);
  g.strokeStyle = '#8ac4ff';
  g.lineWidth = 1.5;
  g.beginPath();
  let pen = false;
  values.forEach((v, k) => {
    if (!Number.isFinite(v)) { pen = false; return; }
    if (pen) g.lineTo(x(k), y(v)); else g.moveTo(x(k), y(v));
    pen = true;
  });
  g.stroke();
  g.fillStyle = '#8ac4ff';
  values.forEach((v, k) => { if (Number.isFinite(v)) g.fillRect(x(k) - 2, y(v) - 2, 4, 4); });
}
