// Number and digit formatting of what the page shows. These work on text and numbers only:
// the templates escape what they interpolate afterwards, so digits are never converted inside
// markup (where "&#39;" would turn into "&#۳۹;").

const DIGITS = '۰۱۲۳۴۵۶۷۸۹';

// The text of v with every ASCII digit written as a Persian digit.
export function fa(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[0-9]/g, (d) => DIGITS[d]);
}

// A number grouped by thousands with commas, in Persian digits: 150000 -> ۱۵۰,۰۰۰.
export function faN(n) {
  const x = Number(n);
  if (n === null || n === undefined || n === '' || !Number.isFinite(x)) return '';
  return fa(x.toLocaleString('en-US', { maximumFractionDigits: 20 }));
}

// An amount of money: whole toman, rounded, grouped and in Persian digits. A missing or
// unreadable amount is 0, so that a price never shows as floating-point noise or nothing.
export function toman(n) {
  const x = Math.round(Number(n));
  return faN(Number.isFinite(x) ? x || 0 : 0);
}
