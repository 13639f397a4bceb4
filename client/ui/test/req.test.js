import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { A, L, LS, heartbeat, SECRET } from '../src/req.js';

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
