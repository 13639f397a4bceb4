// Texts and pure rules of the account screens: what the page checks before it sends anything,
// how service answers map to messages, digit normalisation, the referral outcome and the
// figures of the account card. Nothing here touches the document, so node can test it.

// E-mail screens by mode: headline, subtitle (verify builds its own) and button.
export const MODES = {
  register: {
    head: 'ساخت حساب جدید',
    sub: 'ثبت‌نام کن و همین حالا ۱ روز اشتراک PRO رایگان هدیه بگیر.',
    btn: 'ساخت حساب',
  },
  login: { head: 'خوش برگشتی', sub: 'برای استفاده از verdanox وارد حسابت شو.', btn: 'ورود' },
  verify: { head: 'ایمیلت رو تأیید کن', sub: '', btn: 'تأیید' },
  forgot: { head: 'فراموشی رمز', sub: 'ایمیلت رو بنویس تا کد بازیابی برات ارسال بشه.', btn: 'ارسال کد' },
  reset: { head: 'رمز جدید', sub: 'کد ۶ رقمی ایمیل و رمز جدید رو وارد کن.', btn: 'تغییر رمز' },
};

export const T = {
  acctTitle: 'حساب کاربری',
  gift: 'هدیه‌ی ثبت‌نام: ۱ روز اشتراک PRO رایگان',
  way: 'روش ورود',
  tabPhone: 'شماره موبایل',
  tabEmail: 'ایمیل',
  tabLogin: 'ورود',
  tabRegister: 'ثبت‌نام',
  phEmail: 'ایمیل',
  phCode6: 'کد ۶ رقمی',
  phPassNew: 'رمز جدید',
  phPassReg: 'رمز عبور (حداقل ۸ کاراکتر)',
  phPass: 'رمز عبور',
  forgotLink: 'رمزت رو فراموش کردی؟',
  resendLink: 'ارسال دوباره‌ی کد',
  backLogin: 'برگشت به ورود',
  wait: 'کمی صبر کن…',
  offline: 'اتصال به سرور برقرار نشد؛ اینترنت را بررسی کن',
  resetDone: 'رمز عوض شد؛ وارد شو',
  resent: 'کد دوباره ارسال شد',
  later: 'کمی بعد دوباره امتحان کن',
  // Phone screens.
  phoneTitleLink: 'افزودن شماره موبایل',
  phoneTitle: 'ورود با شماره موبایل',
  codeHead: 'کد تأیید رو وارد کن',
  phoneHeadLink: 'شماره موبایلت رو اضافه کن',
  phoneHead: 'ورود یا ثبت‌نام',
  phoneSubLink: 'بعد از این می‌تونی با همین شماره و کد پیامکی وارد حسابت بشی.',
  phoneSub: 'شماره موبایلت رو بنویس تا کد تأیید برات پیامک بشه. اگه حساب نداری، خودکار ساخته می‌شه.',
  phCode5: 'کد ۵ رقمی',
  phPhone: '۰۹۱۲۳۴۵۶۷۸۹',
  sendCode: 'ارسال کد تأیید',
  confirm: 'تأیید',
  confirmIn: 'تأیید و ورود',
  changeNum: 'تغییر شماره',
  shortPhone: 'شماره موبایل رو کامل بنویس',
  shortCode5: 'کد ۵ رقمی را کامل وارد کن',
  linked: 'شماره به حسابت اضافه شد',
  coolA: 'ارسال دوباره تا ',
  coolB: ' ثانیه‌ی دیگر',
  texted: 'کد دوباره پیامک شد',
  // Referral field.
  phRef: 'کد معرف (اختیاری)',
  refHint: 'اگه دوستی دعوتت کرده، کدش رو بزن تا با اولین خریدت هر دو PRO هدیه بگیرید.',
  // Welcome gift.
  welHead: 'شما ۱ روز اشتراک رایگان گرفتید 🎁',
  welText: 'تمام سرورهای PRO تا ۲۴ ساعت آینده در دسترس شماست. موفق باشی گیمر!',
  welBtn: 'بزن بریم',
  // Account screen.
  mobile: 'موبایل',
  status: 'وضعیت',
  noSub: 'بدون اشتراک',
  left: 'باقی‌مانده',
  day: 'روز',
  proActive: 'اشتراک PRO فعال',
  daysLeft: 'روز باقی‌مانده',
  ends: 'پایان اشتراک: ',
  mServers: 'سرورهای PRO من',
  mRenew: 'تمدید پکیج PRO',
  mBuy: 'خرید پکیج PRO',
  mInvite: 'دعوت از دوستان',
  mSeller: 'همکاری در فروش',
  mPhone: 'افزودن شماره موبایل',
  mPass: 'تغییر رمز عبور',
  mOut: 'خروج از حساب',
};

const TOO_MANY = 'تلاش زیاد؛ چند دقیقه بعد دوباره امتحان کن';
const FAILED = 'انجام نشد؛ دوباره امتحان کن';
const BAD_CODE = 'کد اشتباه یا منقضی شده';
const DISABLED = 'این حساب غیرفعال است';
const BAD_EMAIL = 'ایمیل معتبر وارد کن';

const AUTH_ERR = {
  bad_credentials: 'ایمیل یا رمز اشتباه است',
  email_exists: 'این ایمیل قبلاً ثبت شده؛ وارد شو',
  invalid_email: BAD_EMAIL,
  invalid_code: BAD_CODE,
  weak_password: 'رمز ضعیف است (حداقل ۸ کاراکتر)',
  locked: 'به‌خاطر تلاش زیاد موقتاً قفل شد؛ چند دقیقه بعد امتحان کن',
  disabled: DISABLED,
};

const SMS_DOWN = 'ارسال پیامک الان ممکن نشد؛ کمی بعد امتحان کن';
const PHONE_ERR = {
  invalid_phone: 'شماره موبایل درست نیست؛ مثل ۰۹۱۲۳۴۵۶۷۸۹ بنویس',
  invalid_code: BAD_CODE,
  phone_exists: 'این شماره روی حساب دیگری ثبت شده',
  disabled: DISABLED,
  sms_disabled: 'ورود با شماره فعلاً فعال نیست؛ با ایمیل وارد شو',
  sms_quota: SMS_DOWN,
  sms_failed: SMS_DOWN,
};

const REF_OK = '🎁 کد معرف ثبت شد! با اولین خریدت هر دو هدیه می‌گیرید.';
const REF_NOT_FOUND = 'کد معرف پیدا نشد (از صفحه‌ی «دعوت» دوباره بزن)';
const REF_ERR = {
  own_code: 'کد معرف: این کد خودت است',
  not_found: REF_NOT_FOUND,
  bad_code: REF_NOT_FOUND,
  already_bought: 'کد معرف فقط برای حساب‌هایی است که هنوز خرید نکرده‌اند',
  already_referred: 'قبلاً یک کد معرف ثبت کرده‌ای',
  mutual: 'دو نفر نمی‌توانند همدیگر را معرفی کنند',
};

// Own properties only, so that an error code such as "constructor" maps to nothing.
function lookup(table, key) {
  return typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : '';
}

const EMAIL_RE = /^\S+@\S+\.\S+$/;

// The page-side checks of an e-mail screen, in order; the first failure's message, or ''.
export function authCheck(mode, { email, password, code }) {
  if (mode !== 'verify' && !EMAIL_RE.test(email)) return BAD_EMAIL;
  if ((mode === 'register' || mode === 'reset') && password.length < 8) return 'رمز باید حداقل ۸ کاراکتر باشد';
  if (mode === 'login' && password === '') return 'رمز را وارد کن';
  if ((mode === 'verify' || mode === 'reset') && !/^[0-9]{6}$/.test(code)) return 'کد ۶ رقمی را کامل وارد کن';
  return '';
}

// The message for a failed e-mail request (st -1, or an answer that was not a success).
export function authErr(st, error) {
  if (st === -1) return T.offline;
  return lookup(AUTH_ERR, error) || (st === 429 ? TOO_MANY : FAILED);
}

export function phoneErr(st, error) {
  return lookup(PHONE_ERR, error) || (st === 429 ? TOO_MANY : st === -1 ? 'اتصال به سرور برقرار نشد' : FAILED);
}

// Persian (U+06F0..) and Arabic-Indic (U+0660..) digits become ASCII; everything but digits
// and "+" goes.
export function enNum(s) {
  return String(s ?? '')
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06f0))
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[^0-9+]/g, '');
}

// Whole seconds until the resend cool-down ends, rounded up; 0 when it is over.
export function coolLeft(cool, now) {
  return Math.max(0, Math.ceil(((cool || 0) - now) / 1000));
}

// The cool-down end after a code was sent: retry_after seconds, 120 when the service gave none.
export function coolUntil(retryAfter, now) {
  const s = typeof retryAfter === 'number' && retryAfter >= 0 ? retryAfter : 120;
  return now + s * 1000;
}

export function refNorm(v) {
  return String(v ?? '')
    .trim()
    .toUpperCase();
}

// What a referral submission leads to: keep the code for the next sign-in (no answer, or a
// server fault), or drop it and show msg ('' shows nothing).
export function refOutcome(st, j) {
  if (st === -1 || st >= 500) return { keep: true, msg: '' };
  if (st === 200) return { keep: false, msg: REF_OK };
  return { keep: false, msg: lookup(REF_ERR, j && j.error) };
}

// Persian calendar date with the month's name, or '' when there is none or it cannot be shown.
export function endDate(iso) {
  if (!iso) return '';
  try {
    return new Intl.DateTimeFormat('fa-IR-u-ca-persian', { day: 'numeric', month: 'long', year: 'numeric' }).format(
      new Date(iso),
    );
  } catch {
    return '';
  }
}

// The figures the account screen draws, from the account record and the local state.
export function acctView(me, st) {
  me = me || {};
  const email = me.email || (st && st.email) || '';
  const hasEmail = typeof me.has_email === 'boolean' ? me.has_email : email.includes('@');
  const days = Number(me.days_left) || 0;
  const total = Number(me.total_days) || 0;
  let share = null;
  if (me.vip && total) share = Math.min(100, Math.max(3, (100 * days) / total));
  return {
    email,
    hasEmail,
    phone: me.phone || '',
    vip: !!me.vip,
    days,
    share,
    end: endDate(me.expires_at),
    letter: hasEmail ? (email.charAt(0) || 'v').toUpperCase() : '',
  };
}
