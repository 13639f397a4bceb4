// The connect screens' rules, kept free of the page so that node can test them directly: the
// built-in resolvers, the server list, the selection, address checks and latency classes.

// Ready-made public resolvers, in the order the list shows them.
export const READY = [
  { id: 'radar', name: 'رادار گیم', ips: ['10.202.10.10', '10.202.10.11'] },
  { id: 'electro', name: 'الکترو', ips: ['78.157.42.100', '78.157.42.101'] },
  { id: 'shecan', name: 'شکن', ips: ['178.22.122.100', '185.51.200.2'] },
  { id: '403', name: '۴۰۳ آنلاین', ips: ['10.202.10.102', '10.202.10.202'] },
  { id: 'begzar', name: 'بگذر', ips: ['185.55.225.25', '185.55.226.26'] },
  { id: 'cf', name: 'کلادفلر', ips: ['1.1.1.1', '1.0.0.1'] },
  { id: 'google', name: 'گوگل', ips: ['8.8.8.8', '8.8.4.4'] },
  { id: 'quad9', name: 'کواد۹', ips: ['9.9.9.9', '149.112.112.112'] },
];

// The client keeps only this many custom entries; the dialog refuses more.
export const MAX_CUSTOM = 30;

// Latency tests measure only this many addresses.
export const MAX_PING = 40;

const OCTET = '(?:25[0-5]|2[0-4]\\d|1\\d\\d|\\d\\d?)';
const IPV4 = new RegExp(`^${OCTET}(?:\\.${OCTET}){3}$`);

// True for a dotted-quad IPv4 address. Each octet is 250-255, 200-249, a three-digit number
// starting with 1, or one or two digits (so "01" passes and "001" does not).
export function ipOK(text) {
  return IPV4.test(String(text ?? '').trim());
}

// The colour class of a latency badge: no answer and slow answers are bad.
export function msCls(ms) {
  if (ms < 0) return 'bad';
  if (ms <= 60) return 'ok';
  if (ms <= 130) return 'warn';
  return 'bad';
}

const nonEmpty = (list) => list.filter((x) => typeof x === 'string' && x !== '');

// Every listed server: the ready-made ones, the service's PRO resolvers and the user's own,
// each as {id, name, ips, pro?, idx?}.
export function allServers(pro, custom) {
  const out = READY.map((s) => ({ ...s, ips: [...s.ips] }));
  for (const p of Array.isArray(pro) ? pro : []) {
    if (!p || typeof p !== 'object') continue;
    out.push({ id: `p${p.id}`, name: String(p.name ?? ''), ips: nonEmpty([p.primary_dns, p.secondary_dns]), pro: true });
  }
  (Array.isArray(custom) ? custom : []).forEach((c, idx) => {
    if (!c || typeof c !== 'object') return;
    out.push({ id: `c${idx}`, name: String(c.name ?? ''), ips: nonEmpty([c.p, c.s]), idx });
  });
  return out;
}

// The selection as the page keeps it: at most the first id.
export function firstOnly(selected) {
  return Array.isArray(selected) && selected.length ? [String(selected[0])] : [];
}

// The listed servers whose id is selected, in list order.
export function chosen(list, selected) {
  const ids = new Set(Array.isArray(selected) ? selected.map(String) : []);
  return list.filter((s) => ids.has(s.id));
}

// The selection after a click on a row: that row alone, or nothing when it was already chosen.
export function clickSel(selected, id) {
  return firstOnly(selected)[0] === id ? [] : [id];
}

// Positions of custom entries shift when one is deleted, so no custom id may stay selected.
export function dropCustom(selected) {
  return (Array.isArray(selected) ? selected : []).filter((id) => !/^c\d+$/.test(String(id)));
}

// The addresses a server is connected with: primary then secondary, without repeats.
export function resolversOf(server) {
  return server ? [...new Set(server.ips)] : [];
}

// The addresses a latency test sends: each server's first resolver, once, in list order.
export function pingIps(list) {
  return [...new Set(list.filter((s) => s.ips.length).map((s) => s.ips[0]))];
}

// A latency test's per-address values (one entry per address in ips) by server id, through each
// server's first resolver. Servers whose address was not measured (the client measures at most
// the first 40) get none, and so do entries that are undefined or not finite numbers.
export function pingMap(list, ips, values) {
  const out = {};
  for (const s of list) {
    const i = s.ips.length ? ips.indexOf(s.ips[0]) : -1;
    const v = i >= 0 ? values[i] : undefined;
    if (v !== undefined && (typeof v !== 'number' || Number.isFinite(v))) out[s.id] = v;
  }
  return out;
}

// Width of the subscription bar: the share of days left, kept between 3 and 100 percent.
export function barPct(daysLeft, totalDays) {
  const d = Number(daysLeft) || 0;
  const t = Number(totalDays) || 0;
  const n = t > 0 ? (100 * d) / t : 100;
  return Math.min(100, Math.max(3, n));
}

// The avatar letter: the e-mail's first letter when it is an address, else the product's.
export function avatarLetter(email) {
  const e = String(email ?? '');
  return e.includes('@') ? e[0].toUpperCase() : 'V';
}
