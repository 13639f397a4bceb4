import { test } from 'node:test';
import assert from 'node:assert/strict';
import { svg, ICON_NAMES } from '../src/icons.js';

const NAMES = 'user bolt send arrow chev x plus pulse gear key out check monitor target plusc clock lock crown chat phone bell down'.split(' ');

// The drawing inside an icon's template (its last value), as markup text; '' for none.
const inner = (t) => {
  const body = t.values.at(-1);
  return body && body.strings ? body.strings.join('') : '';
};
const outer = (t) => t.strings.join('');

test('the set holds the 22 named icons, each drawn, on the 24 grid with a round 2 stroke', () => {
  assert.deepEqual([...ICON_NAMES].sort(), [...NAMES].sort());
  const drawings = new Set();
  for (const name of NAMES) {
    const m = svg(name);
    assert.match(outer(m), /viewBox="0 0 24 24"/);
    assert.match(outer(m), /stroke="currentColor" stroke-width="2"\s+stroke-linecap="round" stroke-linejoin="round"/);
    assert.deepEqual(m.values.slice(0, 2), [20, 20], `${name} defaults to 20 px`);
    assert.match(inner(m), /<(path|circle|rect) /, `${name} draws something`);
    drawings.add(inner(m));
  }
  assert.equal(drawings.size, NAMES.length, 'no two icons share a drawing');
  assert.deepEqual(svg('bell', 36).values.slice(0, 2), [36, 36]);
});

test('a name outside the set gives an empty icon', () => {
  for (const name of ['nope', '', 'constructor', '__proto__', 'toString', undefined]) {
    const m = svg(name);
    assert.match(outer(m), /^<svg /);
    assert.equal(inner(m), '', String(name));
  }
});
