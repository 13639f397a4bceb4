import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  READY, ipOK, msCls, allServers, firstOnly, chosen, clickSel, dropCustom, resolversOf,
  pingIps, pingMap, barPct, avatarLetter, MAX_PING,
} from '../src/screens/connect_rules.js';

test('ipOK accepts dotted quads with the octet forms the dialog allows', () => {
  const good = ['1.1.1.1', ' 8.8.4.4 ', '255.255.255.255', '0.0.0.0', '249.200.199.100',
    '01.1.1.1', '10.09.1.00', '127.0.0.53'];
  for (const t of good) assert.equal(ipOK(t), true, t);
});

test('ipOK refuses out-of-range octets, leading zeros on three digits, other shapes', () => {
  const bad = ['256.1.1.1', '1.1.1.256', '300.1.1.1', '001.1.1.1', '1.1.1.010', '1.1.1',
    '1.1.1.1.1', '1.1.1.', '', '   ', 'a.b.c.d', '::1', '::ffff:1.1.1.1', '1,1,1,1',
    '1.1.1.1/24', '١.١.١.١', '۱.۱.۱.۱', '1 .1.1.1', null, undefined];
  for (const t of bad) assert.equal(ipOK(t), false, String(t));
});

test('msCls colours no answer and slow answers bad, with the 60 and 130 ms borders', () => {
  const cases = [[-1, 'bad'], [1, 'ok'], [45, 'ok'], [60, 'ok'], [61, 'warn'], [90, 'warn'],
    [130, 'warn'], [131, 'bad'], [200, 'bad']];
  for (const [ms, cls] of cases) assert.equal(msCls(ms), cls, String(ms));
});

test('allServers lists ready-made, then PRO, then custom entries with their ids', () => {
  const pro = [
    { id: 7, name: 'PRO A', primary_dns: '127.0.0.53', secondary_dns: '' },
    { id: 9, name: 'PRO B', primary_dns: '', secondary_dns: '127.0.0.60' },
  ];
  const custom = [{ name: 'mine', p: '127.0.0.2', s: '' }, { name: 'two', p: '127.0.0.3', s: '127.0.0.4' }];
  const list = allServers(pro, custom);
  assert.deepEqual(list.map((s) => s.id), [...READY.map((s) => s.id), 'p7', 'p9', 'c0', 'c1']);
  const byId = Object.fromEntries(list.map((s) => [s.id, s]));
  assert.deepEqual(byId.p7.ips, ['127.0.0.53']);
  assert.deepEqual(byId.p9.ips, ['127.0.0.60']);
  assert.equal(byId.p7.pro, true);
  assert.deepEqual(byId.c0.ips, ['127.0.0.2']);
  assert.equal(byId.c1.idx, 1);
  assert.equal(byId.c1.pro, undefined);
  // A state that never held custom entries or a missing PRO list gives the ready-made ones.
  assert.deepEqual(allServers(undefined, null).map((s) => s.id), READY.map((s) => s.id));
});

test('the ready-made list does not share its address arrays with callers', () => {
  allServers([], [])[0].ips.push('9.9.9.9');
  assert.deepEqual(allServers([], [])[0].ips, ['10.202.10.10', '10.202.10.11']);
});

test('selection rules: cut to one, click toggles, delete drops custom ids only', () => {
  assert.deepEqual(firstOnly(['cf', 'google']), ['cf']);
  assert.deepEqual(firstOnly(null), []);
  assert.deepEqual(firstOnly([]), []);

  assert.deepEqual(clickSel(['cf'], 'google'), ['google']);
  assert.deepEqual(clickSel(['cf'], 'cf'), []);
  assert.deepEqual(clickSel([], 'c0'), ['c0']);
  assert.deepEqual(clickSel(null, 'p1'), ['p1']);

  // "cf" is a ready-made id that merely starts with c.
  assert.deepEqual(dropCustom(['c0']), []);
  assert.deepEqual(dropCustom(['c12', 'cf', 'p3', 'quad9']), ['cf', 'p3', 'quad9']);
});

test('chosen finds selected servers in list order and ignores stale ids', () => {
  const list = allServers([], [{ name: 'a', p: '127.0.0.2', s: '' }]);
  assert.deepEqual(chosen(list, ['c0', 'cf']).map((s) => s.id), ['cf', 'c0']);
  assert.deepEqual(chosen(list, ['c5']), []);
  assert.deepEqual(chosen(list, ['p1']), []);
  assert.deepEqual(chosen(list, null), []);
});

test('resolversOf keeps primary then secondary without repeats', () => {
  assert.deepEqual(resolversOf({ ips: ['127.0.0.2', '127.0.0.3'] }), ['127.0.0.2', '127.0.0.3']);
  assert.deepEqual(resolversOf({ ips: ['127.0.0.2', '127.0.0.2'] }), ['127.0.0.2']);
  assert.deepEqual(resolversOf(undefined), []);
});

test('latency test sends each first resolver once and maps results back by address', () => {
  const custom = [
    { name: 'a', p: '1.1.1.1', s: '' }, // same first resolver as the ready-made cf
    { name: 'b', p: '127.0.0.9', s: '127.0.0.10' },
  ];
  const list = allServers([{ id: 1, name: 'x', primary_dns: '', secondary_dns: '' }], custom);
  const ips = pingIps(list);
  assert.deepEqual(ips, [...READY.map((s) => s.ips[0]), '127.0.0.9']);
  const ms = ips.map((_, i) => i + 1);
  const map = pingMap(list, ips, ms);
  assert.equal(map.cf, ips.indexOf('1.1.1.1') + 1);
  assert.equal(map.c0, map.cf);
  assert.equal(map.c1, ips.length);
  assert.equal('p1' in map, false); // a PRO entry without addresses is not measured
});

test('servers beyond the measured addresses get no latency', () => {
  const custom = Array.from({ length: 35 }, (_, i) => ({ name: `n${i}`, p: `127.0.1.${i}`, s: '' }));
  const list = allServers([], custom);
  const ips = pingIps(list);
  assert.equal(ips.length, 43);
  const ms = ips.slice(0, MAX_PING).map(() => 5);
  const map = pingMap(list, ips, ms);
  assert.equal(map.c31, 5); // the 40th address
  assert.equal('c32' in map, false);
  assert.equal('c34' in map, false);
});

test('subscription bar stays between 3 and 100 percent', () => {
  const cases = [[15, 30, 50], [0, 30, 3], [1, 100, 3], [40, 30, 100], [30, 30, 100], [5, 0, 100],
    [undefined, undefined, 100]];
  for (const [d, t, want] of cases) assert.equal(barPct(d, t), want, `${d}/${t}`);
});

test('avatar letter comes from an e-mail address, else the product name', () => {
  assert.equal(avatarLetter('sara@example.com'), 'S');
  assert.equal(avatarLetter('09121234567'), 'V');
  assert.equal(avatarLetter(''), 'V');
  assert.equal(avatarLetter(undefined), 'V');
});
