// The block mascot: /rex.png sampled onto a 36 x 36 grid of cells, painted as squares that fly
// in from scattered places.

const GRID = 36;
const CELL = 8;
export const TONES = {
  idle: [
    [84, 72, 190],
    [225, 220, 255],
  ],
  on: [
    [24, 120, 90],
    [160, 255, 215],
  ],
};

let cells = [];
let ready = null;

// Cells of the grid from RGBA pixel data of a size x size picture: every pixel whose alpha
// exceeds 110, with its lightness and a random phase from rand.
export function sampleCells(data, size = GRID, rand = Math.random) {
  const out = [];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      if (data[i + 3] <= 110) continue;
      const lum = (data[i] + data[i + 1] + data[i + 2]) / 3;
      out.push({ x, y, l: Math.min(1, 0.28 + lum / 190), a: rand() });
    }
  }
  return out;
}

// Where and how one cell is painted at progress p (0..1) in tone: null when not yet visible.
export function cellPaint(c, p, tone) {
  const e = Math.min(1, Math.max(0, p * 1.6 - c.a * 0.6));
  if (e <= 0) return null;
  const k = 1 - (1 - e) ** 3;
  const [from, to] = TONES[tone] || TONES.idle;
  const rgb = from.map((v, i) => Math.round(v + (to[i] - v) * c.l));
  return {
    rgb,
    alpha: k,
    x: c.x * CELL + (1 - k) * (c.a - 0.5) * 80,
    y: c.y * CELL + (1 - k) * (0.5 - c.a) * 60,
  };
}

// Starts loading /rex.png once; the promise settles when it has loaded or failed. A picture
// that fails leaves no cells: the mascot is then simply never drawn.
export function loadRex() {
  if (ready) return ready;
  ready = new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      try {
        const cv = document.createElement('canvas');
        cv.width = cv.height = GRID;
        const ctx = cv.getContext('2d', { willReadFrequently: true });
        const s = Math.min(GRID / img.naturalWidth, GRID / img.naturalHeight);
        const w = img.naturalWidth * s;
        const h = img.naturalHeight * s;
        ctx.drawImage(img, (GRID - w) / 2, (GRID - h) / 2, w, h);
        cells = sampleCells(ctx.getImageData(0, 0, GRID, GRID).data);
      } catch {
        cells = [];
      }
      resolve();
    };
    img.onerror = () => resolve();
    img.src = '/rex.png';
  });
  return ready;
}

// Paints the mascot on cv (288 x 288, 8 px per cell) at progress p in tone ("idle" or "on").
export function paintDino(cv, p = 1, tone = 'idle') {
  const px = GRID * CELL;
  if (cv.width !== px) cv.width = px;
  if (cv.height !== px) cv.height = px;
  const ctx = cv.getContext('2d');
  ctx.clearRect(0, 0, px, px);
  for (const c of cells) {
    const d = cellPaint(c, p, tone);
    if (!d) continue;
    ctx.globalAlpha = d.alpha;
    ctx.fillStyle = `rgb(${d.rgb[0]},${d.rgb[1]},${d.rgb[2]})`;
    ctx.fillRect(d.x, d.y, 7.5, 7.5);
  }
  ctx.globalAlpha = 1;
}

// Assembles the mascot on cv over ms milliseconds, one paint per display frame. Stops at full
// progress or when cv has left the document, then runs done.
export function animDino(cv, tone = 'idle', ms = 1500, done) {
  const t0 = performance.now();
  const frame = (now) => {
    if (!cv.isConnected) {
      if (done) done();
      return;
    }
    const p = Math.min(1, Math.max(0, (now - t0) / ms));
    paintDino(cv, p, tone);
    if (p >= 1) {
      if (done) done();
      return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// How many cells the mascot has (0 when /rex.png did not load).
export function dinoCells() {
  return cells.length;
}
