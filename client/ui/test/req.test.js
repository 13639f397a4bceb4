import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { A, L, LS, heartbeat, keepAlive, SECRET } from '../src/req.js';

const calls = [];
afterEach(() => {
  delete globalThis.fetch;
  calls.length = 0;
});

// fetch stand-in: answer(url, init) gives the reply body text, or throws for a network failure.
function stubFetch(answer) {
  globalThis.fetch = async (url, init = {}) => {
    calls.push({ url, init });
    const text = answer(url, init);
    return { status: 200, json: async () => JSON.parse(text) };
  };
}

test('A reads the service status from _status and never raises', async () => {
  const cases = [
    ['{"_status":200,"ok":true}', 200, { _status: 200, ok: true }],
    ['{"_status":429,"error":"rate"}', 429, { _status: 429, error: 'rate' }],
    ['{"_status":-1}', -1, { _status: -1 }],
    ['{"ok":true}', -1, { ok: true }],
    ['not json', -1, {}],
    ['[1,2]', -1, {}],
    ['null', -1, {}],
  ];
  for (const [body, st, j] of cases) {
    stubFetch(() => body);
    assert.deepEqual(await A('GET', 'me'), { st, j }, body);
  }
  globalThis.fetch = async () => {
    throw new TypeError('Failed to fetch');
  };
  assert.deepEqual(await A('POST', 'auth/login', { email: 'a' }), { st: -1, j: {} });
});

test('A sends the secret and JSON, with no body on GET and {} when none is given', async () => {
  stubFetch(() => '{"_status":200}');
  await A('GET', 'me');
  await A('POST', '/api/auth/login', { email: 'a@b.c' });
  await A('POST', 'support/read');
  assert.deepEqual(
    calls.map((c) => [c.url, c.init.method, c.init.body]),
    [
      ['/api/me', 'GET', undefined],
      ['/api/auth/login', 'POST', '{"email":"a@b.c"}'],
      ['/api/support/read', 'POST', '{}'],
    ],
  );
  for (const c of calls) {
    assert.equal(c.init.headers['X-VX'], SECRET);
    assert.equal(c.init.headers['Content-Type'], 'application/json');
  }
});

test('L and LS raise on network and parse failures; the heartbeat swallows them', async () => {
  stubFetch(() => '<html>');
  await assert.rejects(L('set', { intro_seen: true }));
  await assert.rejects(LS());
  globalThis.fetch = async (url, init) => {
    calls.push({ url, init });
    throw new TypeError('Failed to fetch');
  };
  await assert.rejects(L('state'));
  assert.doesNotThrow(() => heartbeat());
  await new Promise((r) => setImmediate(r));
  const hb = calls.find((c) => c.url === '/local/hb');
  assert.deepEqual(hb.init, { method: 'POST', headers: { 'X-VX': SECRET } }, 'header only: no body, no type');
});

test('L posts JSON with the secret, {} when no body is given', async () => {
  stubFetch(() => '{"ok":true}');
  assert.deepEqual(await L('set', { welcome: false }), { ok: true });
  assert.deepEqual(await L('logout'), { ok: true });
  assert.deepEqual(
    calls.map((c) => [c.url, c.init.method, c.init.body, c.init.headers['X-VX'], c.init.headers['Content-Type']]),
    [
      ['/local/set', 'POST', '{"welcome":false}', SECRET, 'application/json'],
      ['/local/logout', 'POST', '{}', SECRET, 'application/json'],
    ],
  );
});

test('keepAlive hands the secret to the worker once, and beats from the page only without one', async (t) => {
  t.mock.timers.enable({ apis: ['setInterval'] });
  const beats = () => calls.filter((c) => c.url === '/local/hb').length;
  const cases = [
    // [what, the worker, heartbeats sent from the page in the first 12 s]
    ['a worker that runs', 'runs', 1],
    ['a worker that cannot be made', 'throws', 4],
    ['a worker whose script fails to load', 'errors', 4],
  ];
  for (const [what, kind, want] of cases) {
    calls.length = 0;
    stubFetch(() => '{}');
    const posted = [];
    let worker = null;
    keepAlive(4000, () => {
      if (kind === 'throws') throw new Error('SecurityError');
      worker = { postMessage: (m) => posted.push(m) };
      return worker;
    });
    if (kind === 'errors') worker.onerror(new Event('error'));
    if (kind === 'errors') worker.onerror(new Event('error')); // a second error adds no timer
    t.mock.timers.tick(12000);
    assert.equal(beats(), want, what);
    if (kind !== 'throws') assert.deepEqual(posted, [{ secret: SECRET, ms: 4000 }], what);
    t.mock.timers.reset();
    t.mock.timers.enable({ apis: ['setInterval'] });
  }
});

test('the heartbeat worker starts on its first well-formed message and ignores the rest', async () => {
  const source = readFileSync(new URL('../src/heartbeat_worker.js', import.meta.url), 'utf8');
  const sent = [];
  const timers = [];
  const self = {};
  const context = {
    self,
    fetch: async (url, init) => sent.push([url, init.method, init.headers['X-VX']]),
    setInterval: (fn, ms) => timers.push([fn, ms]),
  };
  vm.runInNewContext(source, context);
  self.onmessage({ data: null });
  self.onmessage({ data: { secret: 42, ms: 4000 } });
  self.onmessage({ data: { secret: 'abc', ms: 0 } });
  assert.deepEqual([sent.length, timers.length], [0, 0], 'malformed messages start nothing');
  self.onmessage({ data: { secret: 'abc', ms: 4000 } });
  self.onmessage({ data: { secret: 'other', ms: 10 } });
  assert.equal(timers.length, 1);
  assert.equal(timers[0][1], 4000);
  timers[0][0]();
  assert.deepEqual(sent, [
    ['/local/hb', 'POST', 'abc'],
    ['/local/hb', 'POST', 'abc'],
  ]);
});
