// The support, referral and seller screens' rules, kept free of the page so that node can test
// them directly: message times and sale dates, the thread's id rule, money, labels and the
// error tables.
import { fa, faN, toman } from '../fmt.js';

const Z = '\u200c';

// Referral: what each refusal of a friend's code says.
export const REF_ERR = {
  own_code: 'این کد خودت است!',
  not_found: 'این کد پیدا نشد',
  already_bought: `کد معرف فقط قبل از اولین خرید ثبت می${Z}شود`,
  already_referred: `قبلاً یک کد معرف ثبت کرده${Z}ای`,
  mutual: `نمی${Z}شود دو نفر همدیگر را معرفی کنند`,
};
export const REF_FAIL = 'ثبت نشد؛ دوباره امتحان کن';

export function refErr(code) {
  return Object.hasOwn(REF_ERR, code) ? REF_ERR[code] : REF_FAIL;
}

// Seller programme: what each refusal of an application says.
export const SL_ERR = {
  bad_name: `نام و نام خانوادگی را به${Z}طور کامل وارد کنید.`,
  bad_platform: 'نوع کانال را انتخاب کنید.',
  bad_channel:
    'لینک کانال یا صفحه معتبر نیست. لینک کامل کانال یوتیوب، پیج اینستاگرام یا کانال تلگرام (t.me) را وارد کنید.',
  bad_sheba: `شماره${Z}ی شبا معتبر نیست.`,
  bad_sheba_name: 'نام صاحب حساب شبا را وارد کنید.',
  agree: 'پذیرش قوانین همکاری الزامی است.',
  no_phone: `ابتدا شماره${Z}ی همراه خود را در حساب کاربری ثبت کنید.`,
  already_applied: `برای این حساب قبلاً درخواست همکاری ثبت شده است.`,
  disabled: `ثبت درخواست همکاری در حال حاضر امکان${Z}پذیر نیست.`,
};
export const SL_FAIL = 'ثبت درخواست انجام نشد. اتصال اینترنت را بررسی و دوباره تلاش کنید.';

export function slErr(code) {
  return Object.hasOwn(SL_ERR, code) ? SL_ERR[code] : SL_FAIL;
}

// Sale status labels; any other status has none.
const SALE_LABEL = {
  pending: 'در انتظار',
  available: 'قابل برداشت',
  paid: `پرداخت${Z}شده`,
  void: `لغو${Z}شده`,
};

export function saleLabel(status) {
  return Object.hasOwn(SALE_LABEL, status) ? SALE_LABEL[status] : '';
}

// Only this many sales are listed; payouts are listed in full.
export const MAX_SALES = 50;

// An amount in whole toman; a missing or unreadable amount counts as 0.
export function money(n) {
  return `${toman(n)} تومان`;
}

// A count in Persian digits; missing counts as 0.
export function count(n) {
  const x = Number(n);
  return faN(Number.isFinite(x) ? x : 0);
}

function when(text) {
  if (typeof text !== 'string' || !text.trim()) return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

// A message's local time as two-digit hour and minute in Persian digits; empty when the date
// does not parse.
export function msgTime(text) {
  const d = when(text);
  if (!d) return '';
  const two = (n) => String(n).padStart(2, '0');
  return fa(`${two(d.getHours())}:${two(d.getMinutes())}`);
}

// Day and month name in the Persian calendar; empty when the date cannot be formatted.
export function dayMonth(text) {
  try {
    const d = when(text);
    if (!d) return '';
    return new Intl.DateTimeFormat('fa-IR-u-ca-persian', { day: 'numeric', month: 'long' }).format(d);
  } catch {
    return '';
  }
}

// The messages of one load that are new to a thread whose last shown id is `last`, in order,
// with the id to remember. A message is new only when its id is above the last one taken, so
// repeated or overlapping answers add nothing twice.
export function newMessages(list, last) {
  const out = [];
  let top = Number(last) || 0;
  for (const m of Array.isArray(list) ? list : []) {
    const id = Number(m?.id);
    if (!Number.isFinite(id) || id <= top) continue;
    top = id;
    out.push(m);
  }
  return { out, last: top };
}

// The text a support message is sent as, or '' when there is nothing to send.
export function outgoing(text) {
  return String(text ?? '').trim();
}

// The partner's commission sentence; the tier clause only when tier_n is above zero.
export function commissionText(discount, rate, tierN, tierRate) {
  const n = Number(tierN) || 0;
  const tier = n > 0 ? ` (پس از ${fa(n)} فروش، پورسانت شما ${fa(tierRate ?? 0)}٪ می${Z}شود)` : '';
  return (
    `خریدارانی که این کد را وارد کنند ${fa(discount ?? 0)}٪ تخفیف می${Z}گیرند و ` +
    `${fa(rate ?? 0)}٪ از مبلغ خالص همه${Z}ی خریدهایشان پورسانت شماست${tier}.`
  );
}

// The one-line promotion a partner copies.
export function promoText(code, discount) {
  return `با ثبت کد ${code} در برنامه${Z}ی Verdanox، از ${fa(discount ?? 0)}٪ تخفیف بهره${Z}مند شوید.`;
}
