import { test } from 'node:test';
import assert from 'node:assert/strict';
import { statsMap, notes, bestServer } from '../src/screens/latency_rules.js';

const list = [
  { id: 'a', ips: ['1.1.1.1', '1.0.0.1'] },
  { id: 'b', ips: ['8.8.8.8'] },
  { id: 'p1', ips: ['5.5.5.5'], pro: true },
  { id: 'c0', ips: ['1.1.1.1'], idx: 0 }, // shares a's first address
  { id: 'c1', ips: [], idx: 1 },
  { id: 'c2', ips: ['9.9.9.9'], idx: 2 }, // not measured (beyond the client's 40)
];

test('statsMap gives each measured server its address figures, bad entries as no answer', () => {
  const ips = ['1.1.1.1', '8.8.8.8', '5.5.5.5'];
  const reply = { ms: [20, -1, 7], median: [25, -1, '9'], jitter: [3, -1, 1.5], loss: [0, 100, null] };
  assert.deepEqual(statsMap(list, ips, reply), {
    a: { ms: 20, median: 25, jitter: 3, loss: 0 },
    b: { ms: -1, median: -1, jitter: -1, loss: 100 },
    p1: { ms: 7, median: -1, jitter: -1, loss: 100 },
    c0: { ms: 20, median: 25, jitter: 3, loss: 0 },
  });
  assert.deepEqual(statsMap(list, ips, null), {});
  assert.deepEqual(statsMap(list, ips, { ms: [1] }), { a: { ms: 1, median: -1, jitter: -1, loss: 100 }, c0: { ms: 1, median: -1, jitter: -1, loss: 100 } });
});

test('notes show notable jitter and any loss, nothing for a silent server', () => {
  const cases = [
    [{ median: 30, jitter: 5, loss: 0 }, { jitter: null, loss: null }],
    [{ median: 30, jitter: 20, loss: 0 }, { jitter: 20, loss: null }],
    [{ median: 30, jitter: 19, loss: 10 }, { jitter: null, loss: 10 }],
    [{ median: 30, jitter: -1, loss: 90 }, { jitter: null, loss: 90 }],
    [{ median: -1, jitter: -1, loss: 100 }, { jitter: null, loss: null }],
    [undefined, { jitter: null, loss: null }],
  ];
  for (const [st, want] of cases) assert.deepEqual(notes(st), want, JSON.stringify(st));
});

test('the best server: lowest median a user can pick with loss under 10 %, ties by jitter', () => {
  const st = (median, jitter, loss) => ({ ms: median, median, jitter, loss });
  const cases = [
    ['lowest median wins', { a: st(30, 2, 0), b: st(20, 9, 0) }, false, 'b'],
    ['a tie goes to the steadier', { a: st(20, 9, 0), b: st(20, 2, 0) }, false, 'b'],
    ['a full tie keeps list order', { a: st(20, 2, 0), b: st(20, 2, 0) }, false, 'a'],
    ['one answer gives no jitter: counted as steady', { a: st(20, 5, 0), b: st(20, -1, 0) }, false, 'b'],
    ['10 % loss is out, 9 % is in', { a: st(10, 0, 10), b: st(50, 0, 9) }, false, 'b'],
    ['PRO only for a subscriber', { a: st(40, 0, 0), p1: st(10, 0, 0) }, false, 'a'],
    ['PRO for a subscriber', { a: st(40, 0, 0), p1: st(10, 0, 0) }, true, 'p1'],
    ['none answered', { a: st(-1, -1, 100), b: st(-1, -1, 100) }, false, null],
    ['no figures', {}, false, null],
  ];
  for (const [what, stats, vip, want] of cases) assert.equal(bestServer(list, stats, vip), want, what);
});
