import { test, mock, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { toast, show } from '../src/ui.js';
import { S, block } from '../src/state.js';

// Just enough of a document for the toast element and the app column.
function fakeDocument() {
  const el = (id) => {
    const classes = new Set();
    return {
      id,
      textContent: '',
      children: [],
      classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c), has: (c) => classes.has(c) },
      replaceChildren(...c) {
        this.children = c;
      },
    };
  };
  const nodes = { toast: el('toast'), app: el('app') };
  return {
    nodes,
    getElementById: (id) => nodes[id],
    createElement: () => ({ dataset: {}, className: '' }),
  };
}

afterEach(() => {
  mock.timers.reset();
  delete globalThis.document;
});

test('a toast shows for 2.8 s; a new one replaces the text and restarts the time', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const doc = fakeDocument();
  globalThis.document = doc;
  const t = doc.nodes.toast;
  toast('اول');
  assert.equal(t.textContent, 'اول');
  assert.ok(t.classList.has('on'));
  mock.timers.tick(2000);
  toast('<b>دوم</b>');
  assert.equal(t.textContent, '<b>دوم</b>', 'set as text');
  mock.timers.tick(2000);
  assert.ok(t.classList.has('on'), 'the first timer no longer hides it');
  mock.timers.tick(799);
  assert.ok(t.classList.has('on'));
  mock.timers.tick(1);
  assert.ok(!t.classList.has('on'));
});

test('once the update screen is up, show changes nothing and returns a detached element', () => {
  const doc = fakeDocument();
  globalThis.document = doc;
  block();
  const bound = [];
  const other = show('support', null, (el) => bound.push(el));
  assert.equal(S.screen, '', 'the screen name stays');
  assert.deepEqual(doc.nodes.app.children, [], 'the column is untouched');
  assert.deepEqual(bound, [], 'never bound');
  assert.equal(other.className, '', 'a bare, detached element');
});
