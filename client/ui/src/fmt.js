// Formatting of everything the page writes into markup or shows as a number.

const DIGITS = '۰۱۲۳۴۵۶۷۸۹';
const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Text made safe for markup and attribute values. Every text from the service or the user
// goes through here: the page holds the secret that commands the elevated client.
export function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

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
