import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { sget, sset, sdel } from '../src/store.js';

afterEach(() => {
  delete globalThis.localStorage;
});

function memoryStorage() {
  const m = new Map();
  return {
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => m.set(k, String(v)),
    removeItem: (k) => m.delete(k),
  };
}

test('a working storage keeps values as text', () => {
  globalThis.localStorage = memoryStorage();
  assert.equal(sget('ann_seen'), '');
  sset('ann_seen', 7);
  assert.equal(sget('ann_seen'), '7');
  sdel('ann_seen');
  assert.equal(sget('ann_seen'), '');
});

test('an unavailable storage reads as empty and drops writes without raising', () => {
  const refusing = {
    getItem() {
      throw new Error('SecurityError');
    },
    setItem() {
      throw new Error('QuotaExceededError');
    },
    removeItem() {
      throw new Error('SecurityError');
    },
  };
  for (const storage of [undefined, null, refusing]) {
    globalThis.localStorage = storage;
    assert.doesNotThrow(() => sset('upd_offered', '1.5.0'));
    assert.doesNotThrow(() => sdel('upd_offered'));
    assert.equal(sget('upd_offered'), '');
  }
});
