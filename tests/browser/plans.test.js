'use strict';
// The plans and payment screens against the real client, its relay and the service simulator:
// the PRO plans with the partner code, online payment through the simulator's gateway page
// opened by the client's default-browser stand-in, card-to-card orders with a receipt chosen in
// the file chooser and reviewed through the simulator's admin, and the watch and poller timers,
// driven with the page's fake clock.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const fs = require('node:fs');
const path = require('node:path');
const { startVx, waitScreen, until, sleep, toastSays, SHOTS } = require('./lib');

const Z = '\u200c';
const USER = { email: 'player@example.com', password: 'password123' };
const QUIET = { announcements: [], update: {} };
const MIB6 = 6 * 1024 * 1024;

const MSG = {
  loading: 'در حال دریافت…',
  short: `کد همکار را به${Z}طور کامل وارد کنید.`,
  notFound: 'کد همکار معتبر نیست.',
  codeOk: 'کد همکار با موفقیت ثبت شد.',
  own: `ثبت کد همکاری خودتان امکان${Z}پذیر نیست.`,
  backAfter: 'بعد از پرداخت به برنامه برگرد',
  payOff: 'درگاه فعلاً غیرفعال است',
  payFail: 'شروع پرداخت انجام نشد',
  paid: 'پرداخت انجام شد؛ اشتراکت فعال شد 🎉',
  toGateway: 'در حال انتقال به درگاه…',
  copied: 'شماره کارت کپی شد',
  tooBig: 'حجم فیش باید کمتر از ۶ مگابایت باشد',
  badType: 'فقط عکس (jpg یا png) قابل ارسال است',
  big413: 'حجم فیش زیاد است',
  dup409: 'برای این سفارش قبلاً فیش فرستاده شده',
  sendFail: 'ارسال فیش انجام نشد؛ دوباره امتحان کن',
  waitHead: 'فیش رسید؛ در حال بررسی',
  approved: 'پرداخت تأیید شد؛ اشتراکت فعال شد 🎉',
  rejHead: 'پرداخت تأیید نشد',
  rejText: 'اگر مبلغ از حسابت کم شده، از بخش پشتیبانی پیام بده تا بررسی کنیم.',
  c2cOff: `کارت${Z}به${Z}کارت فعلاً غیرفعال است`,
  winOnly: `این روش فقط در نسخه${Z}ی ویندوز است`,
  orderFail: 'ساخت سفارش انجام نشد',
};
const BTN = {
  buy: 'خرید اشتراک',
  renew: 'تمدید اشتراک',
  c2cAlt: `پرداخت کارت${Z}به${Z}کارت`,
  c2cBuy: `خرید با کارت${Z}به${Z}کارت`,
  ask: 'پیام به پشتیبانی برای خرید',
};
const DEFAULT_FEATURES = [
  'دسترسی به سرورهای DNS اختصاصی PRO',
  `پینگ پایین${Z}تر و پایداری بیشتر برای بازی`,
  `سرورهای خلوت${Z}تر با سرعت بالاتر`,
  'پشتیبانی ویژه',
];

// --- fixtures --------------------------------------------------------------------------------

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
// A real 8 x 8 RGB picture, violet, padded with zero bytes after its end to size when given.
function png(size) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(8, 0);
  ihdr.writeUInt32BE(8, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = [];
  for (let y = 0; y < 8; y++) rows.push(Buffer.from([0, ...Array(8).fill([139, 125, 255]).flat()]));
  const img = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return size ? Buffer.concat([img, Buffer.alloc(size - img.length)]) : img;
}

// --- page helpers ----------------------------------------------------------------------------

const text = (page, sel) => page.$eval(sel, (el) => el.textContent.trim());
// The text of sel, or '' while no such element is up (a screen being redrawn, say).
const textNow = (page, sel) => page.evaluate((q) => document.querySelector(q)?.textContent.trim() ?? '', sel);
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((el) => el.textContent.trim()));
const requests = (vx, method, path) =>
  vx.sim.state.requests.filter((r) => r.method === method && (path instanceof RegExp ? path.test(r.path) : r.path === path));

// A signed-in user on home. With clock set, the page's clock stands still once home is up and
// moves only when the test runs it; the test then keeps the client alive with heartbeats of
// its own, as the page's are timers of that clock.
async function homeWith(t, { vip_days, clock = false, before } = {}) {
  const vx = await startVx(t, {
    user: { ...USER, vip_days },
    config: QUIET,
    clock,
    async beforeOpen(page, world) {
      if (before) await before(world);
    },
  });
  await waitScreen(vx.page, 'home');
  if (clock) {
    const hb = setInterval(() => vx.client.local('hb').catch(() => {}), 2000);
    t.after(() => clearInterval(hb));
    await vx.page.clock.pauseAt(Date.now() + 1000);
  }
  return vx;
}

// Saves the page at both sizes, with sel (when given) scrolled to the middle. It waits in real
// time rather than for display frames, which a paused page clock would hold back.
async function snap(vx, name, sel) {
  const page = vx.page;
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const size of [{ width: 380, height: 640 }, { width: 500, height: 900 }]) {
    await page.setViewportSize(size);
    if (sel) await page.$eval(sel, (el) => el.scrollIntoView({ block: 'center' }));
    await sleep(200);
    await page.screenshot({ path: path.join(SHOTS, `${name}-${size.width}x${size.height}.png`), animations: 'disabled' });
  }
  await page.setViewportSize({ width: 500, height: 900 });
}

// Opens the plans screen from home and waits for its loads.
async function openPro(vx) {
  await vx.page.click('#proC');
  await waitScreen(vx.page, 'pro');
  await vx.page.waitForSelector('.pl-pro');
}

// Advances the page's clock by ms and waits until the simulator has seen count requests of
// method and path in all.
async function tickUntil(vx, ms, method, path, count) {
  await vx.page.clock.runFor(ms);
  await until(`${count} × ${method} ${path}`, () => requests(vx, method, path).length >= count, 15000);
}

// The card-to-card order for the selected plan, with card-to-card the only way on.
async function orderScreen(vx) {
  await vx.page.click('#c2c');
  await vx.page.waitForSelector('#send');
}

async function chooseReceipt(vx, file) {
  const [chooser] = await Promise.all([vx.page.waitForEvent('filechooser'), vx.page.click('#send')]);
  await chooser.setFiles(file);
}

// After a purchase the server list offers the PRO servers, no longer the invitation to buy.
async function proServersOpen(vx) {
  await vx.page.click('#srvC');
  await waitScreen(vx.page, 'servers');
  assert.equal(await vx.page.$$eval('.sr.pro', (r) => r.length), vx.sim.state.proServers.length);
  assert.equal(await vx.page.$('#proInv'), null);
}

// --- plans screen ----------------------------------------------------------------------------

test('plans: hero, three cards with badges, the last one selected', async (t) => {
  const vx = await homeWith(t);
  await openPro(vx);
  const p = vx.page;
  assert.equal(await text(p, '.pl-pro'), 'PRO');
  assert.deepEqual(await texts(p, '.pl-h'), ['Verdanox PRO', `پینگ پایین${Z}تر در همه${Z}ی بازی${Z}ها`]);
  assert.deepEqual(await texts(p, '.pl-feat'), DEFAULT_FEATURES);
  assert.deepEqual(await texts(p, '.pl-name'), ['یک ماهه', 'سه ماهه', 'یک ساله']);
  assert.deepEqual(await texts(p, '.pl-price'), ['۱۴۹,۰۰۰', '۳۹۹,۰۰۰', '۱,۲۹۰,۰۰۰']);
  assert.deepEqual(await texts(p, '.pl-unit'), ['تومان', 'تومان · محبوب', `تومان · به${Z}صرفه`]);
  assert.deepEqual(await p.$$eval('.pl-plan', (c) => c.map((e) => e.classList.contains('on'))), [false, false, true]);
  assert.deepEqual(await texts(p, '.pl-bar .btn'), [BTN.buy, BTN.c2cAlt]);
  assert.equal(await p.$eval('#c2c', (b) => b.classList.contains('ghost')), true);
  assert.equal(await text(p, '.pl-note'), `پرداخت امن از طریق درگاه زرین${Z}پال`);
  assert.equal(await p.$('.pl-active'), null);
  await snap(vx, 'plans-pro');
  await snap(vx, 'plans-pro-bottom', '.pl-note');

  // Selecting a card moves the mark without redrawing: the scroll position and a half-typed
  // partner code stay.
  await p.fill('#pcode', 'gam');
  const scr = await p.$('#app > .scr');
  await scr.evaluate((el) => (el.scrollTop = 200));
  const before = await scr.evaluate((el) => el.scrollTop);
  await p.click('.pl-plan[data-i="0"]');
  assert.deepEqual(await p.$$eval('.pl-plan', (c) => c.map((e) => e.classList.contains('on'))), [true, false, false]);
  assert.equal(await scr.evaluate((el) => el.scrollTop), before);
  assert.equal(await p.inputValue('#pcode'), 'gam');
  // The bottom bar stays in view while scrolled.
  const bar = await p.$eval('#buy', (b) => b.getBoundingClientRect().bottom);
  assert.ok(bar <= 900 && bar > 900 - 120, `buy button bottom at ${bar}`);

  // The selected plan is what the payment starts with.
  await p.click('#buy');
  await until('pay/start', () => requests(vx, 'POST', '/api/pay/start').length === 1);
  assert.deepEqual(JSON.parse(requests(vx, 'POST', '/api/pay/start')[0].body), { sku: 'pro_30' });
  assert.deepEqual(vx.errors, []);
});

test('a subscriber sees the active row and renew labels; the close button goes home', async (t) => {
  const vx = await homeWith(t, { vip_days: 12 });
  await openPro(vx);
  assert.equal(await text(vx.page, '.pl-active'), `اشتراک فعال — ۱۲ روز باقی${Z}مانده`);
  assert.deepEqual(await texts(vx.page, '.pl-bar .btn'), [BTN.renew, BTN.c2cAlt]);
  await snap(vx, 'plans-pro-subscribed');
  await vx.page.click('#close');
  await waitScreen(vx.page, 'home');
});

test('one plan with a price text; service texts arrive as text; failed loads open with defaults', async (t) => {
  const vx = await homeWith(t);
  const evil = '<img src=x onerror="window.__hit=1">';
  await vx.sim.admin('/admin/plans', {
    plans: [{ sku: 'x', title: `${evil}ویژه`, price_toman: 0, price: 'تماس <b>بگیرید</b> 021', days: 30, badge: evil }],
    hero: { title: '', subtitle: 'زیر <i>عنوان</i>', features: [`${evil}یک`] },
  });
  await vx.sim.admin('/admin/rule', { path: '/api/plans', delayMs: 2500, times: 1 });
  await vx.page.click('#proC');
  await waitScreen(vx.page, 'pro');
  assert.equal(await text(vx.page, '.pl-wait'), MSG.loading);
  await snap(vx, 'plans-pro-loading');
  await vx.page.waitForSelector('.pl-pro');
  const p = vx.page;
  assert.deepEqual(await texts(p, '.pl-price'), ['تماس <b>بگیرید</b> ۰۲۱']);
  assert.deepEqual(await texts(p, '.pl-name'), [`${evil}ویژه`]);
  assert.deepEqual(await texts(p, '.pl-unit'), [`تومان · ${evil}`]);
  assert.deepEqual(await texts(p, '.pl-feat'), [`${evil}یک`]);
  assert.deepEqual(await texts(p, '.pl-h'), ['سرورهای اختصاصی،', 'زیر <i>عنوان</i>']);
  assert.equal(await p.$$eval('#app img, #app .pl-price b, #app .pl-h i', (n) => n.length), 0);
  assert.equal(await p.evaluate(() => window.__hit), undefined);
  assert.equal(await p.$eval('.pl-plan', (c) => c.classList.contains('on')), true);
  await snap(vx, 'plans-pro-one-plan');
  await p.click('#close');
  await waitScreen(p, 'home');

  for (const path of ['/api/plans', '/api/seller/me']) await vx.sim.admin('/admin/rule', { path, status: 500, body: {} });
  await vx.sim.admin('/admin/rule', { path: '/api/me', drop: true });
  await openPro(vx);
  assert.deepEqual(await texts(p, '.pl-h'), ['سرورهای اختصاصی،', 'فقط برای بازی.']);
  assert.deepEqual(await texts(p, '.pl-feat'), DEFAULT_FEATURES);
  assert.equal(await p.$('.pl-plan'), null);
  assert.equal(await p.$('.pl-partner'), null);
  assert.deepEqual(await texts(p, '.pl-bar .btn'), [BTN.ask]);
  await snap(vx, 'plans-pro-fallback');
  await p.click('#ask');
  await waitScreen(p, 'support');
});

test('both payment ways off: only the support button, even with plans; each way alone', async (t) => {
  const vx = await homeWith(t);
  await vx.sim.admin('/admin/switches', { pay: false, c2c: false });
  await vx.page.reload();
  await waitScreen(vx.page, 'home');
  await openPro(vx);
  assert.equal((await texts(vx.page, '.pl-plan')).length, 3);
  assert.deepEqual(await texts(vx.page, '.pl-bar .btn'), [BTN.ask]);
  assert.equal(await text(vx.page, '.pl-note'), `پرداخت آنلاین به${Z}زودی فعال می${Z}شود`);
  await snap(vx, 'plans-pro-switches-off');

  await vx.sim.admin('/admin/switches', { c2c: true });
  await vx.page.reload();
  await waitScreen(vx.page, 'home');
  await openPro(vx);
  assert.deepEqual(await texts(vx.page, '.pl-bar .btn'), [BTN.c2cBuy]);
  assert.equal(await vx.page.$eval('#c2c', (b) => b.classList.contains('ghost')), false);
  assert.equal(await text(vx.page, '.pl-note'), `پرداخت کارت${Z}به${Z}کارت؛ بعد از بررسی فیش، اشتراک فعال می${Z}شود`);
});

test('partner code: checks and refusals, then a discount struck through on its one plan', async (t) => {
  const vx = await homeWith(t);
  await vx.sim.admin('/admin/sellers', { code: 'ONE90', discount: 20, skus: ['pro_90'] });
  await openPro(vx);
  const p = vx.page;
  assert.equal(await text(p, '.pl-partner-t'), 'کد همکار');
  assert.equal(await p.$eval('#pcode', (f) => [f.maxLength, f.placeholder].join()), '20,کد همکار');
  await snap(vx, 'plans-partner-entry', '.pl-partner');

  const sent = () => requests(vx, 'POST', '/api/seller/code').map((r) => JSON.parse(r.body).code);
  await p.fill('#pcode', ' ab ');
  await p.click('#pcodeB');
  await toastSays(p, MSG.short);
  await p.fill('#pcode', 'nobody');
  await p.click('#pcodeB');
  await toastSays(p, MSG.notFound);
  await vx.sim.admin('/admin/rule', { path: '/api/seller/code', status: 400, body: { error: 'own_code' }, times: 1 });
  await p.fill('#pcode', 'mine1');
  await p.press('#pcode', 'Enter');
  await toastSays(p, MSG.own);
  assert.equal(await p.$eval('#pcodeB', (b) => b.disabled), false);

  // Typed in small letters, shown in capitals, sent as typed.
  await p.fill('#pcode', '  one90 ');
  assert.equal(await p.$eval('#pcode', (f) => getComputedStyle(f).textTransform), 'uppercase');
  await p.click('#pcodeB');
  await toastSays(p, MSG.codeOk);
  assert.deepEqual(sent(), ['nobody', 'mine1', 'one90']);
  await p.waitForSelector('.pl-partner.bound');
  assert.equal(await text(p, '.pl-partner'), `کد همکار ONE90 فعال است — ۲۰٪ تخفیف در تمامی خریدها`);
  assert.deepEqual(await texts(p, '.pl-old'), ['۳۹۹,۰۰۰']);
  assert.deepEqual(await texts(p, '.pl-price'), ['۱۴۹,۰۰۰', '۳۹۹,۰۰۰ ۳۱۹,۲۰۰', '۱,۲۹۰,۰۰۰']);
  assert.equal(await p.$eval('.pl-plan[data-i="1"] .pl-old', (s) => getComputedStyle(s).textDecorationLine), 'line-through');
  await snap(vx, 'plans-partner-bound', '.pl-partner');
});

// --- online payment --------------------------------------------------------------------------

test('online payment end to end: gateway in the default browser, the watch sees PRO, home shows the days', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await openPro(vx);
  const p = vx.page;
  await vx.sim.admin('/admin/rule', { path: '/api/pay/start', delayMs: 3000, times: 1 });
  await p.click('#buy');
  await until('the gateway label', async () => (await textNow(p, '#buy')) === MSG.toGateway);
  assert.equal(await p.$eval('#buy', (b) => b.disabled), true);
  await snap(vx, 'plans-pay-busy');
  await toastSays(p, MSG.backAfter);
  assert.equal(await text(p, '#buy'), BTN.buy);

  // The client handed the service's address, unchanged, to the default browser.
  const calls = await until('the default browser', () => vx.client.defaultBrowserCalls().length && vx.client.defaultBrowserCalls());
  const pay = vx.sim.state.payments[0];
  assert.deepEqual(calls, [[`${vx.sim.baseUrl}/gateway/${pay.id}`]]);
  assert.equal(pay.sku, 'pro_365');
  await snap(vx, 'plans-pay-started');

  // The first polls find nothing; then the user pays in the gateway page.
  const n0 = requests(vx, 'GET', '/api/me').length;
  await tickUntil(vx, 5000, 'GET', '/api/me', n0 + 1);
  await tickUntil(vx, 5000, 'GET', '/api/me', n0 + 2);
  assert.equal(await p.$('.pl-active'), null);
  const gw = await vx.context.newPage();
  await gw.goto(calls[0][0]);
  await gw.click('#pay');
  await gw.waitForSelector('text=پرداخت انجام شد');
  await gw.close();

  await tickUntil(vx, 5000, 'GET', '/api/me', n0 + 3);
  await toastSays(p, MSG.paid);
  await p.waitForSelector('.pl-active');
  assert.equal(await text(p, '.pl-active'), `اشتراک فعال — ۳۶۵ روز باقی${Z}مانده`);
  assert.deepEqual(await texts(p, '.pl-bar .btn'), [BTN.renew, BTN.c2cAlt]);
  await snap(vx, 'plans-pay-done', '.pl-active');
  // The watch has ended: no more account polls.
  const n1 = requests(vx, 'GET', '/api/me').length;
  await p.clock.runFor(20000);
  await sleep(300);
  assert.equal(requests(vx, 'GET', '/api/me').length, n1);

  await p.click('#close');
  await waitScreen(p, 'home');
  assert.match(await text(p, '#proC'), /۳۶۵ روز مانده/);
  await proServersOpen(vx);
});

test('a renewal counts only once the days grow', async (t) => {
  const vx = await homeWith(t, { vip_days: 5, clock: true });
  await openPro(vx);
  await vx.page.click('.pl-plan[data-i="0"]');
  await vx.page.click('#buy');
  await toastSays(vx.page, MSG.backAfter);
  const n0 = requests(vx, 'GET', '/api/me').length;
  await tickUntil(vx, 5000, 'GET', '/api/me', n0 + 1);
  await sleep(300);
  assert.equal(await text(vx.page, '.pl-active'), `اشتراک فعال — ۵ روز باقی${Z}مانده`);
  await fetch(vx.client.defaultBrowserCalls()[0][0] + '/pay', { method: 'POST' });
  await tickUntil(vx, 5000, 'GET', '/api/me', n0 + 2);
  await toastSays(vx.page, MSG.paid);
  await until('35 days', async () => (await textNow(vx.page, '.pl-active')).includes('۳۵'));
});

test('payment start refusals: disabled gateway, other errors, an address the client will not open', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await openPro(vx);
  const p = vx.page;
  const cases = [
    [{ status: 400, body: { error: 'pay_disabled' } }, MSG.payOff],
    [{ status: 500, body: { error: 'boom' } }, MSG.payFail],
    [{ status: 200, body: {} }, MSG.payFail],
    [{ status: 200, body: { url: 'http://10.1.2.3/gateway/1' } }, MSG.payFail],
    [{ status: 200, body: { url: 'file:///C:/Windows/System32/calc.exe' } }, MSG.payFail],
    // No answer at all (the client tries a dropped connection again, so every try is dropped).
    [{ drop: true, times: 100 }, MSG.payFail],
  ];
  for (const [rule, msg] of cases) {
    await vx.sim.admin('/admin/rule', { path: '/api/pay/start', times: 1, ...rule });
    await p.evaluate(() => (document.getElementById('toast').textContent = ''));
    await p.click('#buy');
    await toastSays(p, msg);
    assert.equal(await p.$eval('#buy', (b) => [b.disabled, b.textContent].join()), `false,${BTN.buy}`);
  }
  assert.deepEqual(vx.client.defaultBrowserCalls(), []);
  // No watch was started by any of them.
  const n = requests(vx, 'GET', '/api/me').length;
  await p.clock.runFor(15000);
  await sleep(300);
  assert.equal(requests(vx, 'GET', '/api/me').length, n);
});

test('a payment never confirmed ends the watch silently after 80 polls', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await openPro(vx);
  const p = vx.page;
  await p.click('#buy');
  await toastSays(p, MSG.backAfter);
  const n0 = requests(vx, 'GET', '/api/me').length;
  for (let i = 1; i <= 80; i++) await tickUntil(vx, 5000, 'GET', '/api/me', n0 + i);
  // Paid too late for the watch: nothing more is asked, nothing is shown.
  await fetch(vx.client.defaultBrowserCalls()[0][0] + '/pay', { method: 'POST' });
  await p.clock.runFor(30000);
  await sleep(500);
  assert.equal(requests(vx, 'GET', '/api/me').length, n0 + 80);
  assert.equal(await p.$('.pl-active'), null);
  assert.notEqual(await text(p, '#toast'), MSG.paid);
  assert.equal(await waitScreen(p), 'pro');
  // The next load of the plans screen shows it.
  await p.click('#close');
  await openPro(vx);
  assert.match(await text(p, '.pl-active'), /۳۶۵/);
});

test('leaving the plans screen stops the payment watch at its next tick', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await openPro(vx);
  await vx.page.click('#buy');
  await toastSays(vx.page, MSG.backAfter);
  const n0 = requests(vx, 'GET', '/api/me').length;
  await tickUntil(vx, 5000, 'GET', '/api/me', n0 + 1);
  await vx.page.click('#close');
  await waitScreen(vx.page, 'home');
  await vx.page.clock.runFor(30000);
  await sleep(500);
  assert.equal(requests(vx, 'GET', '/api/me').length, n0 + 1);
});

// --- card-to-card ----------------------------------------------------------------------------

test('card-to-card end to end: order, copy, a PNG through the file chooser, approved', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await vx.context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPro(vx);
  const p = vx.page;
  await orderScreen(vx);
  const order = vx.sim.state.orders[0];
  assert.equal(await text(p, '.hl'), `پرداخت کارت${Z}به${Z}کارت`);
  assert.equal(await text(p, '.sub'), 'یک ساله، ۳۶۵ روزه');
  const digits = String(order.amount_toman).replace(/\B(?=(\d{3})+$)/g, ',').replace(/\d/g, (d) => '۰۱۲۳۴۵۶۷۸۹'[d]);
  assert.equal(await text(p, '.pl-sum'), `${digits} تومان`);
  assert.equal(await text(p, '.pl-cardno'), '6037 9912 3456 7890');
  assert.equal(await text(p, '.pl-holder'), 'به نام Verdanox');
  assert.equal(await p.$eval('#rcpt', (f) => f.accept), 'image/jpeg,image/png,image/webp');
  await snap(vx, 'plans-c2c-order');

  await p.click('#copy');
  await toastSays(p, MSG.copied);
  assert.equal(await p.evaluate(() => navigator.clipboard.readText()), '6037991234567890');
  // A refused clipboard shows the number instead.
  await p.evaluate(() => (navigator.clipboard.writeText = () => Promise.reject(new Error('denied'))));
  await p.click('#copy');
  await toastSays(p, '\u20666037 9912 3456 7890\u2069');
  await snap(vx, 'plans-c2c-copy-refused');

  const image = png();
  await chooseReceipt(vx, { name: 'receipt.png', mimeType: 'image/png', buffer: image });
  await p.waitForSelector('#wh');
  assert.equal(await text(p, '#wh'), MSG.waitHead);
  assert.equal(await text(p, '.pl-emoji'), '🧾');
  const up = requests(vx, 'POST', `/api/c2c/order/${order.id}/receipt`);
  assert.equal(up.length, 1);
  assert.equal(up[0].headers['content-type'], 'image/png');
  assert.equal(up[0].body, `<${image.length} bytes>`);
  assert.equal(order.status, 'review');
  await snap(vx, 'plans-c2c-waiting');

  const path = `/api/c2c/order/${order.id}`;
  await tickUntil(vx, 10000, 'GET', path, 1);
  assert.equal(await text(p, '#wh'), MSG.waitHead);
  await vx.sim.admin(`/admin/orders/${order.id}/approve`, {});
  await tickUntil(vx, 10000, 'GET', path, 2);
  await toastSays(p, MSG.approved);
  await p.waitForSelector('.pl-active');
  assert.equal(await text(p, '.pl-active'), `اشتراک فعال — ۳۶۵ روز باقی${Z}مانده`);
  await p.click('#close');
  await waitScreen(p, 'home');
  assert.match(await text(p, '#proC'), /۳۶۵ روز مانده/);
  assert.equal(requests(vx, 'GET', path).length, 2);
  await proServersOpen(vx);
});

test('card-to-card rejected: the waiting screen says so and stops polling', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await openPro(vx);
  await orderScreen(vx);
  const order = vx.sim.state.orders[0];
  await chooseReceipt(vx, { name: 'r.jpg', mimeType: 'image/jpeg', buffer: png() });
  await vx.page.waitForSelector('#wh');
  await vx.sim.admin(`/admin/orders/${order.id}/reject`, { note: 'مبلغ نرسید' });
  const path = `/api/c2c/order/${order.id}`;
  await tickUntil(vx, 10000, 'GET', path, 1);
  await until('the rejection', async () => (await textNow(vx.page, '#wh')) === MSG.rejHead);
  assert.equal(await text(vx.page, '#wt'), MSG.rejText);
  await snap(vx, 'plans-c2c-rejected');
  await vx.page.clock.runFor(30000);
  await sleep(300);
  assert.equal(requests(vx, 'GET', path).length, 1);
  assert.equal(await waitScreen(vx.page), 'c2c');
});

test('receipts at the limits: refused in the page, relay and service refusals, exactly 6 MiB sent', async (t) => {
  const vx = await homeWith(t);
  await openPro(vx);
  await orderScreen(vx);
  const p = vx.page;
  const order = vx.sim.state.orders[0];
  const path = `/api/c2c/order/${order.id}/receipt`;
  const toastReset = () =>
    p.evaluate(() => {
      const el = document.getElementById('toast');
      el.textContent = '';
      el.classList.remove('on');
    });

  // Refused before anything is sent.
  for (const [file, msg] of [
    [{ name: 'r.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') }, MSG.badType],
    [{ name: 'big.png', mimeType: 'image/png', buffer: png(MIB6 + 1) }, MSG.tooBig],
  ]) {
    await toastReset();
    await chooseReceipt(vx, file);
    await toastSays(p, msg);
  }
  assert.equal(requests(vx, 'POST', path).length, 0);

  // The answers the relay or the service may give.
  for (const [rule, msg] of [
    [{ status: 413, body: { error: 'too_big' } }, MSG.big413],
    [{ status: 409, body: { error: 'receipt_exists' } }, MSG.dup409],
    [{ status: 400, body: { error: 'bad_image' } }, MSG.sendFail],
    [{ drop: true, times: 100 }, MSG.sendFail],
  ]) {
    await vx.sim.admin('/admin/rule', { path, times: 1, ...rule });
    await toastReset();
    await chooseReceipt(vx, { name: 'r.webp', mimeType: 'image/webp', buffer: png() });
    await toastSays(p, msg);
    assert.equal(await p.$eval('#send', (b) => [b.disabled, b.textContent].join()), 'false,ارسال فیش واریز');
  }
  assert.equal(await waitScreen(p), 'c2c');
  assert.equal(await p.$('#wh'), null);
  await vx.sim.admin('/admin/rules/clear', {});

  // Exactly 6 MiB goes through, with the button saying so while it is sent.
  await vx.sim.admin('/admin/rule', { path, delayMs: 3000, times: 1 });
  await toastReset();
  await chooseReceipt(vx, { name: 'six.png', mimeType: 'image/png', buffer: png(MIB6) });
  await until('the sending label', async () => (await textNow(p, '#send')) === 'در حال ارسال فیش…', 30000);
  assert.equal(await p.$eval('#send', (b) => b.disabled), true);
  await snap(vx, 'plans-c2c-sending');
  await p.waitForSelector('#wh', { timeout: 60000 });
  const sent = requests(vx, 'POST', path);
  assert.equal(sent.at(-1).body, `<${MIB6} bytes>`);
  assert.equal(sent.at(-1).headers['content-type'], 'image/png');
  assert.equal(order.status, 'review');
});

test('leaving the waiting screen stops polling; coming back finds the order through 409', async (t) => {
  const vx = await homeWith(t, { clock: true });
  await openPro(vx);
  await orderScreen(vx);
  const order = vx.sim.state.orders[0];
  const p = vx.page;
  // Closing the order before the receipt and ordering again gives the same order.
  await p.click('#close');
  await p.waitForSelector('.pl-pro');
  await orderScreen(vx);
  assert.equal(vx.sim.state.orders.length, 1);
  await chooseReceipt(vx, { name: 'r.png', mimeType: 'image/png', buffer: png() });
  await p.waitForSelector('#wh');
  const path = `/api/c2c/order/${order.id}`;
  await tickUntil(vx, 10000, 'GET', path, 1);

  await p.click('#close');
  await waitScreen(p, 'home');
  await p.clock.runFor(40000);
  await sleep(500);
  assert.equal(requests(vx, 'GET', path).length, 1);

  await openPro(vx);
  await p.click('#c2c');
  await p.waitForSelector('#wh');
  assert.equal(await text(p, '#wh'), MSG.waitHead);
  assert.equal(vx.sim.state.orders.length, 1);
  // One poller only, for the same order.
  await tickUntil(vx, 10000, 'GET', path, 2);
  await p.clock.runFor(10000);
  await until('third poll', () => requests(vx, 'GET', path).length >= 3);
  await sleep(300);
  assert.equal(requests(vx, 'GET', path).length, 3);
  await vx.sim.admin(`/admin/orders/${order.id}/approve`, {});
  await tickUntil(vx, 10000, 'GET', path, 4);
  await toastSays(p, MSG.approved);
});

test('order refusals return to the plans screen with their message', async (t) => {
  const vx = await homeWith(t);
  await openPro(vx);
  const p = vx.page;
  await vx.sim.admin('/admin/rule', { path: '/api/c2c/order', delayMs: 2500, status: 400, body: { error: 'c2c_disabled' }, times: 1 });
  await p.click('#c2c');
  await until('the order label', async () => (await textNow(p, '.pl-wait')) === 'در حال ساخت سفارش…');
  await snap(vx, 'plans-c2c-ordering');
  await toastSays(p, MSG.c2cOff);
  await p.waitForSelector('.pl-pro');
  for (const [body, msg] of [
    [{ error: 'c2c_disabled' }, MSG.c2cOff],
    [{ error: 'windows_only' }, MSG.winOnly],
    [{ error: 'whatever' }, MSG.orderFail],
  ]) {
    await vx.sim.admin('/admin/rule', { path: '/api/c2c/order', status: 400, body, times: 1 });
    await p.evaluate(() => (document.getElementById('toast').textContent = ''));
    await p.click('#c2c');
    await toastSays(p, msg);
    await p.waitForSelector('.pl-pro');
  }
  // A 409 without an order id is a refusal too.
  await vx.sim.admin('/admin/rule', { path: '/api/c2c/order', status: 409, body: { error: 'x' }, times: 1 });
  await p.evaluate(() => (document.getElementById('toast').textContent = ''));
  await p.click('#c2c');
  await toastSays(p, MSG.orderFail);
  await p.waitForSelector('.pl-pro');
  assert.equal(vx.sim.state.orders.length, 0);
});
