// The plans screens' rules without the page: texts, prices, buttons, error messages, the
// receipt checks and when a payment counts as done. Pure functions, tested under node.

export const T = {
  loading: 'در حال دریافت…',
  offline: 'اتصال به سرور برقرار نشد؛ اینترنت را بررسی کن و دوباره امتحان کن.',
  heroTitle: 'سرورهای اختصاصی،',
  heroSub: 'فقط برای بازی.',
  features: [
    'دسترسی به سرورهای DNS اختصاصی PRO',
    'پینگ پایین\u200cتر و پایداری بیشتر برای بازی',
    'سرورهای خلوت\u200cتر با سرعت بالاتر',
    'پشتیبانی ویژه',
  ],
  active: 'اشتراک فعال — ',
  daysLeft: 'روز باقی\u200cمانده',
  toman: 'تومان',
  partner: 'کد همکار',
  partnerOn: 'فعال است —',
  partnerPct: '٪ تخفیف در تمامی خریدها',
  partnerPh: 'کد همکار',
  partnerSend: 'ثبت',
  partnerShort: 'کد همکار را به\u200cطور کامل وارد کنید.',
  partnerOk: 'کد همکار با موفقیت ثبت شد.',
  notePay: 'پرداخت امن از طریق درگاه زرین\u200cپال',
  noteC2c: 'پرداخت کارت\u200cبه\u200cکارت؛ بعد از بررسی فیش، اشتراک فعال می\u200cشود',
  noteNone: 'پرداخت آنلاین به\u200cزودی فعال می\u200cشود',
  renew: 'تمدید اشتراک',
  buy: 'خرید اشتراک',
  c2cAlt: 'پرداخت کارت\u200cبه\u200cکارت',
  c2cRenew: 'تمدید با کارت\u200cبه\u200cکارت',
  c2cBuy: 'خرید با کارت\u200cبه\u200cکارت',
  askSupport: 'پیام به پشتیبانی برای خرید',
  toGateway: 'در حال انتقال به درگاه…',
  backAfter: 'بعد از پرداخت به برنامه برگرد',
  payOff: 'درگاه فعلاً غیرفعال است',
  payFail: 'شروع پرداخت انجام نشد',
  paid: 'پرداخت انجام شد؛ اشتراکت فعال شد 🎉',
  ordering: 'در حال ساخت سفارش…',
  c2cHead: 'پرداخت کارت\u200cبه\u200cکارت',
  dayWord: 'روزه',
  exact: 'دقیقاً این مبلغ را واریز کن',
  exactNote: 'سه رقم آخر مبلغ، شناسه\u200cی سفارش توست؛ کم یا زیادش نکن.',
  toCard: 'به کارت',
  holder: 'به نام',
  copy: 'کپی شماره کارت',
  copied: 'شماره کارت کپی شد',
  howTo:
    'عکس یا اسکرین\u200cشات فیش واریز را بفرست (حداکثر ۶ مگابایت). بعد از بررسی فیش، اشتراکت فعال ' +
    'می\u200cشود و پیامش در بخش پشتیبانی می\u200cآید. این سفارش تا ۲۴ ساعت معتبر است.',
  sendReceipt: 'ارسال فیش واریز',
  sending: 'در حال ارسال فیش…',
  tooBig: 'حجم فیش باید کمتر از ۶ مگابایت باشد',
  badType: 'فقط عکس (jpg یا png) قابل ارسال است',
  waitHead: 'فیش رسید؛ در حال بررسی',
  waitText:
    'بررسی معمولاً از چند دقیقه تا چند ساعت طول می\u200cکشد. می\u200cتوانی برنامه را ببندی؛ ' +
    'اشتراکت خودکار فعال می\u200cشود و پیامش در بخش پشتیبانی می\u200cآید.',
  approved: 'پرداخت تأیید شد؛ اشتراکت فعال شد 🎉',
  rejHead: 'پرداخت تأیید نشد',
  rejText: 'اگر مبلغ از حسابت کم شده، از بخش پشتیبانی پیام بده تا بررسی کنیم.',
};

const PARTNER_ERR = {
  not_found: 'کد همکار معتبر نیست.',
  already_other: 'برای این حساب قبلاً کد همکار دیگری ثبت شده است.',
  already_this: 'این کد قبلاً برای حساب شما ثبت شده است.',
  own_code: 'ثبت کد همکاری خودتان امکان\u200cپذیر نیست.',
  disabled: 'این امکان در حال حاضر فعال نیست.',
};
const NET = 'اتصال اینترنت را بررسی کنید.';

// The message for a service code from a table; a code that is not the table's own key (such
// as "constructor") gets the fallback.
function pick(table, j, fallback) {
  const code = j && typeof j.error === 'string' ? j.error : '';
  return Object.hasOwn(table, code) ? table[code] : fallback;
}

const ORDER_ERR = {
  windows_only: 'این روش فقط در نسخه\u200cی ویندوز است',
  c2c_disabled: 'کارت\u200cبه\u200cکارت فعلاً غیرفعال است',
};

// Receipts the page sends: these three types, up to 6 MiB.
export const RECEIPT_TYPES = ['image/jpeg', 'image/png', 'image/webp'];
export const MAX_RECEIPT = 6 * 1024 * 1024;

// The polls of the payment watch (every 5 s, 400 s in all) and of the order (every 10 s).
export const WATCH_MS = 5000;
export const WATCH_POLLS = 80;
export const ORDER_MS = 10000;

// The plans reply as the screen uses it: the service's plans when the reply came back 200
// with a list, else none; the hero with its defaults filled in.
export function plansView(st, j) {
  const ok = st === 200 && j && Array.isArray(j.plans);
  const plans = ok ? j.plans.filter((p) => p && typeof p === 'object') : [];
  const hero = (ok && j.hero && typeof j.hero === 'object' ? j.hero : null) || {};
  const feats = Array.isArray(hero.features) ? hero.features.filter((f) => f !== null && f !== undefined && f !== '') : [];
  return {
    plans,
    hero: {
      title: hero.title ? String(hero.title) : T.heroTitle,
      subtitle: hero.subtitle ? String(hero.subtitle) : T.heroSub,
      features: feats.length ? feats.map(String) : T.features,
    },
  };
}

// The partner record; a failed request counts as switched off.
export function partnerView(st, j) {
  if (st !== 200 || !j || typeof j !== 'object') return { enabled: false, bound: false };
  return {
    enabled: j.enabled === true,
    bound: j.bound === true,
    code: j.code ?? '',
    discount: Number(j.discount) || 0,
    plans: Array.isArray(j.plans) ? j.plans : [],
  };
}

// The plan selected when the screen opens: the last one.
export function defaultPick(plans) {
  return Math.max(0, plans.length - 1);
}

// A plan's price: {old, now} numbers when a bound partner discounts it, {now} when it has a
// number, else {text} (the service's price text).
export function priceOf(plan, partner) {
  const full = Number(plan.price_toman) || 0;
  if (partner && partner.bound) {
    const d = (partner.plans || []).find((p) => p && p.sku === plan.sku);
    const cut = d ? Number(d.discount_price_toman) || 0 : 0;
    if (cut) return { old: full, now: cut };
  }
  if (full) return { now: full };
  return { text: plan.price ?? '' };
}

// The note above the buttons.
export function payNote(pay, c2c) {
  return pay ? T.notePay : c2c ? T.noteC2c : T.noteNone;
}

// The bottom bar's buttons: {id, label, ghost}. Without plans, or with both ways off, the
// only way to buy is to ask support.
export function payButtons(pay, c2c, hasPlans, subscribed) {
  const out = [];
  if (pay && hasPlans) out.push({ id: 'buy', label: subscribed ? T.renew : T.buy, ghost: false });
  if (c2c && hasPlans) {
    const label = pay ? T.c2cAlt : subscribed ? T.c2cRenew : T.c2cBuy;
    out.push({ id: 'c2c', label, ghost: pay });
  }
  if (!out.length) out.push({ id: 'ask', label: T.askSupport, ghost: false });
  return out;
}

// What the partner-code button says afterwards: null before sending when the code is too
// short is handled by the caller; this maps the reply.
export function partnerMsg(st, j) {
  if (st === 200) return T.partnerOk;
  return pick(PARTNER_ERR, j, NET);
}

export function payStartMsg(j) {
  return j && j.error === 'pay_disabled' ? T.payOff : T.payFail;
}

export function orderMsg(j) {
  return pick(ORDER_ERR, j, 'ساخت سفارش انجام نشد');
}

// Why a chosen receipt may not be sent, or '' when it may.
export function receiptProblem(file) {
  if (!file) return T.badType;
  if (file.size > MAX_RECEIPT) return T.tooBig;
  if (!RECEIPT_TYPES.includes(file.type)) return T.badType;
  return '';
}

export function receiptMsg(st) {
  if (st === 413) return 'حجم فیش زیاد است';
  if (st === 409) return 'برای این سفارش قبلاً فیش فرستاده شده';
  return 'ارسال فیش انجام نشد؛ دوباره امتحان کن';
}

// The card number in groups of four, a space after every four digits followed by a digit.
export function cardFmt(card) {
  return String(card ?? '').replace(/(\d{4})(?=\d)/g, '$1 ');
}

// The card number as it goes to the clipboard: digits only.
export function cardDigits(card) {
  return String(card ?? '').replace(/\D/g, '');
}

// Whether the account reply shows the payment done, given what the account was before the
// watch began: subscribed now, and either not before or with more days left than then.
export function paidNow(st, j, wasVip, daysBefore) {
  if (st !== 200 || !j || j.vip !== true) return false;
  return !wasVip || (Number(j.days_left) || 0) > daysBefore;
}
