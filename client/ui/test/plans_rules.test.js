import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  T, plansView, partnerView, defaultPick, priceOf, payButtons, payNote, partnerMsg, payStartMsg,
  orderMsg, receiptProblem, receiptMsg, cardFmt, cardDigits, paidNow, MAX_RECEIPT,
} from '../src/screens/plans_rules.js';

const PLANS = [
  { sku: 'a', title: 'A', price_toman: 100000, price: '' },
  { sku: 'b', title: 'B', price_toman: 250000, price: '' },
  { sku: 'c', title: 'C', price_toman: 0, price: 'تماس بگیرید 2' },
];

test('plansView keeps the service plans only from a 200 reply with a list; hero defaults fill gaps', () => {
  const ok = plansView(200, { plans: PLANS, hero: { title: 'T', subtitle: '', features: [] } });
  assert.equal(ok.plans.length, 3);
  assert.deepEqual(ok.hero, { title: 'T', subtitle: T.heroSub, features: T.features });
  const given = plansView(200, { plans: [], hero: { title: '', subtitle: 'S', features: ['x', '', null, 'y'] } });
  assert.deepEqual(given.hero, { title: T.heroTitle, subtitle: 'S', features: ['x', 'y'] });
  for (const [st, j] of [[500, { plans: PLANS, hero: { title: 'T' } }], [-1, {}], [200, { plans: 'x' }], [200, {}]]) {
    const v = plansView(st, j);
    assert.deepEqual(v.plans, [], `${st} ${JSON.stringify(j)}`);
    assert.equal(v.hero.title, T.heroTitle);
    assert.equal(v.hero.features.length, 4);
  }
});

test('the last plan is selected by default, the first when there is one or none', () => {
  assert.deepEqual([defaultPick(PLANS), defaultPick(PLANS.slice(0, 1)), defaultPick([])], [2, 0, 0]);
});

test('a discount applies only for a bound partner, the same sku and a non-zero price', () => {
  const partner = { bound: true, plans: [{ sku: 'b', discount_price_toman: 200000 }, { sku: 'a', discount_price_toman: 0 }] };
  assert.deepEqual(priceOf(PLANS[1], partner), { old: 250000, now: 200000 });
  assert.deepEqual(priceOf(PLANS[0], partner), { now: 100000 });
  assert.deepEqual(priceOf(PLANS[1], { ...partner, bound: false }), { now: 250000 });
  assert.deepEqual(priceOf(PLANS[2], partner), { text: 'تماس بگیرید 2' });
  assert.deepEqual(priceOf({ sku: 'z' }, null), { text: '' });
});

test('a failed partner request counts as switched off', () => {
  assert.deepEqual(partnerView(500, { enabled: true, bound: true }), { enabled: false, bound: false });
  assert.deepEqual(partnerView(-1, {}), { enabled: false, bound: false });
  const v = partnerView(200, { enabled: true, bound: true, code: 'X1', discount: 15, plans: [] });
  assert.deepEqual([v.enabled, v.bound, v.code, v.discount], [true, true, 'X1', 15]);
});

test('buttons follow the two switches, the plans and the subscription', () => {
  const ids = (...a) => payButtons(...a).map((b) => [b.id, b.label, b.ghost]);
  const cases = [
    [[true, true, true, false], [['buy', T.buy, false], ['c2c', T.c2cAlt, true]]],
    [[true, true, true, true], [['buy', T.renew, false], ['c2c', T.c2cAlt, true]]],
    [[true, false, true, true], [['buy', T.renew, false]]],
    [[false, true, true, false], [['c2c', T.c2cBuy, false]]],
    [[false, true, true, true], [['c2c', T.c2cRenew, false]]],
    [[false, false, true, true], [['ask', T.askSupport, false]]],
    [[true, true, false, false], [['ask', T.askSupport, false]]],
  ];
  for (const [args, want] of cases) assert.deepEqual(ids(...args), want, JSON.stringify(args));
  assert.deepEqual([payNote(true, true), payNote(false, true), payNote(false, false)], [T.notePay, T.noteC2c, T.noteNone]);
});

test('service codes map to their messages; anything else gets the generic one', () => {
  assert.equal(partnerMsg(200, {}), T.partnerOk);
  assert.equal(partnerMsg(404, { error: 'not_found' }), 'کد همکار معتبر نیست.');
  assert.equal(partnerMsg(400, { error: 'own_code' }), 'ثبت کد همکاری خودتان امکان\u200cپذیر نیست.');
  assert.equal(partnerMsg(-1, {}), 'اتصال اینترنت را بررسی کنید.');
  assert.equal(partnerMsg(400, { error: 'toString' }), 'اتصال اینترنت را بررسی کنید.');
  assert.deepEqual([payStartMsg({ error: 'pay_disabled' }), payStartMsg({ error: 'x' }), payStartMsg({})], [T.payOff, T.payFail, T.payFail]);
  assert.equal(orderMsg({ error: 'windows_only' }), 'این روش فقط در نسخه\u200cی ویندوز است');
  assert.equal(orderMsg({ error: 'constructor' }), 'ساخت سفارش انجام نشد');
  assert.deepEqual([receiptMsg(413), receiptMsg(409), receiptMsg(400), receiptMsg(-1)].map((m) => m.slice(0, 8)),
    ['حجم فیش ', 'برای این', 'ارسال فی', 'ارسال فی']);
});

test('receipts: three types up to exactly 6 MiB; size is judged first', () => {
  const cases = [
    [{ type: 'image/png', size: MAX_RECEIPT }, ''],
    [{ type: 'image/jpeg', size: 1 }, ''],
    [{ type: 'image/webp', size: 0 }, ''],
    [{ type: 'image/png', size: MAX_RECEIPT + 1 }, T.tooBig],
    [{ type: 'image/gif', size: 10 }, T.badType],
    [{ type: 'image/gif', size: MAX_RECEIPT + 1 }, T.tooBig],
    [{ type: 'IMAGE/PNG', size: 10 }, T.badType],
    [{ type: '', size: 10 }, T.badType],
  ];
  for (const [file, want] of cases) assert.equal(receiptProblem(file), want, JSON.stringify(file));
  assert.equal(MAX_RECEIPT, 6291456);
});

test('cardFmt puts a space after every four digits followed by a digit', () => {
  const cases = [['6037991234567890', '6037 9912 3456 7890'], ['1234', '1234'], ['12345', '1234 5'],
    ['603799123456789012', '6037 9912 3456 7890 12'], ['', ''], [null, '']];
  for (const [card, want] of cases) assert.equal(cardFmt(card), want, String(card));
  assert.equal(cardDigits('6037 9912-3456'), '603799123456');
});

test('a payment counts as done when the account turned PRO or gained days', () => {
  const cases = [
    [[200, { vip: true, days_left: 30 }, false, 0], true],
    [[200, { vip: true, days_left: 0 }, false, 0], true],
    [[200, { vip: true, days_left: 10 }, true, 10], false],
    [[200, { vip: true, days_left: 40 }, true, 10], true],
    [[200, { vip: false, days_left: 0 }, false, 0], false],
    [[-1, {}, false, 0], false],
    [[500, { vip: true, days_left: 99 }, false, 0], false],
  ];
  for (const [args, want] of cases) assert.equal(paidNow(...args), want, JSON.stringify(args));
});
