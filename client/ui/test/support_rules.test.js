import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  refErr, REF_FAIL, slErr, SL_FAIL, saleLabel, money, msgTime, dayMonth, newMessages, outgoing,
  commissionText, promoText,
} from '../src/screens/support_rules.js';

const Z = '\u200c';

test('newMessages keeps only ids above the last one taken, in order', () => {
  const m = (id) => ({ id, body: 'm' + id });
  const cases = [
    // [answer ids, last before, ids taken, last after]
    [[1, 2, 3], 0, [1, 2, 3], 3],
    [[1, 2, 3], 3, [], 3], // the same answer twice adds nothing
    [[2, 3, 4, 5], 3, [4, 5], 5], // overlapping answer
    [[5, 4, 6], 0, [5, 6], 6], // an id below one already taken in the same answer is skipped
    [[7, 7], 0, [7], 7], // a repeated id inside one answer
    [['8', 'x', null], 0, [8], 8],
  ];
  for (const [ids, last, want, wantLast] of cases) {
    const list = ids.map((id) => (id === null ? null : m(id)));
    const got = newMessages(list, last);
    assert.deepEqual(got.out.map((x) => Number(x.id)), want, JSON.stringify(ids));
    assert.equal(got.last, wantLast);
  }
  assert.deepEqual(newMessages(undefined, 4), { out: [], last: 4 });
});

test('outgoing trims, and a blank or all-space message is nothing to send', () => {
  for (const t of ['', '   ', '\n\t ', null, undefined]) assert.equal(outgoing(t), '', String(t));
  assert.equal(outgoing('  سلام\nخوبی؟ '), 'سلام\nخوبی؟');
});

test('msgTime gives local hour and minute in Persian digits, nothing for a bad date', () => {
  const d = new Date(2026, 0, 5, 9, 7);
  assert.equal(msgTime(d.toISOString()), '۰۹:۰۷');
  for (const bad of ['yesterday', '', '2026-13-45T99:00:00Z', null, undefined, 12, {}]) {
    assert.equal(msgTime(bad), '', String(bad));
  }
});

test('dayMonth writes the Persian calendar day and month, empty when formatting fails', () => {
  // 21 March 2026 is 1 Farvardin 1405.
  assert.equal(dayMonth('2026-03-21T12:00:00Z'), '۱ فروردین');
  assert.equal(dayMonth('2026-12-15T10:00:00Z'), '۲۴ آذر');
  for (const bad of ['not a date', '', null, undefined]) assert.equal(dayMonth(bad), '', String(bad));
});

test('money groups thousands in Persian digits and counts a missing amount as zero', () => {
  assert.equal(money(1250000), '۱,۲۵۰,۰۰۰ تومان');
  for (const v of [undefined, null, 'abc', NaN]) assert.equal(money(v), '۰ تومان', String(v));
  assert.equal(money('420000'), '۴۲۰,۰۰۰ تومان');
});

test('commission sentence carries the tier clause only when tier_n is above zero', () => {
  const withTier = commissionText(10, 20, 50, 25);
  assert.match(withTier, /۱۰٪/);
  assert.match(withTier, /۲۰٪/);
  assert.match(withTier, /\(پس از ۵۰ فروش، پورسانت شما ۲۵٪ /);
  for (const n of [0, undefined, null, -3]) {
    const s = commissionText(10, 20, n, 25);
    assert.doesNotMatch(s, /[()]|۲۵/, String(n));
    assert.ok(s.endsWith('پورسانت شماست.'));
  }
});

test('promotion line names the code and the discount', () => {
  assert.equal(promoText('P1A2', 10), `با ثبت کد P1A2 در برنامه${Z}ی Verdanox، از ۱۰٪ تخفیف بهره${Z}مند شوید.`);
});

test('error tables map the known codes and fall back for everything else', () => {
  assert.equal(refErr('own_code'), 'این کد خودت است!');
  assert.equal(refErr('mutual'), `نمی${Z}شود دو نفر همدیگر را معرفی کنند`);
  assert.equal(slErr('bad_sheba'), `شماره${Z}ی شبا معتبر نیست.`);
  assert.match(slErr('bad_channel'), /t\.me/);
  for (const code of [undefined, '', 'bad_code', 'toString', '__proto__', 'constructor']) {
    assert.equal(refErr(code), REF_FAIL, String(code));
    assert.equal(slErr(code), SL_FAIL, String(code));
  }
});

test('sale labels for the four known states, none for others', () => {
  assert.deepEqual(
    ['pending', 'available', 'paid', 'void', 'refunded', undefined, 'constructor'].map(saleLabel),
    ['در انتظار', 'قابل برداشت', `پرداخت${Z}شده`, `لغو${Z}شده`, '', '', ''],
  );
});
