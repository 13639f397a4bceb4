// node --test: the account screens' pure rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  authCheck,
  authErr,
  phoneErr,
  enNum,
  coolLeft,
  coolUntil,
  refNorm,
  refOutcome,
  endDate,
  acctView,
} from '../src/screens/account_rules.js';

const ZWNJ = '\u200c';

test('authCheck: checks per mode, first failure wins', () => {
  const ok = { email: 'a@b.co', password: '12345678', code: '123456' };
  const cases = [
    // mode, fields, message
    ['register', ok, ''],
    ['register', { ...ok, password: '1234567' }, 'رمز باید حداقل ۸ کاراکتر باشد'],
    ['register', { ...ok, email: 'a@b', password: '' }, 'ایمیل معتبر وارد کن'],
    ['register', { ...ok, email: 'a b@c.d' }, 'ایمیل معتبر وارد کن'],
    ['login', { ...ok, password: '1' }, ''],
    ['login', { ...ok, password: '' }, 'رمز را وارد کن'],
    ['forgot', { email: 'x@y.z', password: '', code: '' }, ''],
    ['forgot', { email: '', password: '', code: '' }, 'ایمیل معتبر وارد کن'],
    // verify has no e-mail field; the e-mail it was opened with is not checked
    ['verify', { email: '', password: '', code: '123456' }, ''],
    ['verify', { ...ok, code: '12345' }, 'کد ۶ رقمی را کامل وارد کن'],
    ['verify', { ...ok, code: '12345a' }, 'کد ۶ رقمی را کامل وارد کن'],
    ['reset', { ...ok, password: 'short', code: '1' }, 'رمز باید حداقل ۸ کاراکتر باشد'],
    ['reset', { ...ok, code: '1234567' }, 'کد ۶ رقمی را کامل وارد کن'],
    ['reset', ok, ''],
  ];
  for (const [mode, fields, want] of cases) assert.equal(authCheck(mode, fields), want, `${mode} ${JSON.stringify(fields)}`);
});

test('authErr and phoneErr: codes before statuses, 429 and -1 each their own', () => {
  const auth = [
    [-1, undefined, 'اتصال به سرور برقرار نشد؛ اینترنت را بررسی کن'],
    [400, 'bad_credentials', 'ایمیل یا رمز اشتباه است'],
    [409, 'email_exists', 'این ایمیل قبلاً ثبت شده؛ وارد شو'],
    [400, 'invalid_email', 'ایمیل معتبر وارد کن'],
    [400, 'invalid_code', 'کد اشتباه یا منقضی شده'],
    [400, 'weak_password', 'رمز ضعیف است (حداقل ۸ کاراکتر)'],
    [429, 'locked', `به${ZWNJ}خاطر تلاش زیاد موقتاً قفل شد؛ چند دقیقه بعد امتحان کن`],
    [403, 'disabled', 'این حساب غیرفعال است'],
    [429, 'too_many', 'تلاش زیاد؛ چند دقیقه بعد دوباره امتحان کن'],
    [500, 'internal', 'انجام نشد؛ دوباره امتحان کن'],
    [200, undefined, 'انجام نشد؛ دوباره امتحان کن'],
    [400, 'constructor', 'انجام نشد؛ دوباره امتحان کن'],
  ];
  for (const [st, err, want] of auth) assert.equal(authErr(st, err), want, `${st} ${err}`);

  const phone = [
    [400, 'invalid_phone', 'شماره موبایل درست نیست؛ مثل ۰۹۱۲۳۴۵۶۷۸۹ بنویس'],
    [400, 'invalid_code', 'کد اشتباه یا منقضی شده'],
    [409, 'phone_exists', 'این شماره روی حساب دیگری ثبت شده'],
    [403, 'disabled', 'این حساب غیرفعال است'],
    [400, 'sms_disabled', 'ورود با شماره فعلاً فعال نیست؛ با ایمیل وارد شو'],
    [429, 'sms_quota', 'ارسال پیامک الان ممکن نشد؛ کمی بعد امتحان کن'],
    [502, 'sms_failed', 'ارسال پیامک الان ممکن نشد؛ کمی بعد امتحان کن'],
    [429, 'too_many', 'تلاش زیاد؛ چند دقیقه بعد دوباره امتحان کن'],
    [-1, undefined, 'اتصال به سرور برقرار نشد'],
    [404, 'not_found', 'انجام نشد؛ دوباره امتحان کن'],
  ];
  for (const [st, err, want] of phone) assert.equal(phoneErr(st, err), want, `${st} ${err}`);
});

test('enNum: Persian and Arabic-Indic digits to ASCII, everything but digits and + dropped', () => {
  const cases = [
    ['۰۹۱۲ ۳۴۵ ۶۷۸۹', '09123456789'],
    ['٠٩١٢-٣٤٥-٦٧٨٩', '09123456789'],
    ['+98 (912) 345 6789', '+989123456789'],
    ['۰9١2abc', '0912'],
    ['', ''],
    [null, ''],
  ];
  for (const [inp, want] of cases) assert.equal(enNum(inp), want, String(inp));
});

test('resend cool-down: retry_after governs it, 120 s without one, seconds rounded up', () => {
  const sent = 1_000_000;
  assert.equal(coolLeft(coolUntil(undefined, sent), sent + 30_000), 90);
  assert.equal(coolLeft(coolUntil(45, sent), sent + 30_000), 15);
  assert.equal(coolLeft(coolUntil(45, sent), sent + 44_001), 1);
  assert.equal(coolLeft(coolUntil(45, sent), sent + 45_000), 0);
  assert.equal(coolLeft(coolUntil(0, sent), sent), 0);
  assert.equal(coolLeft(undefined, sent), 0);
});

test('referral outcome: kept only without an answer or on a server fault', () => {
  assert.equal(refNorm('  ab12 '), 'AB12');
  const cases = [
    [-1, {}, true, ''],
    [500, { error: 'internal' }, true, ''],
    [503, {}, true, ''],
    [200, { ok: true }, false, `🎁 کد معرف ثبت شد! با اولین خریدت هر دو هدیه می${ZWNJ}گیرید.`],
    [400, { error: 'own_code' }, false, 'کد معرف: این کد خودت است'],
    [404, { error: 'not_found' }, false, `کد معرف پیدا نشد (از صفحه${ZWNJ}ی «دعوت» دوباره بزن)`],
    [400, { error: 'bad_code' }, false, `کد معرف پیدا نشد (از صفحه${ZWNJ}ی «دعوت» دوباره بزن)`],
    [409, { error: 'already_bought' }, false, `کد معرف فقط برای حساب${ZWNJ}هایی است که هنوز خرید نکرده${ZWNJ}اند`],
    [409, { error: 'already_referred' }, false, `قبلاً یک کد معرف ثبت کرده${ZWNJ}ای`],
    [409, { error: 'mutual' }, false, `دو نفر نمی${ZWNJ}توانند همدیگر را معرفی کنند`],
    [429, { error: 'too_many' }, false, ''],
    [401, {}, false, ''],
  ];
  for (const [st, j, keep, msg] of cases) assert.deepEqual(refOutcome(st, j), { keep, msg }, `${st} ${j.error}`);
});

test('account figures: e-mail or phone, share clamped to 3..100, end date in the Persian calendar', () => {
  const email = acctView({ email: 'zed@x.io', phone: '09120000000', vip: true, days_left: 20, total_days: 30 }, {});
  assert.deepEqual([email.hasEmail, email.letter, email.phone], [true, 'Z', '09120000000']);
  assert.ok(Math.abs(email.share - 66.67) < 0.01);

  const share = (days_left, total_days, vip = true) => acctView({ email: 'a@b.c', vip, days_left, total_days }, {}).share;
  assert.equal(share(0, 30), 3);
  assert.equal(share(45, 30), 100);
  assert.equal(share(5, 0), null);
  assert.equal(share(5, 30, false), null);

  // A phone account: the local state's e-mail field holds the number, and has_email decides.
  const phone = acctView({ email: '', has_email: false, phone: '09121112233' }, { email: '09121112233' });
  assert.deepEqual([phone.email, phone.hasEmail, phone.letter], ['09121112233', false, '']);
  // Without has_email, an "@" decides.
  assert.equal(acctView({}, { email: '09121112233' }).hasEmail, false);
  assert.equal(acctView({}, { email: 'q@w.e' }).hasEmail, true);
  // has_email set with no address at all shows the product's initial.
  assert.equal(acctView({ has_email: true }, {}).letter, 'V');

  assert.match(endDate('2026-12-15T10:00:00Z'), /^۲۴ آذر ۱۴۰۵/);
  assert.equal(endDate(null), '');
  assert.equal(endDate('not a date'), '');
});
