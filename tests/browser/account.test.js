'use strict';
// The account screens against the real client, its relay (with a real proof of work at low
// difficulty) and the service simulator: registration and verification, sign-in, reset, phone
// sign-in and linking, the referral code given at sign-up, the welcome gift, the account screen
// and sign-out.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { ORIGINAL_RESOLVERS: ORIGINAL, startVx, waitScreen, until, sleep, toastSays, dnsResponders } = require('./lib');

const Z = '\u200c';
const QUIET = { announcements: [], update: {}, phone_login: false };
const PHONE = { announcements: [], update: {}, phone_login: true };

const MSG = {
  offline: 'اتصال به سرور برقرار نشد؛ اینترنت را بررسی کن',
  badEmail: 'ایمیل معتبر وارد کن',
  short: 'رمز باید حداقل ۸ کاراکتر باشد',
  noPass: 'رمز را وارد کن',
  code6: 'کد ۶ رقمی را کامل وارد کن',
  creds: 'ایمیل یا رمز اشتباه است',
  exists: 'این ایمیل قبلاً ثبت شده؛ وارد شو',
  badCode: 'کد اشتباه یا منقضی شده',
  weak: 'رمز ضعیف است (حداقل ۸ کاراکتر)',
  locked: `به${Z}خاطر تلاش زیاد موقتاً قفل شد؛ چند دقیقه بعد امتحان کن`,
  disabled: 'این حساب غیرفعال است',
  tooMany: 'تلاش زیاد؛ چند دقیقه بعد دوباره امتحان کن',
  failed: 'انجام نشد؛ دوباره امتحان کن',
  resetDone: 'رمز عوض شد؛ وارد شو',
  badPhone: 'شماره موبایل درست نیست؛ مثل ۰۹۱۲۳۴۵۶۷۸۹ بنویس',
  shortPhone: 'شماره موبایل رو کامل بنویس',
  code5: 'کد ۵ رقمی را کامل وارد کن',
  phoneTaken: 'این شماره روی حساب دیگری ثبت شده',
  smsOff: 'ورود با شماره فعلاً فعال نیست؛ با ایمیل وارد شو',
  smsDown: 'ارسال پیامک الان ممکن نشد؛ کمی بعد امتحان کن',
  phoneOffline: 'اتصال به سرور برقرار نشد',
  linked: 'شماره به حسابت اضافه شد',
  texted: 'کد دوباره پیامک شد',
  refOk: `🎁 کد معرف ثبت شد! با اولین خریدت هر دو هدیه می${Z}گیرید.`,
  refMutual: `دو نفر نمی${Z}توانند همدیگر را معرفی کنند`,
};

const HEAD = {
  register: 'ساخت حساب جدید',
  login: 'خوش برگشتی',
  verify: 'ایمیلت رو تأیید کن',
  forgot: 'فراموشی رمز',
  reset: 'رمز جدید',
  phone: `ورود یا ثبت${Z}نام`,
  link: 'شماره موبایلت رو اضافه کن',
  code: 'کد تأیید رو وارد کن',
};

// --- page helpers ----------------------------------------------------------------------------

// Records what the page sends: every request's path and JSON body, in order.
function recordRequests(page, vx) {
  vx.sent = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    let body = null;
    try {
      body = JSON.parse(r.postData() || 'null');
    } catch {}
    vx.sent.push({ path: url.pathname, body });
  });
}

// Records in the page when each screen came up and when each toast showed, in ms.
function traceScreens(page) {
  return page.addInitScript(() => {
    window.__trace = [];
    document.addEventListener('DOMContentLoaded', () => {
      let screen = '';
      let toast = '';
      new MutationObserver(() => {
        const s = document.querySelector('#app > .scr')?.dataset.screen || '';
        if (s !== screen) window.__trace.push(['screen', (screen = s), performance.now()]);
        const el = document.getElementById('toast');
        const t = el && el.classList.contains('on') ? el.textContent : '';
        if (t !== toast && (toast = t)) window.__trace.push(['toast', t, performance.now()]);
      }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
  });
}

// Milliseconds from the first time home came up to the first toast saying msg.
async function toastAfterHome(page, msg) {
  const trace = await page.evaluate(() => window.__trace);
  const home = trace.find(([k, v]) => k === 'screen' && v === 'home');
  const toast = trace.find(([k, v]) => k === 'toast' && v === msg);
  assert.ok(home && toast, JSON.stringify(trace));
  return toast[2] - home[2];
}

async function open(t, opts = {}) {
  return startVx(t, {
    config: QUIET,
    ...opts,
    beforeOpen: async (page, vx) => {
      recordRequests(page, vx);
      await traceScreens(page);
      if (opts.beforeOpen) await opts.beforeOpen(page, vx);
    },
  });
}

const sentTo = (vx, path) => vx.sent.filter((r) => r.path === path);
const text = (page, sel) => page.$eval(sel, (el) => el.textContent.replace(/\s+/g, ' ').trim());

async function headIs(page, head) {
  await page.waitForFunction((h) => document.querySelector('#app > .scr .hl')?.textContent === h, head, {
    timeout: 20000,
  });
}

// Waits for the error line to say msg.
async function errIs(page, msg) {
  try {
    await page.waitForFunction((m) => document.querySelector('#err')?.textContent === m, msg, { timeout: 20000 });
  } catch (e) {
    const now = await page.$eval('#err', (el) => el.textContent).catch(() => '(no error line)');
    throw new Error(`error line says "${now}", not "${msg}"`, { cause: e });
  }
}

// Fills fields {selector: value} and presses the main button, waiting until it is back.
async function submit(page, fields = {}) {
  for (const [sel, v] of Object.entries(fields)) await page.fill(sel, v);
  await page.click('#go');
}

async function emailScreen(page, mode) {
  await waitScreen(page, 'auth');
  if (mode === 'register' || mode === 'login') {
    const cur = await page.$eval('.ac-tab .on', (b) => b.dataset.k);
    if (cur !== mode) await page.click(`.ac-tab [data-k="${mode}"]`);
  }
  await headIs(page, HEAD[mode]);
}

// Signs out through the account screen, from home.
async function signOutFromHome(page) {
  await page.click('#av');
  await waitScreen(page, 'account');
  await page.click('[data-m="out"]');
}

// --- e-mail screens --------------------------------------------------------------------------

test('a new user registers, verifies with the mailed code, gets the gift once, signs out and back in', async (t) => {
  const vx = await open(t, { introSeen: false });
  const { page, sim } = vx;
  // A friend whose referral code the new user brings along.
  const friend = await sim.admin('/admin/user', { email: 'friend@example.com', password: 'password123' });

  // The first start: the intro, then registration in the gate.
  await page.click('#intro:not([hidden]) #i-skip');
  await emailScreen(page, 'register');
  await until('the intro recorded as seen', async () => (await vx.client.state()).intro_seen === true);
  assert.equal(await text(page, '.gift'), `هدیه${Z}ی ثبت${Z}نام: ۱ روز اشتراک PRO رایگان`);
  await page.fill('#ref', ` ${friend.ref_code.toLowerCase()}`);
  assert.equal(await page.evaluate(() => localStorage.getItem('vx_ref')), friend.ref_code);
  await vx.shot('account-register');

  await submit(page, { '#em': '  New.Player@Example.com ', '#pw': 'password123' });
  await headIs(page, HEAD.verify);
  assert.deepEqual(sentTo(vx, '/api/auth/register')[0].body, { email: 'new.player@example.com', password: 'password123' });
  assert.match(await text(page, '.sub'), /new\.player@example\.com/);
  // The relay did the proof of work: the service saw a solved captcha.
  const reg = sim.state.requests.find((r) => r.path === '/api/auth/register');
  assert.ok(JSON.parse(reg.body).captcha.n, 'the register request carried a solved challenge');
  await vx.shot('account-verify');

  await page.click('[data-l="resend"]');
  await toastSays(page, 'کد دوباره ارسال شد');
  await submit(page, { '#code': '12345' });
  await errIs(page, MSG.code6);
  await submit(page, { '#code': '654321' });
  await errIs(page, MSG.badCode);
  await vx.shot('account-verify-bad-code');
  // Typed on a Persian keyboard.
  await submit(page, { '#code': '۱۲۳۴۵۶' });
  assert.deepEqual(sentTo(vx, '/api/auth/verify').at(-1).body, { email: 'new.player@example.com', code: '123456' });

  await waitScreen(page, 'home');
  await page.waitForSelector('.modal #wgo');
  assert.equal(await text(page, '.modal .m-h'), 'شما ۱ روز اشتراک رایگان گرفتید 🎁');
  await until('the welcome flag cleared', async () => (await vx.client.state()).welcome === false);
  await vx.shot('account-welcome');
  await toastSays(page, MSG.refOk);
  assert.ok((await toastAfterHome(page, MSG.refOk)) >= 850, 'the referral toast waits until home is up');
  assert.deepEqual(sentTo(vx, '/api/referral/apply')[0].body, { code: friend.ref_code });
  assert.equal(await page.evaluate(() => localStorage.getItem('vx_ref')), null);
  // The gift's button reloads the account; a slow answer must not pull the user back home
  // from the screen they moved on to meanwhile.
  let meDone;
  const meSeen = new Promise((r) => (meDone = r));
  await page.route('**/api/me', async (route) => {
    await sleep(600);
    await route.continue();
    meDone();
  });
  await page.click('#wgo');
  await page.waitForSelector('.modal', { state: 'detached' });

  // The account screen: e-mail, the PRO card with one day of the gift.
  await page.click('#av');
  await waitScreen(page, 'account');
  await meSeen;
  await page.unroute('**/api/me');
  await sleep(400);
  assert.equal(await page.$eval('#app > .scr', (el) => el.dataset.screen), 'account');
  assert.equal(await text(page, '.ac-mail'), 'new.player@example.com');
  assert.equal(await text(page, '.ac-avatar'), 'N');
  assert.equal(await text(page, '.ac-days'), '۱');
  assert.match(await text(page, '.ac-end'), /^پایان اشتراک: [۰-۹]+ \S+ ۱۴۰[۰-۹]/);
  const bar = await page.$eval('.ac-bar > i', (i) => i.style.width);
  assert.equal(bar, '100%');
  assert.deepEqual(
    await page.$$eval('.ac-item span', (s) => s.map((x) => x.textContent)),
    ['سرورهای PRO من', 'تمدید پکیج PRO', 'دعوت از دوستان', 'همکاری در فروش', 'تغییر رمز عبور', 'خروج از حساب'],
  );
  await vx.shot('account-screen-pro');

  await page.click('[data-m="out"]');
  await emailScreen(page, 'login');
  assert.equal((await vx.client.state()).logged_in, false);
  // In the gate the entry's back button replays the intro, never home.
  assert.equal(await page.$eval('#em', (e) => e.value), '');

  await submit(page, { '#em': 'new.player@example.com', '#pw': 'password123' });
  await waitScreen(page, 'home');
  await sleep(300);
  assert.equal(await page.$$eval('.modal', (m) => m.length), 0, 'the gift is shown once');
  assert.equal((await vx.client.state()).logged_in, true);
  assert.deepEqual(vx.errors, []);
});

test('page checks send nothing; each service refusal has its own message', async (t) => {
  const vx = await open(t);
  const { page, sim } = vx;
  await sim.admin('/admin/user', { email: 'taken@example.com', password: 'password123' });
  await sim.admin('/admin/user', { email: 'off@example.com', password: 'password123', disabled: true });
  await sim.admin('/admin/user', { email: 'stuck@example.com', password: 'password123', locked: true });
  await sim.admin('/admin/user', { email: 'late@example.com', password: 'password123', verified: false });

  // Checks made in the page: nothing reaches the relay.
  await emailScreen(page, 'register');
  const local = [
    ['register', { '#em': 'a@b.co', '#pw': '1234567' }, MSG.short],
    ['register', { '#em': 'not-an-email', '#pw': 'password123' }, MSG.badEmail],
    ['login', { '#em': 'a@b.co', '#pw': '' }, MSG.noPass],
    ['login', { '#em': 'a@b', '#pw': '' }, MSG.badEmail],
  ];
  for (const [mode, fields, msg] of local) {
    await emailScreen(page, mode);
    await submit(page, fields);
    await errIs(page, msg);
    if (mode === 'register' && fields['#pw'] === '1234567') await vx.shot('account-register-short-password');
  }
  await sleep(300);
  assert.deepEqual(vx.sent.filter((r) => r.path.startsWith('/api/auth/')), []);

  // Refusals by the service, each mapped to its own message.
  const refused = [
    ['register', { '#em': 'taken@example.com', '#pw': 'password123' }, MSG.exists],
    ['login', { '#em': 'taken@example.com', '#pw': 'wrong-password' }, MSG.creds],
    ['login', { '#em': 'off@example.com', '#pw': 'password123' }, MSG.disabled],
    ['login', { '#em': 'stuck@example.com', '#pw': 'password123' }, MSG.locked],
  ];
  for (const [mode, fields, msg] of refused) {
    await emailScreen(page, mode);
    await submit(page, fields);
    await errIs(page, msg);
    // The typed values stay.
    assert.equal(await page.$eval('#em', (e) => e.value), fields['#em']);
  }
  await vx.shot('account-login-locked');

  // Codes the simulator does not produce by itself, and statuses without a known code.
  const forced = [
    [{ status: 400, body: { error: 'invalid_email' } }, MSG.badEmail],
    [{ status: 400, body: { error: 'weak_password' } }, MSG.weak],
    [{ status: 429, body: { error: 'too_many' } }, MSG.tooMany],
    [{ status: 429, body: { error: 'locked' } }, MSG.locked],
    [{ status: 500, body: {} }, MSG.failed],
    [{ status: 200, body: { ok: true } }, MSG.failed], // a success that opened no session
  ];
  await emailScreen(page, 'login');
  for (const [rule, msg] of forced) {
    await sim.admin('/admin/rule', { path: '/api/auth/login', times: 1, ...rule });
    await page.fill('#em', 'taken@example.com');
    await page.fill('#pw', 'password123');
    await page.click('#go');
    await errIs(page, msg);
    await page.evaluate(() => (document.querySelector('#err').textContent = ''));
  }
  await vx.shot('account-login-too-many');
  assert.equal((await vx.client.state()).logged_in, false);

  // An account whose e-mail was never confirmed goes to verify, not to an error.
  await submit(page, { '#em': 'late@example.com', '#pw': 'password123' });
  await headIs(page, HEAD.verify);
  assert.match(await text(page, '.sub'), /late@example\.com/);
  await page.click('#back');
  await emailScreen(page, 'login');

  // No answer at all: the service is gone.
  await sim.close();
  await submit(page, { '#em': 'taken@example.com', '#pw': 'password123' });
  await errIs(page, MSG.offline);
  await vx.shot('account-login-offline');
  assert.deepEqual(vx.errors, []);
});

test('forgot and reset a password, then sign in with the new one', async (t) => {
  const vx = await open(t);
  const { page, sim } = vx;
  await sim.admin('/admin/user', { email: 'forget@example.com', password: 'old-password' });
  await emailScreen(page, 'login');
  await page.fill('#em', 'Forget@Example.com');
  await page.click('[data-l="forgot"]');
  await headIs(page, HEAD.forgot);
  assert.equal(await page.$eval('#em', (e) => e.value), 'forget@example.com');
  await vx.shot('account-forgot');
  await submit(page);
  await headIs(page, HEAD.reset);
  await vx.shot('account-reset');

  const reset = [
    [{ '#code': '123456', '#pw': 'short' }, MSG.short],
    [{ '#code': '12', '#pw': 'new-password' }, MSG.code6],
    [{ '#code': '000000', '#pw': 'new-password' }, MSG.badCode],
  ];
  for (const [fields, msg] of reset) {
    await submit(page, fields);
    await errIs(page, msg);
  }
  assert.equal(sentTo(vx, '/api/auth/reset').length, 1, 'only the well-formed attempt was sent');
  await submit(page, { '#code': '123456', '#pw': 'new-password' });
  await toastSays(page, MSG.resetDone);
  await headIs(page, HEAD.login);
  assert.equal(await page.$eval('#em', (e) => e.value), 'forget@example.com');
  await submit(page, { '#pw': 'new-password' });
  await waitScreen(page, 'home');
  assert.deepEqual(vx.errors, []);
});

// --- phone screens ---------------------------------------------------------------------------

test('phone sign-in: Persian digits, the resend cool-down, the code step and a new account', async (t) => {
  const vx = await open(t, { config: PHONE });
  const { page, sim } = vx;
  await sim.admin('/admin/sms', { retry_after: false });
  await waitScreen(page, 'auth');
  await headIs(page, HEAD.phone);
  assert.equal(await page.$eval('.ac-way .on', (b) => b.textContent), 'شماره موبایل');
  await vx.shot('account-phone');

  await submit(page, { '#ph': '۰۹۱۲' });
  await errIs(page, MSG.shortPhone);
  await page.fill('#ref', 'ab1');
  const t0 = Date.now();
  await page.clock.setFixedTime(t0);
  await submit(page, { '#ph': '۰۹۱۲ ۳۴۵ ٦٧٨٩' });
  await headIs(page, HEAD.code);
  assert.deepEqual(
    sentTo(vx, '/api/auth/phone/send').map((r) => r.body),
    [{ phone: '09123456789' }],
    'sent once, in ASCII digits without the spaces',
  );
  assert.match(await text(page, '.sub'), /۰۹۱۲۳۴۵۶۷۸۹/);
  await vx.shot('account-phone-code');

  // 30 s later, with no retry_after from the service: 90 s are left.
  await page.clock.setFixedTime(t0 + 30_000);
  await page.click('[data-l="resend"]');
  await toastSays(page, `ارسال دوباره تا ۹۰ ثانیه${Z}ی دیگر`);
  await vx.shot('account-phone-cooldown');
  await page.clock.setFixedTime(t0 + 120_500);
  await sim.admin('/admin/sms', { retry: 0 });
  await page.click('[data-l="resend"]');
  await toastSays(page, MSG.texted);
  assert.equal(sentTo(vx, '/api/auth/phone/send').length, 2);

  await submit(page, { '#code': '۱۲۳' });
  await errIs(page, MSG.code5);
  await submit(page, { '#code': '54321' });
  await errIs(page, MSG.badCode);
  await vx.shot('account-phone-code-bad');
  await submit(page, { '#code': '۱۲۳۴۵' });
  await waitScreen(page, 'home');
  assert.deepEqual(sentTo(vx, '/api/auth/phone/verify').at(-1).body, { phone: '09123456789', code: '12345' });
  // A new account by phone brings the gift.
  await page.waitForSelector('.modal #wgo');
  await until('the welcome flag cleared', async () => (await vx.client.state()).welcome === false);
  // The 3-character referral code was dropped without a request.
  await sleep(1200);
  assert.deepEqual(sentTo(vx, '/api/referral/apply'), []);
  assert.equal(await page.evaluate(() => localStorage.getItem('vx_ref')), null);
  await page.click('#wgo');

  await page.click('#av');
  await waitScreen(page, 'account');
  assert.equal(await text(page, '.ac-mail'), '۰۹۱۲۳۴۵۶۷۸۹');
  assert.equal(await page.$$eval('.ac-avatar svg', (s) => s.length), 1, 'a phone account shows the phone icon');
  assert.equal(await page.$$eval('[data-m="pass"], [data-m="phone"]', (s) => s.length), 0);
  await vx.shot('account-screen-phone');
  assert.deepEqual(vx.errors, []);
});

test('phone errors: service codes, too many attempts and no answer, each with its message', async (t) => {
  const vx = await open(t, { config: PHONE });
  const { page, sim } = vx;
  await waitScreen(page, 'auth');
  await headIs(page, HEAD.phone);
  const send = async (phone, msg) => {
    await submit(page, { '#ph': phone });
    await errIs(page, msg);
    assert.equal(await page.$eval('#ph', (e) => e.value), phone, 'the number stays');
  };
  await send('1234567890', MSG.badPhone);
  await sim.admin('/admin/sms', { quota: 0 });
  await send('09120000001', MSG.smsDown);
  await vx.shot('account-phone-sms-quota');
  await sim.admin('/admin/sms', { quota: 10, gateway: false });
  await send('09120000002', MSG.smsDown);
  await sim.admin('/admin/sms', { gateway: true });
  await sim.admin('/admin/switches', { sms: false });
  await send('09120000003', MSG.smsOff);
  await sim.admin('/admin/switches', { sms: true });
  await sim.admin('/admin/rule', { path: '/api/auth/phone/send', times: 1, status: 429, body: {} });
  await send('09120000004', MSG.tooMany);
  await sim.admin('/admin/rule', { path: '/api/auth/phone/send', times: 1, status: 418, body: { error: 'teapot' } });
  await send('09120000004', MSG.failed);
  // Every attempt dropped: the client may try a dropped request again.
  await sim.admin('/admin/rule', { path: '/api/auth/phone/send', drop: true });
  await send('09120000004', MSG.phoneOffline);
  await sim.admin('/admin/rules/clear', {});

  // The code step refuses a disabled account.
  await sim.admin('/admin/user', { phone: '09120000005', disabled: true });
  await submit(page, { '#ph': '09120000005' });
  await headIs(page, HEAD.code);
  await submit(page, { '#code': '12345' });
  await errIs(page, MSG.disabled);
  // Back to the number it was sent for, and from there to e-mail registration in the gate.
  await page.click('#back');
  await headIs(page, HEAD.phone);
  assert.equal(await page.$eval('#ph', (e) => e.value), '09120000005');
  await page.click('#back');
  await emailScreen(page, 'register');
  assert.deepEqual(await page.$$eval('.seg .on', (b) => b.map((x) => x.textContent)), ['ایمیل', `ثبت${Z}نام`]);
  await vx.shot('account-register-with-phone-switch');
  assert.deepEqual(vx.errors, []);
});

test('adding a phone from the account screen links it to the signed-in account', async (t) => {
  const vx = await open(t, { config: PHONE, user: { email: 'linker@example.com', password: 'password123' } });
  const { page, sim } = vx;
  await sim.admin('/admin/user', { phone: '09127777777' });
  await waitScreen(page, 'home');
  await page.click('#av');
  await waitScreen(page, 'account');
  assert.equal(await text(page, '.ac-avatar'), 'L');
  assert.equal(await text(page, '.ac-row .pill'), 'بدون اشتراک');
  assert.equal(await page.$$eval('.ac-pro', (s) => s.length), 0);
  assert.equal(await text(page, '[data-m="pro"]'), 'خرید پکیج PRO');
  await vx.shot('account-screen-free');
  await page.click('[data-m="phone"]');
  await headIs(page, HEAD.link);
  assert.equal(await page.$$eval('.gift, #ref, .ac-way', (s) => s.length), 0, 'no gift, referral or e-mail switch');
  await vx.shot('account-phone-link');

  await submit(page, { '#ph': '09127777777' });
  await errIs(page, MSG.phoneTaken);
  await submit(page, { '#ph': '0912 888 8888' });
  await headIs(page, HEAD.code);
  assert.equal(await text(page, '#go'), 'تأیید');
  assert.deepEqual(sentTo(vx, '/api/me/phone/send').at(-1).body, { phone: '09128888888' });
  await submit(page, { '#code': '12345' });
  await toastSays(page, MSG.linked);
  await waitScreen(page, 'account');
  assert.equal(await text(page, '.ac-row .ac-v bdi'), '۰۹۱۲۸۸۸۸۸۸۸');
  assert.equal(await page.$$eval('[data-m="phone"]', (s) => s.length), 0);
  assert.equal((await vx.client.state()).logged_in, true);
  await vx.shot('account-screen-linked');

  // Changing the password from inside the app: a reset outside the gate, whose way back
  // leads home.
  await page.click('[data-m="pass"]');
  await headIs(page, HEAD.reset);
  assert.deepEqual(sentTo(vx, '/api/auth/forgot').at(-1).body, { email: 'linker@example.com' });
  assert.equal(await page.$eval('#em', (e) => e.value), 'linker@example.com');
  await page.click('#back');
  await emailScreen(page, 'login');
  await page.click('#back');
  await waitScreen(page, 'home');
  await page.click('#av');
  await waitScreen(page, 'account');
  await sim.admin('/admin/rule', { path: '/api/auth/forgot', times: 1, status: 429, body: {} });
  await page.click('[data-m="pass"]');
  await toastSays(page, 'کمی بعد دوباره امتحان کن');
  assert.equal(await page.$eval('#app > .scr', (s) => s.dataset.screen), 'account');

  // The other entries open their screens.
  for (const [entry, screen] of [
    ['servers', 'servers'],
    ['pro', 'pro'],
    ['invite', 'referral'],
    ['seller', 'seller'],
  ]) {
    await page.reload();
    await waitScreen(page, 'home');
    await page.click('#av');
    await waitScreen(page, 'account');
    await page.click(`[data-m="${entry}"]`);
    await waitScreen(page, screen);
  }
  assert.deepEqual(vx.errors, []);
});

// --- account record, referral, sign-out ------------------------------------------------------

test('an /api/me refusal at boot returns to the gate; the back button there replays the intro', async (t) => {
  for (const status of [401, 403]) {
    const vx = await open(t, {
      user: { email: `gone${status}@example.com`, password: 'password123' },
      beforeOpen: async (page, vx) => vx.sim.admin('/admin/rule', { path: '/api/me', status, body: { error: 'x' } }),
    });
    const { page } = vx;
    await emailScreen(page, 'login');
    assert.notEqual(await page.$eval('#app > .scr', (s) => s.dataset.screen), 'home');
    if (status === 401) {
      // The relay dropped the rejected session.
      await until('the session dropped', async () => (await vx.client.state()).logged_in === false);
      await page.fill('#em', 'typed@example.com');
      await page.click('#back');
      await page.click('#intro:not([hidden]) #i-skip');
      await until('the intro marked unseen and seen again', () =>
        vx.sent.filter((r) => r.path === '/local/set' && r.body && 'intro_seen' in r.body).length >= 2,
      );
      const sets = vx.sent.filter((r) => r.path === '/local/set' && r.body && 'intro_seen' in r.body);
      assert.deepEqual(sets.slice(-2).map((r) => r.body), [{ intro_seen: false }, { intro_seen: true }]);
      await emailScreen(page, 'login');
      assert.equal((await vx.client.state()).intro_seen, true);
    }
    assert.deepEqual(vx.errors, []);
    await vx.close();
  }
});

test('a referral code refused as mutual is dropped, with the toast after home', async (t) => {
  const vx = await open(t);
  const { page, sim } = vx;
  const friend = await sim.admin('/admin/user', { email: 'mutual-friend@example.com', password: 'password123' });
  await emailScreen(page, 'register');
  await submit(page, { '#em': 'mutual@example.com', '#pw': 'password123', '#ref': friend.ref_code });
  await headIs(page, HEAD.verify);
  // The friend was referred by the new account already.
  const me = await sim.admin('/admin/user', { email: 'mutual@example.com' });
  await sim.admin('/admin/user', { email: 'mutual-friend@example.com', referred_by: me.ref_code });
  await submit(page, { '#code': '123456' });
  await waitScreen(page, 'home');
  await toastSays(page, MSG.refMutual);
  assert.ok((await toastAfterHome(page, MSG.refMutual)) >= 850);
  await vx.shot('account-referral-mutual');
  assert.equal(await page.evaluate(() => localStorage.getItem('vx_ref')), null);
  assert.deepEqual(vx.errors, []);
});

test('a referral code that met a server fault waits for the next sign-in', async (t) => {
  const vx = await open(t);
  const { page, sim } = vx;
  const friend = await sim.admin('/admin/user', { email: 'keeper@example.com', password: 'password123' });
  await sim.admin('/admin/user', { email: 'buddy@example.com', password: 'password123' });
  await emailScreen(page, 'login');
  await page.evaluate((c) => localStorage.setItem('vx_ref', c), friend.ref_code);
  await sim.admin('/admin/rule', { path: '/api/referral/apply', times: 1, status: 503, body: {} });
  await submit(page, { '#em': 'buddy@example.com', '#pw': 'password123' });
  await waitScreen(page, 'home');
  await until('the referral request', () => sentTo(vx, '/api/referral/apply').length === 1);
  await sleep(1200);
  assert.equal(await page.evaluate(() => localStorage.getItem('vx_ref')), friend.ref_code, 'kept after a 503');
  assert.equal(await page.$eval('#toast', (e) => e.classList.contains('on')), false, 'nothing to say yet');

  await signOutFromHome(page);
  await emailScreen(page, 'login');
  await submit(page, { '#em': 'buddy@example.com', '#pw': 'password123' });
  await toastSays(page, MSG.refOk);
  assert.equal(await page.evaluate(() => localStorage.getItem('vx_ref')), null);
  assert.deepEqual(vx.errors, []);
});

test('signing out while connected puts the resolvers back before the session goes', async (t) => {
  const stop = await dnsResponders([{ ip: '127.77.30.1' }]);
  t.after(stop);
  const vx = await open(t, {
    config: PHONE,
    user: { email: 'online@example.com', password: 'password123' },
    beforeOpen: async (page, vx) => {
      const r = await vx.client.local('connect', { servers: ['127.77.30.1'] });
      assert.equal(r.ok, true, JSON.stringify(r));
    },
  });
  const { page } = vx;
  assert.notDeepEqual(vx.client.resolvers(), ORIGINAL);
  await waitScreen(page, 'home');
  await signOutFromHome(page);
  // Phone sign-in is on, so the gate opens on the phone screen.
  await headIs(page, HEAD.phone);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
  const order = vx.sent.map((r) => r.path).filter((p) => p === '/local/disconnect' || p === '/local/logout');
  assert.deepEqual(order, ['/local/disconnect', '/local/logout']);
  const st = await vx.client.state();
  assert.deepEqual([st.logged_in, st.connected, st.email], [false, false, '']);
  // No way home from the gate: back goes to e-mail registration, whose back replays the intro.
  await page.click('#back');
  await emailScreen(page, 'register');
  assert.deepEqual(vx.errors, []);
});

test('Enter submits a sign-in screen wherever the focus is, but not from its buttons', async (t) => {
  const vx = await open(t);
  const { page } = vx;
  await emailScreen(page, 'login');
  await page.fill('#em', 'a@b.co');
  // Focus on nothing in the screen: the document's body.
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Enter');
  await errIs(page, MSG.noPass);
  // Enter on a link of the screen is that link's own press.
  await page.evaluate(() => (document.querySelector('#err').textContent = ''));
  await page.focus('[data-l="forgot"]');
  await page.keyboard.press('Enter');
  await headIs(page, HEAD.forgot);
  assert.equal(await page.textContent('#err'), '');
});
