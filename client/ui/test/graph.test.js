import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../src');

function modules(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? modules(join(dir, e.name)) : e.name.endsWith('.js') ? [join(dir, e.name)] : [],
  );
}

// The page's own modules each file imports (packages and stylesheets left out).
function imports(file) {
  const text = readFileSync(file, 'utf8');
  const out = [];
  for (const m of text.matchAll(/^\s*(?:import|export)\b[^'"]*?from\s*['"](\.[^'"]+\.js)['"]|^\s*import\s*['"](\.[^'"]+\.js)['"]/gm))
    out.push(resolve(dirname(file), m[1] ?? m[2]));
  return out;
}

// A cycle in the import graph as a list of files, or null.
function findCycle(graph) {
  const state = new Map();
  const path = [];
  const visit = (f) => {
    if (state.get(f) === 'done') return null;
    if (state.get(f) === 'open') return [...path.slice(path.indexOf(f)), f];
    state.set(f, 'open');
    path.push(f);
    for (const g of graph.get(f) ?? []) {
      const c = visit(g);
      if (c) return c;
    }
    path.pop();
    state.set(f, 'done');
    return null;
  };
  for (const f of graph.keys()) {
    const c = visit(f);
    if (c) return c;
  }
  return null;
}

test('the finder sees a cycle when there is one', () => {
  const g = new Map([
    ['a', ['b']],
    ['b', ['c']],
    ['c', ['a']],
    ['d', ['a']],
  ]);
  assert.deepEqual(findCycle(g), ['a', 'b', 'c', 'a']);
  g.set('c', []);
  assert.equal(findCycle(g), null);
});

test("the page's modules import one another without a cycle", () => {
  const files = modules(SRC);
  const graph = new Map(files.map((f) => [f, imports(f)]));
  assert.ok(graph.get(join(SRC, 'main.js')).length > 5, 'the imports are read');
  const cycle = findCycle(graph);
  assert.equal(cycle && cycle.map((f) => relative(SRC, f)).join(' -> '), null);
});
