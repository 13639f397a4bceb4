import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sampleCells, cellPaint } from '../src/mascot.js';

// A 2 x 2 picture: pixels as [r, g, b, a].
function pixels(list) {
  return Uint8ClampedArray.from(list.flat());
}

test('cells are the pixels with alpha above 110, lit by their mean channel', () => {
  const data = pixels([
    [0, 0, 0, 110], // at the threshold: not a cell
    [0, 0, 0, 111], // just above: dark cell, lightness 0.28
    [95, 95, 95, 255], // mean 95: 0.28 + 0.5
    [255, 255, 255, 200], // white: capped at 1
  ]);
  let n = 0;
  const cells = sampleCells(data, 2, () => (n++ % 2) / 2);
  assert.deepEqual(
    cells.map(({ x, y, l }) => [x, y, +l.toFixed(4)]),
    [
      [1, 0, 0.28],
      [0, 1, 0.78],
      [1, 1, 1],
    ],
  );
  assert.deepEqual(
    cells.map((c) => c.a),
    [0, 0.5, 0],
  );
});

test('at full progress every cell sits in place, opaque, in its tone', () => {
  const c = { x: 3, y: 5, l: 1, a: 0.9 };
  assert.deepEqual(cellPaint(c, 1, 'idle'), { rgb: [225, 220, 255], alpha: 1, x: 24, y: 40 });
  assert.deepEqual(cellPaint(c, 1, 'on').rgb, [160, 255, 215]);
  assert.deepEqual(cellPaint({ ...c, l: 0 }, 1, 'on').rgb, [24, 120, 90]);
  assert.deepEqual(cellPaint({ ...c, l: 0.5 }, 1, 'idle').rgb, [155, 146, 223]);
  assert.deepEqual(cellPaint(c, 1, 'unknown').rgb, [225, 220, 255], 'idle is the default tone');
});

test('cells fly in from scattered offsets, those with a small phase first', () => {
  const early = { x: 0, y: 0, l: 0.5, a: 0 };
  const late = { x: 0, y: 0, l: 0.5, a: 1 };
  assert.equal(cellPaint(early, 0, 'idle'), null);
  assert.equal(cellPaint(late, 0.3, 'idle'), null, 'e = 0.48 - 0.6 is not shown');
  const d = cellPaint(early, 0.25, 'idle'); // e = 0.4, k = 1 - 0.6^3
  assert.ok(Math.abs(d.alpha - 0.784) < 1e-9);
  assert.ok(Math.abs(d.x - (1 - 0.784) * -0.5 * 80) < 1e-9);
  assert.ok(Math.abs(d.y - (1 - 0.784) * 0.5 * 60) < 1e-9);
  const l = cellPaint(late, 0.5, 'idle'); // e = 0.2
  assert.ok(l.alpha < d.alpha);
  assert.ok(l.x > 0 && l.y < 0, 'a late cell comes from the other side');
});
