'use strict';
// Support, referral and the seller programme against the real client, its relay and the service
// simulator: the support thread with its poller, a friend's referral code and its refusals, and
// a seller application from the form through every state the service reports.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startVx, waitScreen, until, sleep, toastSays } = require('./lib');

const Z = '\u200c';
const USER = { email: 'player@example.com', password: 'password123' };
const QUIET = { announcements: [], update: {}, phone_login: false, support_phone: '02191001234' };
const FA_TIME = /^[۰-۹]{2}:[۰-۹]{2}$/;

const text = (page, sel) => page.$eval(sel, (el) => el.textContent.trim());
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((el) => el.textContent.trim()));
const count = (page, sel) => page.$$eval(sel, (els) => els.length);

async function requests(vx, method, path) {
  const all = (await vx.sim.admin('/admin/requests')).requests;
  return all.filter((r) => r.method === method && r.path === path);
}

async function withClipboard(vx) {
  await vx.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: vx.client.origin });
}

const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

// Lets the page's timers run `ms` ahead and the requests they started come back.
async function tick(page, ms) {
  await page.clock.runFor(ms);
  await sleep(400);
}

// --- support ----------------------------------------------------------------------------------

test('support: a staff reply shows as the dot on home, then arrives by polling exactly once', async (t) => {
  const vx = await startVx(t, {
    user: USER,
    config: QUIET,
    clock: true,
    async beforeOpen(page, world) {
      await world.sim.admin('/admin/support/reply', { email: USER.email, body: 'سلام! چطور کمک کنیم؟' });
    },
  });
  const { page } = vx;
  await withClipboard(vx);
  await waitScreen(page, 'home');
  await page.waitForSelector('#supT .cn-red');
  await vx.shot('support-home-unread');

  await page.click('#supT');
  await waitScreen(page, 'support');
  await page.waitForSelector('.sp-b.staff');
  assert.equal(await text(page, '.sp-b.staff .sp-body'), 'سلام! چطور کمک کنیم؟');
  assert.match(await text(page, '.sp-b.staff .sp-time'), FA_TIME);
  assert.equal(await count(page, '#hello'), 0, 'the greeting goes once there are messages');

  // The support number, in Persian digits, copies unchanged.
  assert.match(await text(page, '#phone'), /تماس با پشتیبانی۰۲۱۹۱۰۰۱۲۳۴ · برای کپی بزن/);
  await page.click('#phone');
  await toastSays(page, 'شماره کپی شد');
  assert.equal(await clipboard(page), '02191001234');

  // A blank message sends nothing, by Enter or by the button.
  await page.fill('#msg', '   \t ');
  await page.press('#msg', 'Enter');
  await page.click('#send');
  await sleep(500);
  assert.equal((await requests(vx, 'POST', '/api/support')).length, 0);

  // A message goes out trimmed, shows as the user's bubble as text, and the field empties.
  await page.fill('#msg', '  سلام، <b>پینگ</b> بالاست  ');
  await page.press('#msg', 'Enter');
  await page.waitForSelector('.sp-b.me');
  const sent = await requests(vx, 'POST', '/api/support');
  assert.deepEqual(sent.map((r) => JSON.parse(r.body)), [{ body: 'سلام، <b>پینگ</b> بالاست' }]);
  assert.equal(await text(page, '.sp-b.me .sp-body'), 'سلام، <b>پینگ</b> بالاست');
  assert.equal(await count(page, '.sp-b b'), 0);
  assert.equal(await page.inputValue('#msg'), '');

  // A reply added by the staff arrives at the next poll, and later polls do not repeat it.
  await vx.sim.admin('/admin/support/reply', { email: USER.email, body: 'الان بررسی می‌کنیم' });
  await tick(page, 6000);
  await page.waitForSelector('.sp-b.staff:nth-of-type(3)');
  await tick(page, 6000);
  await tick(page, 6000);
  assert.deepEqual(await texts(page, '.sp-b .sp-body'), [
    'سلام! چطور کمک کنیم؟',
    'سلام، <b>پینگ</b> بالاست',
    'الان بررسی می‌کنیم',
  ]);
  // Each poll asks only for what came after the last message shown.
  const polls = await requests(vx, 'GET', '/api/support');
  const afters = polls.map((r) => Number(new URLSearchParams(r.query).get('after')));
  assert.equal(afters[0], 0);
  assert.ok(afters.at(-1) > afters[1], JSON.stringify(afters));
  await vx.shot('support-thread');

  // Back clears the mark and goes home; the poller stops at its next tick.
  await page.click('#back');
  await waitScreen(page, 'home');
  assert.equal(await count(page, '#supT .cn-red'), 0);
  const before = (await requests(vx, 'GET', '/api/support')).length;
  await tick(page, 6000);
  await tick(page, 6000);
  assert.equal((await requests(vx, 'GET', '/api/support')).length, before);
  assert.deepEqual(vx.errors, []);
});

test('support: repeated answers, a malformed date, markup in a body, refused sends', async (t) => {
  const vx = await startVx(t, {
    user: USER,
    config: { ...QUIET, support_phone: '' },
    clock: true,
  });
  const { page } = vx;
  await waitScreen(page, 'home');
  const at = new Date().toISOString();
  const msgs = [
    { id: 11, from_admin: true, body: '<img src=x onerror="document.title=1">خط اول\nخط دوم', created_at: 'دیروز' },
    { id: 12, from_admin: false, body: 'باشه', created_at: at },
  ];
  // The service answers every poll with the whole thread, whatever the page asks for.
  await vx.sim.admin('/admin/rule', { method: 'GET', path: '/api/support', status: 200, body: { messages: msgs } });
  await page.click('#supT');
  await waitScreen(page, 'support');
  assert.equal(await count(page, '#phone'), 0, 'no support number configured, no card');
  await page.waitForSelector('.sp-b.me');
  await tick(page, 6000);
  await tick(page, 6000);
  assert.equal(await count(page, '.sp-b'), 2);
  assert.equal(await count(page, '.sp-b img'), 0);
  assert.equal(await page.$eval('.sp-b.staff .sp-body', (el) => el.innerText), '<img src=x onerror="document.title=1">خط اول\nخط دوم');
  assert.equal(await text(page, '.sp-b.staff .sp-time'), '', 'no time for a malformed date');
  assert.match(await text(page, '.sp-b.me .sp-time'), FA_TIME);
  // An overlapping answer adds only the message above the last id.
  await vx.sim.admin('/admin/rules/clear');
  await vx.sim.admin('/admin/rule', {
    method: 'GET',
    path: '/api/support',
    status: 200,
    body: { messages: [...msgs, { id: 13, from_admin: true, body: 'سوم', created_at: at }] },
  });
  await tick(page, 6000);
  assert.deepEqual(await texts(page, '.sp-b .sp-body'), [msgs[0].body, 'باشه', 'سوم']);
  await vx.shot('support-malformed');

  // Refused sends keep the typed text and say why.
  await page.fill('#msg', 'دوباره');
  for (const [status, msg] of [
    [429, `کمی آهسته${Z}تر؛ چند ثانیه صبر کن`],
    [500, 'ارسال نشد؛ اینترنت را بررسی کن'],
  ]) {
    await vx.sim.admin('/admin/rule', { method: 'POST', path: '/api/support', status, body: { error: 'x' }, times: 1 });
    await page.click('#send');
    await toastSays(page, msg);
    assert.equal(await page.inputValue('#msg'), 'دوباره');
  }
  assert.equal(await page.evaluate(() => document.title), 'verdanox');
  assert.deepEqual(vx.errors, []);
});

// --- referral ---------------------------------------------------------------------------------

test('referral: the own code and its copies, a friend code with each refusal, then applied', async (t) => {
  const vx = await startVx(t, { user: USER, config: QUIET });
  const { page } = vx;
  await withClipboard(vx);
  const friend = await vx.sim.admin('/admin/user', { email: 'friend@example.com', password: 'password123' });
  const me = await vx.sim.admin('/admin/user', { email: USER.email });
  await waitScreen(page, 'home');
  await page.click('#refC');
  await waitScreen(page, 'referral');
  await page.waitForSelector('#friend');
  assert.equal(await text(page, '.sp-code'), me.ref_code);
  assert.match(await text(page, '.sp-p'), /۲۴ ساعت PRO/);
  assert.deepEqual(await texts(page, '.sp-row b'), ['۰', '۰', '۰ ساعت PRO']);

  await page.click('#copy');
  await toastSays(page, 'کد کپی شد');
  assert.equal(await clipboard(page), me.ref_code);
  await page.click('#share');
  await toastSays(page, 'متن دعوت کپی شد؛ برای دوستانت بفرست');
  assert.match(await clipboard(page), new RegExp(`^با کد ${me.ref_code} در Verdanox`));
  await vx.shot('support-referral');

  const forced = (error, status = 409) => vx.sim.admin('/admin/rule', {
    method: 'POST', path: '/api/referral/apply', status, body: { error }, times: 1,
  });
  const cases = [
    // [typed, forced refusal or null, toast]
    ['ab1', null, 'کد را کامل وارد کن'],
    [me.ref_code.toLowerCase(), null, 'این کد خودت است!'],
    ['ZZZZ99', null, 'این کد پیدا نشد'],
    ['ABCD12', 'already_bought', `کد معرف فقط قبل از اولین خرید ثبت می${Z}شود`],
    ['ABCD12', 'already_referred', `قبلاً یک کد معرف ثبت کرده${Z}ای`],
    ['ABCD12', 'mutual', `نمی${Z}شود دو نفر همدیگر را معرفی کنند`],
    ['ABCD12', 'bad_code', 'ثبت نشد؛ دوباره امتحان کن'],
  ];
  for (const [typed, refusal, msg] of cases) {
    if (refusal) await forced(refusal);
    await page.fill('#friend', typed);
    await page.click('#apply');
    await toastSays(page, msg);
    await page.evaluate(() => document.getElementById('toast').classList.remove('on'));
  }
  const sent = (await requests(vx, 'POST', '/api/referral/apply')).map((r) => JSON.parse(r.body).code);
  assert.deepEqual(sent, cases.slice(1).map(([typed]) => typed), 'a short code is not sent');

  // The friend's code, as typed with spaces around: the screen comes again with the green card.
  await page.fill('#friend', `  ${friend.ref_code} `);
  await page.press('#friend', 'Enter');
  await toastSays(page, `ثبت شد! با اولین خریدت هدیه${Z}ی هر دو اضافه می${Z}شود.`);
  await page.waitForSelector('.sp-ok');
  assert.equal(await count(page, '#friend'), 0);
  assert.equal(await text(page, '.sp-okline'), '✔ کد معرف دوستت ثبت شده است.');
  assert.equal(vx.sim.state.users.find((u) => u.email === 'friend@example.com').invited, 1);
  await vx.shot('support-referral-applied');

  // Switched off, signed out and unreachable each say so.
  for (const [setup, msg] of [
    [() => vx.sim.admin('/admin/switches', { referral: false }), 'دعوت از دوستان فعلاً غیرفعال است.'],
    [() => vx.sim.admin('/admin/rule', { path: '/api/referral', status: 401, body: {} }), 'برای دعوت از دوستان اول وارد حسابت شو.'],
    [() => vx.sim.admin('/admin/rule', { path: '/api/referral', drop: true }), 'الان در دسترس نیست؛ اینترنت را بررسی کن و دوباره امتحان کن.'],
  ]) {
    await setup();
    await page.click('#back');
    await waitScreen(page, 'home');
    await page.click('#refC');
    await page.waitForSelector('.sp-note');
    assert.equal(await text(page, '.sp-note'), msg);
  }
  await vx.shot('support-referral-offline');
  assert.deepEqual(vx.errors, []);
});

// --- seller programme -------------------------------------------------------------------------

async function openSeller(page) {
  if ((await waitScreen(page)) === 'seller') await page.click('#back');
  if ((await waitScreen(page)) !== 'account') {
    await waitScreen(page, 'home');
    await page.click('#av');
  }
  await waitScreen(page, 'account');
  await page.click('[data-m="seller"]');
  await waitScreen(page, 'seller');
  await page.waitForSelector('.sp-card');
}

test('seller: no phone, the form with its checks, then pending, rejected, suspended and active', async (t) => {
  const vx = await startVx(t, { user: USER, config: QUIET });
  const { page } = vx;
  await withClipboard(vx);
  await openSeller(page);
  // Without a phone the applicant never sees the form.
  assert.equal(await text(page, '.sp-nophone .sp-h'), `ثبت شماره${Z}ی همراه`);
  assert.equal(await count(page, '#sl-go, #sl-name'), 0);
  assert.match(await text(page, '.sp-card .sp-p'), /۱۰٪ تخفیف.*۲۰٪ از همه/);
  await vx.shot('support-seller-nophone');

  await vx.sim.admin('/admin/user', { email: USER.email, set_phone: '09121234567' });
  await openSeller(page);
  assert.match(await text(page, '.sp-form .sp-p'), /۰۹۱۲۱۲۳۴۵۶۷/);
  assert.deepEqual(await page.$$eval('#plat .btn', (b) => b.map((x) => x.classList.contains('ghost'))), [false, true, true]);
  await vx.shot('support-seller-form');

  // Terms not accepted: said at once, nothing sent.
  await page.click('#sl-go');
  assert.equal(await text(page, '#sl-err'), 'پذیرش قوانین همکاری الزامی است.');
  assert.equal((await requests(vx, 'POST', '/api/seller/app/apply')).length, 0);

  await page.check('#sl-agree');
  await page.click('#plat [data-k="telegram"]');
  assert.deepEqual(await page.$$eval('#plat .btn', (b) => b.map((x) => x.classList.contains('ghost'))), [true, true, false]);
  const steps = [
    // [field, value, error shown]
    ['#sl-name', 'Ali', `نام و نام خانوادگی را به${Z}طور کامل وارد کنید.`],
    ['#sl-name', ' Ali Gamer ', 'لینک کانال یا صفحه معتبر نیست. لینک کامل کانال یوتیوب، پیج اینستاگرام یا کانال تلگرام (t.me) را وارد کنید.'],
    ['#sl-channel', 'https://t.me/aligamer', `شماره${Z}ی شبا معتبر نیست.`],
    ['#sl-sheba', 'IR123456789012345678901234', 'نام صاحب حساب شبا را وارد کنید.'],
  ];
  for (const [field, value, msg] of steps) {
    await page.fill(field, value);
    await page.click('#sl-go');
    await page.waitForFunction((m) => document.getElementById('sl-err').textContent === m, msg);
  }
  await vx.shot('support-seller-form-error', (p) => p.$eval('#sl-err', (e) => e.scrollIntoView({ block: 'center' })));
  await page.fill('#sl-followers', '12000');
  await page.fill('#sl-sheba-name', 'Ali Gamer');
  await page.click('#sl-go');
  await toastSays(page, 'درخواست همکاری با موفقیت ثبت شد.');
  await page.waitForSelector('.sp-token');
  const last = (await requests(vx, 'POST', '/api/seller/app/apply')).at(-1);
  assert.deepEqual(JSON.parse(last.body), {
    name: ' Ali Gamer ', platform: 'telegram', channel: 'https://t.me/aligamer', followers: '12000',
    sheba: 'IR123456789012345678901234', sheba_name: 'Ali Gamer', wish: '', agree: true,
  });
  const app = vx.sim.state.users.find((u) => u.email === USER.email).sellerApp;
  assert.equal(await text(page, '.sp-token'), app.verifyToken);
  assert.match(await text(page, '.sp-top'), /بیو telegram خود/);
  assert.deepEqual(await texts(page, '.sp-empty'), ['هنوز فروشی ثبت نشده است.', 'هنوز واریزی انجام نشده است.']);
  await vx.shot('support-seller-pending');

  await vx.sim.admin('/admin/seller', { email: USER.email, status: 'rejected', note: '<b>کانال</b> کوچک است' });
  await openSeller(page);
  assert.equal(await text(page, '.sp-bad .sp-h'), 'درخواست همکاری تأیید نشد');
  assert.equal(await page.$eval('.sp-bad .sp-p', (e) => e.innerText), 'دلیل: \n<b>کانال</b> کوچک است');
  await vx.shot('support-seller-rejected');

  await vx.sim.admin('/admin/seller', { email: USER.email, status: 'suspended' });
  await openSeller(page);
  assert.equal(await text(page, '.sp-warn .sp-h'), 'همکاری موقتاً متوقف شده است');
  await vx.shot('support-seller-suspended');

  await vx.sim.admin('/admin/seller', { email: USER.email, status: 'active' });
  await openSeller(page);
  await page.waitForSelector('#promo');
  const code = vx.sim.state.users.find((u) => u.email === USER.email).sellerApp.code;
  assert.equal(await text(page, '.sp-top .sp-code'), code);
  assert.match(await text(page, '.sp-top .sp-p'), /\(پس از ۵۰ فروش، پورسانت شما ۲۵٪ /);
  assert.deepEqual(await texts(page, '.sp-rows b'), ['۱۲', '۱۵', '۴۲۰,۰۰۰ تومان', '۳۱۰,۰۰۰ تومان', '۱,۲۵۰,۰۰۰ تومان']);
  assert.deepEqual(await texts(page, '#sales .sp-li > span:last-child'), [
    '۷۱,۸۲۰ تومان · در انتظار', '۲۶,۸۲۰ تومان · قابل برداشت', `۲۳۲,۲۰۰ تومان · پرداخت${Z}شده`,
  ]);
  assert.match(await text(page, '#sales .sp-li > span'), /^[۰-۹]{1,2} [آ-ی]+ · pro_90$/);
  assert.deepEqual(await texts(page, '#payouts .sp-li > span:last-child'), ['۱,۲۵۰,۰۰۰ تومان · واریز شد (۴۰۵۱۲)']);
  await page.click('#promo');
  await toastSays(page, 'کپی شد.');
  assert.equal(await clipboard(page), `با ثبت کد ${code} در برنامه${Z}ی Verdanox، از ۱۰٪ تخفیف بهره${Z}مند شوید.`);
  await page.click('#pcode');
  await until('code copied', async () => (await clipboard(page)) === code);
  await vx.shot('support-seller-active', (p) => p.$eval('.scr', (e) => { e.scrollTop = 0; }));
  assert.deepEqual(vx.errors, []);
});

test('seller dashboard: no tier clause at tier 0, the first 50 of 60 sales, every payout, a bad date', async (t) => {
  const vx = await startVx(t, { user: USER, config: QUIET });
  const { page } = vx;
  await vx.sim.admin('/admin/user', { email: USER.email, set_phone: '09121234567' });
  await vx.client.request('POST', '/api/seller/app/apply', {
    name: 'Ali Gamer', platform: 'youtube', channel: 'https://youtube.com/@ali', followers: '1',
    sheba: 'IR123456789012345678901234', sheba_name: 'Ali Gamer', wish: '', agree: true,
  });
  const statuses = ['pending', 'available', 'paid', 'void', 'held'];
  const sales = Array.from({ length: 60 }, (_, i) => ({
    created_at: i === 1 ? '2026-02-31 nonsense' : new Date(Date.UTC(2026, 2, 21 + i, 12)).toISOString(),
    sku: i === 2 ? '<i>pro</i>' : `pro_${i}`,
    commission: i === 3 ? undefined : 1000 * (i + 1),
    status: statuses[i % statuses.length],
  }));
  const payouts = [
    { created_at: '2026-03-21T12:00:00Z', amount: 500000, status: 'paid', ref: 'TR-77' },
    { created_at: '2026-04-21T12:00:00Z', amount: 650000, status: 'paid' },
    { created_at: 'bad', amount: null, status: 'queued', ref: 'x' },
  ];
  await vx.sim.admin('/admin/seller', {
    email: USER.email, status: 'active', settings: { tier_n: 0, tier_rate: 30 },
    stats: { buyers: 3, sales: 60, pending: 1000, available: 2000, in_payout: 500 }, sales, payouts,
  });
  await waitScreen(page, 'home');
  await openSeller(page);
  await page.waitForSelector('#sales');
  const sentence = await text(page, '.sp-top .sp-p');
  assert.doesNotMatch(sentence, /[()]|۳۰٪/);
  assert.match(sentence, /پورسانت شماست\.$/);
  // Missing amounts count as nothing; available includes what is already on its way.
  assert.deepEqual((await texts(page, '.sp-rows b')).slice(3), ['۲,۵۰۰ تومان', '۰ تومان']);
  const rows = await page.$$eval('#sales .sp-li', (r) => r.map((x) => [...x.children].map((c) => c.textContent)));
  assert.equal(rows.length, 50);
  assert.deepEqual(rows[0], ['۱ فروردین · pro_0', '۱,۰۰۰ تومان · در انتظار']);
  assert.deepEqual(rows[1], [' · pro_1', '۲,۰۰۰ تومان · قابل برداشت'], 'a bad date shows empty');
  assert.deepEqual(rows[2][0], '۳ فروردین · <i>pro</i>');
  assert.deepEqual(rows[3][1], `۰ تومان · لغو${Z}شده`);
  assert.deepEqual(rows[4][1], '۵,۰۰۰ تومان', 'an unknown status has no label');
  assert.equal(rows[49][0], '۱۹ اردیبهشت · pro_49');
  assert.deepEqual(await page.$$eval('#payouts .sp-li', (r) => r.map((x) => [...x.children].map((c) => c.textContent))), [
    ['۱ فروردین', '۵۰۰,۰۰۰ تومان · واریز شد (TR-۷۷)'],
    ['۱ اردیبهشت', '۶۵۰,۰۰۰ تومان · واریز شد'],
    ['', '۰ تومان · در صف واریز'],
  ]);
  await vx.shot('support-seller-sales', (p) => p.$eval('#sales', (e) => e.scrollIntoView()));
  assert.deepEqual(vx.errors, []);
});

test('seller: switched off, signed out and unreachable each say so', async (t) => {
  const vx = await startVx(t, { user: USER, config: QUIET });
  const { page } = vx;
  await waitScreen(page, 'home');
  for (const [setup, sel, msg] of [
    [() => vx.sim.admin('/admin/switches', { seller_app: false }), '.sp-card:last-child .sp-note',
      `ثبت درخواست همکاری در حال حاضر امکان${Z}پذیر نیست.`],
    [() => vx.sim.admin('/admin/rule', { path: '/api/seller/app', status: 401, body: {} }), '.sp-note',
      'برای ثبت درخواست همکاری، ابتدا وارد حساب کاربری خود شوید.'],
    [() => vx.sim.admin('/admin/rule', { path: '/api/seller/app', drop: true }), '.sp-note',
      'اطلاعات دریافت نشد. اتصال اینترنت را بررسی و دوباره تلاش کنید.'],
  ]) {
    await setup();
    await openSeller(page);
    assert.equal(await text(page, sel), msg);
    assert.equal(await count(page, '#sl-go'), 0);
  }
  await vx.shot('support-seller-offline');
  // The way back still works.
  await page.click('#back');
  await waitScreen(page, 'account');
});
