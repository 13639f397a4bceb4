import { test, mock, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { toast, show, hdr } from '../src/ui.js';
import { S } from '../src/req.js';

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
    createElement: () => ({ dataset: {}, className: '', innerHTML: '' }),
  };
}

afterEach(() => {
  mock.timers.reset();
  delete globalThis.document;
  S.blocked = false;
  S.screen = '';
});

test('a toast shows for 2.8 s; a new one replaces the text and restarts the time', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  globalThis.document = fakeDocument();
  const t = document.nodes.toast;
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
  globalThis.document = fakeDocument();
  const bound = [];
  const home = show('home', '<p>home</p>', (el) => bound.push(el));
  assert.equal(S.screen, 'home');
  assert.deepEqual(document.nodes.app.children, [home]);
  assert.equal(home.dataset.screen, 'home');
  S.blocked = true;
  const upd = show('update', '<p>update</p>', (el) => bound.push(el));
  const other = show('support', '<p>support</p>', (el) => bound.push(el));
  assert.equal(S.screen, 'update');
  assert.deepEqual(document.nodes.app.children, [upd]);
  assert.deepEqual(bound, [home, upd], 'the blocked screen is never bound');
  assert.notEqual(other, upd);
  assert.equal(other.innerHTML, '');
});

test('the header row has a back button only when asked', () => {
  assert.match(hdr('عنوان', true, '<i>x</i>'), /^<div class="hdr"><button class="rnd" id="back".*<div class="hdr-t">عنوان<\/div><i>x<\/i><\/div>$/);
  assert.doesNotMatch(hdr('عنوان', false), /id="back"/);
});
