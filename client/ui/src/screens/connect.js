// The connect screens: home with its dial, the server list, the custom-resolver dialog, the
// latency test and settings. The page only chooses and asks; the client measures, switches
// the adapters and puts them back.
import { S, L, LS, A } from '../req.js';
import { esc, fa } from '../fmt.js';
import { toast, show, hdr, modal } from '../ui.js';
import { svg } from '../icons.js';
import { paintDino, animDino } from '../mascot.js';
import { CHANNEL_URL } from '../boot.js';
import { account } from './account.js';
import { proScreen } from './plans.js';
import { support, referral } from './support.js';
import {
  ipOK,
  msCls,
  allServers as listServers,
  firstOnly,
  chosen,
  clickSel,
  dropCustom,
  resolversOf,
  pingIps,
  pingMap,
  barPct,
  avatarLetter,
  MAX_CUSTOM,
} from './connect_rules.js';

export { ipOK, msCls };

const T = {
  connected: 'متصل',
  touch: 'لمس برای اتصال',
  on: 'حالت بازی فعال است',
  ready: 'آماده\u200cی بازی',
  pick: 'سرور را انتخاب کن و وصل شو',
  connecting: 'در حال اتصال…',
  noServer: 'هنوز سروری انتخاب نشده',
  firstPick: 'اول یک سرور انتخاب کن',
  done: 'حالت بازی فعال شد',
  noAdapter: 'اتصال اینترنت فعالی پیدا نشد',
  unreachable:
    'این DNS روی اینترنت شما جواب نداد؛ DNS قبلی برگشت. یک DNS دیگر انتخاب کن',
  failed: 'تغییر DNS انجام نشد؛ برنامه را با دسترسی ادمین باز کن',
  notOff: 'قطع نشد: ',
  restored: 'DNS ویندوز به حالت قبل برگشت',
  dns: 'دی\u200cان\u200cاس',
  footer: 'verdanox برای ویندوز · نسخه ',
};

// Every listed server for the current state.
export function allServers() {
  return listServers(S.pro, S.st?.custom);
}

const selection = () => firstOnly(S.st?.selected);
const picked = () => chosen(allServers(), selection());
const isOn = () => !!S.st?.connected;

// What the status detail says while a request runs: set by the action that made the page busy.
let busyNote = '';
// The mascot's tone on the last home draw, so a redraw in place does not replay its entrance.
let lastTone = '';

function ticks() {
  let out = '';
  for (let i = 0; i < 60; i++) {
    const [r1, r2] = i % 15 === 0 ? [46, 39] : i % 5 === 0 ? [46, 42] : [46.6, 44];
    const a = (i * 6 * Math.PI) / 180;
    const p = (r) => `${(50 + r * Math.sin(a)).toFixed(2)} ${(50 - r * Math.cos(a)).toFixed(2)}`;
    out += `<path d="M${p(r1)}L${p(r2)}"/>`;
  }
  return out;
}
const TICKS = ticks();

// A row that opens something: icon, title, an optional second line and extra markup, chevron.
function card(id, icon, title, line = '', extra = '', cls = 'cn-card') {
  return (
    `<button class="${cls}" id="${id}" type="button"><span class="cn-ic">${svg(icon)}</span>` +
    `<span class="cn-txt"><b>${title}</b>${line ? `<small>${line}</small>` : ''}${extra}</span>` +
    `<span class="cn-chev">${svg('chev')}</span></button>`
  );
}

function proCard() {
  const me = S.me || {};
  if (!me.vip) return card('proC', 'crown', 'اشتراک PRO', 'برای باز کردن سرورهای PRO');
  const days = Number(me.days_left) || 0;
  const bar = `<span class="bar"><i style="width:${barPct(days, me.total_days)}%"></i></span>`;
  return card('proC', 'crown', 'PRO فعال', `${fa(days)} روز مانده`, bar);
}

function homeMarkup(on, names, letter, version) {
  const busy = S.busy;
  const sub = busy && busyNote ? busyNote : on ? names.map(esc).join(' · ') : T.pick;
  const tile = (id, icon, label, dot = '') =>
    `<button class="cn-tile" id="${id}" type="button">${dot}` +
    `<span class="cn-ic">${svg(icon)}</span><b>${label}</b></button>`;
  return `
<div class="cn-top">
  <button class="cn-av" id="av" type="button" aria-label="حساب کاربری">${esc(letter)}</button>
  <div class="cn-brand" dir="ltr">Verdanox<i class="cn-dot${on ? ' on' : ''}"></i></div>
</div>
<div class="dial${on ? ' on' : ''}${busy ? ' busy' : ''}" id="dial" role="button" tabindex="0">
  <svg class="dial-ring" viewBox="0 0 100 100" aria-hidden="true">${TICKS}</svg>
  <div class="dial-disc">
    <canvas class="dial-dino" width="288" height="288"></canvas>
    <i class="dial-rule"></i>
    <span class="dial-hint">${on ? T.connected : T.touch}</span>
  </div>
</div>
<h2 class="cn-status">${on ? T.on : T.ready}</h2>
<p class="cn-sub" id="sub">${sub}</p>
${proCard()}
${card('srvC', 'target', 'انتخاب سرور', names.map(esc).join('، ') || T.noServer)}
${card('refC', 'plusc', 'دعوت از دوستان', 'با خرید دوستت، هر دو اشتراک PRO هدیه بگیرید')}
<div class="cn-tiles">
  ${tile('supT', 'chat', 'پشتیبانی', S.unread ? '<i class="cn-red"></i>' : '')}
  ${tile('setT', 'gear', 'تنظیمات')}
  ${tile('pingT', 'pulse', 'تست پینگ')}
</div>
${card('tgC', 'send', 'کانال تلگرام', 'اخبار، آموزش و ارتباط با ما در تلگرام')}
<div class="foot cn-foot">${T.footer}${fa(esc(version))}</div>`;
}

// The home screen with the connect dial.
export function home() {
  const sel = S.st?.selected;
  if (Array.isArray(sel) && sel.length > 1) {
    S.st.selected = firstOnly(sel);
    L('set', { selected: S.st.selected }).catch(() => {});
  }
  const on = isOn();
  const names = picked().map((s) => s.name);
  const letter = avatarLetter(S.me?.email || S.st?.email);
  const tone = on ? 'on' : 'idle';
  const fresh = S.screen !== 'home' || tone !== lastTone;
  lastTone = tone;
  show('home', homeMarkup(on, names, letter, S.st?.version ?? ''), (el) => {
    const cv = el.querySelector('.dial-dino');
    if (fresh) animDino(cv, tone);
    else paintDino(cv, 1, tone);
    const dial = el.querySelector('#dial');
    dial.onclick = () => toggle();
    dial.onkeydown = (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        toggle();
      }
    };
    el.querySelector('#av').onclick = () => account();
    el.querySelector('#proC').onclick = () => proScreen();
    el.querySelector('#srvC').onclick = () => servers();
    el.querySelector('#refC').onclick = () => referral();
    el.querySelector('#supT').onclick = () => support();
    el.querySelector('#setT').onclick = () => settings();
    el.querySelector('#pingT').onclick = async () => {
      await pingAll();
      servers();
    };
    el.querySelector('#tgC').onclick = () => L('openurl', { url: CHANNEL_URL }).catch(() => {});
  });
  checkUnread();
}

// Support's unread mark; home is drawn again when it changes.
export async function checkUnread() {
  const { st, j } = await A('GET', '/api/support/unread');
  const v = st === 200 && Number(j.unread) > 0;
  if (v === !!S.unread) return;
  S.unread = v;
  if (S.screen === 'home') home();
}

// Marks the page busy and sets the dial spinning in place, with an optional detail line.
function startBusy(note) {
  S.busy = true;
  busyNote = note;
  document.getElementById('dial')?.classList.add('busy');
  const sub = document.getElementById('sub');
  if (sub && note) sub.textContent = note;
}

async function request(name, body) {
  try {
    return await L(name, body);
  } finally {
    S.busy = false;
    busyNote = '';
  }
}

// Puts the user's own resolvers back. okNote is toasted when it worked.
async function disconnect(okNote = '') {
  startBusy('');
  const r = await request('disconnect', {});
  if (!r.ok) toast(T.notOff + (r.error || ''));
  else if (okNote) toast(okNote);
  S.st.connected = !r.ok;
  home();
}

// The dial: disconnects when connected, else connects to the chosen server.
export async function toggle() {
  if (S.busy) return;
  if (isOn()) return disconnect();
  if (!picked().length) {
    toast(T.firstPick);
    return servers();
  }
  return doConnect();
}

const connectError = (e) =>
  e === 'no_adapter' ? T.noAdapter : e === 'dns_unreachable' ? T.unreachable : T.failed;

// After a failed connect: whether the client still holds an earlier switch. A switch between
// servers that fails to apply leaves the first one in place, and the dial must say so.
async function stillOn() {
  if (!isOn()) return false;
  try {
    return !!(await LS()).connected;
  } catch {
    return false;
  }
}

// Switches the computer to the chosen server's resolvers.
export async function doConnect() {
  startBusy(T.connecting);
  const r = await request('connect', { servers: resolversOf(picked()[0]) });
  if (!r.ok) {
    toast(connectError(r.error));
    S.st.connected = await stillOn();
    home();
    return;
  }
  S.st.connected = true;
  home();
  toast(T.done);
}

// Leaving the list while connected applies the change at once. With nothing (or a server that
// is no longer listed) chosen there is nothing to connect to, so the user's own resolvers come
// back instead of the page claiming a disconnect the client never made.
function leaveList() {
  home();
  if (!isOn() || S.busy) return;
  if (picked().length) doConnect();
  else disconnect(T.restored);
}

async function saveSel(sel) {
  S.st.selected = sel;
  await L('set', { selected: sel });
}

function badge(id) {
  const ms = S.ping?.[id];
  if (typeof ms !== 'number') return '';
  return `<span class="ms ${msCls(ms)}" dir="ltr">${ms < 0 ? '—' : `${fa(ms)} ms`}</span>`;
}

// One server: check mark, name (with a PRO pill), addresses, latency and a delete button for
// the user's own entries. PRO addresses are never shown.
function row(s, selId) {
  const sel = s.id === selId;
  const cls = `sr${sel ? ' chosen' : ''}${s.pro ? ' pro' : ''}`;
  const pill = s.pro ? ' <span class="pill ok sm">PRO</span>' : '';
  const line = s.pro ? 'PRO · اختصاصی' : `<span dir="ltr">${esc(s.ips.join(' · '))}</span>`;
  const del =
    s.idx === undefined ? '' : `<button class="sr-del" data-i="${s.idx}" type="button" aria-label="حذف">×</button>`;
  return (
    `<div class="${cls}" data-id="${esc(s.id)}" role="button" tabindex="0">` +
    `<i class="sr-chk">${sel ? svg('check') : ''}</i>` +
    `<span class="sr-txt"><b>${esc(s.name)}${pill}</b><small>${line}</small></span>` +
    `${badge(s.id)}${del}</div>`
  );
}

const PRO_INVITE = 'با اشتراک PRO به سرورهای خلوت\u200cتر و پینگ پایین\u200cتر وصل شو';
const PRO_NONE = 'فعلاً سرور PRO در دسترس نیست؛ کمی بعد دوباره سر بزن.';

// PRO rows (a non-subscriber's click opens the plans), then an invitation to the plans for a
// non-subscriber, or a note when a subscriber has no PRO server to pick.
function proSection(list, selId) {
  const rows = list
    .filter((s) => s.pro)
    .map((s) => row(s, selId))
    .join('');
  if (!S.me?.vip) return rows + card('proInv', 'crown', 'سرورهای اختصاصی PRO', PRO_INVITE);
  return rows || `<div class="cn-note">${PRO_NONE}</div>`;
}

// The server list in its three groups.
export function servers() {
  const list = allServers();
  const selId = selection()[0];
  const link = `<button class="lnk cn-lnk" id="pingL" type="button">${svg('pulse')}<span>تست پینگ</span></button>`;
  const add = `<button class="lnk cn-lnk" id="addC" type="button">${svg('plus')}<span>افزودن</span></button>`;
  const rows = (keep) =>
    list
      .filter(keep)
      .map((s) => row(s, selId))
      .join('');
  const own = rows((s) => s.idx !== undefined) || `<div class="cn-note">هنوز ${T.dns} دستی نساختی.</div>`;
  const html = `${hdr('انتخاب سرور', true, link)}
<h3 class="cn-sec">سرورهای PRO</h3>
${proSection(list, selId)}
<h3 class="cn-sec">${T.dns}\u200cهای آماده</h3>
${rows((s) => !s.pro && s.idx === undefined)}
<h3 class="cn-sec"><span>${T.dns} دستی</span>${add}</h3>
${own}`;
  show('servers', html, (el) => {
    el.querySelector('#back').onclick = () => leaveList();
    el.querySelector('#pingL').onclick = async () => {
      await pingAll();
      if (S.screen === 'servers') servers();
    };
    el.querySelector('#addC').onclick = () => addCustom();
    const inv = el.querySelector('#proInv');
    if (inv) inv.onclick = () => proScreen();
    const vip = !!S.me?.vip;
    for (const r of el.querySelectorAll('.sr')) {
      const pick = async () => {
        if (r.classList.contains('pro') && !vip) return proScreen();
        await saveSel(clickSel(selection(), r.dataset.id));
        servers();
      };
      r.onclick = pick;
      r.onkeydown = (e) => {
        if (e.target === r && (e.key === 'Enter' || e.key === ' ')) {
          e.preventDefault();
          pick();
        }
      };
    }
    for (const b of el.querySelectorAll('.sr-del')) {
      b.onclick = async (e) => {
        e.stopPropagation();
        const custom = [...(S.st.custom || [])];
        custom.splice(Number(b.dataset.i), 1);
        S.st.custom = custom;
        S.st.selected = dropCustom(selection());
        await L('set', { custom, selected: S.st.selected });
        servers();
      };
    }
  });
}

// The dialog that adds a custom resolver.
export function addCustom() {
  // Addresses run left to right; a name takes the direction of its own first letters.
  const field = (id, ph, ltr) =>
    `<input class="fld cn-f${ltr ? ' ltr' : ''}" id="${id}" placeholder="${ph}"` +
    ` dir="${ltr ? 'ltr' : 'auto'}" autocomplete="off" spellcheck="false">`;
  const html = `<h3 class="m-h">افزودن ${T.dns} دستی</h3>
${field('cName', `نام (مثلاً ${T.dns} من)`, false)}
${field('cP', `${T.dns} اصلی (مثلاً 1.1.1.1)`, true)}
${field('cS', `${T.dns} دوم (اختیاری)`, true)}
<div class="err cn-err" id="cErr"></div>
<button class="btn" id="cSave" type="button">ذخیره</button>
<button class="lnk cn-cancel" id="cCancel" type="button">لغو</button>`;
  modal(html, (box, close) => {
    const $ = (id) => box.querySelector('#' + id);
    $('cCancel').onclick = close;
    $('cName').focus();
    $('cSave').onclick = async () => {
      const custom = [...(S.st.custom || [])];
      const err = $('cErr');
      // The client keeps only the first 30 entries: a further one would vanish at the next read.
      if (custom.length >= MAX_CUSTOM) {
        err.textContent = `فهرست ${T.dns} دستی پر است (حداکثر ${fa(MAX_CUSTOM)} مورد)`;
        return;
      }
      const name = $('cName').value.trim() || `${T.dns} من`;
      const p = $('cP').value.trim();
      const s = $('cS').value.trim();
      if (!ipOK(p) || (s !== '' && !ipOK(s))) {
        err.textContent = `یک آی\u200cپی معتبر برای ${T.dns} وارد کن`;
        return;
      }
      custom.push({ name, p, s });
      $('cSave').disabled = true;
      try {
        await L('set', { custom });
      } finally {
        $('cSave').disabled = false;
      }
      S.st.custom = custom;
      close();
      toast(`${T.dns} ذخیره شد`);
      servers();
    };
  });
}

// Measures every listed server's first resolver.
export async function pingAll() {
  toast('در حال تست پینگ…');
  const list = allServers();
  const ips = pingIps(list);
  const r = await L('ping', { ips });
  const ms = Array.isArray(r.ms) ? r.ms : [];
  const map = pingMap(list, ips, ms);
  S.ping = S.ping || {};
  for (const s of list) {
    if (s.id in map) S.ping[s.id] = map[s.id];
    else delete S.ping[s.id];
  }
}

const SETTINGS_NOTE =
  'DNS انتخاب\u200cشده روی کل ویندوز اعمال می\u200cشود. ' +
  'با قطع اتصال یا بستن برنامه، DNS قبلی ویندوز خودکار برمی\u200cگردد.';
const CREDIT = `ساخته\u200cشده با ♥ توسط تیم Verdanox · ${fa(2026)}`;

// Settings: putting Windows' own resolvers back, and support.
export function settings() {
  const html = `${hdr('تنظیمات', true, '')}
<div class="cn-menu">
${card('restore', 'clock', 'بازگرداندن DNS ویندوز به حالت قبل', '', '', 'cn-item')}
${card('sup', 'chat', 'پشتیبانی', '', '', 'cn-item')}
</div>
<p class="cn-setnote">${SETTINGS_NOTE}</p>
<div class="foot cn-foot">${T.footer}${fa(esc(S.st?.version ?? ''))}<br>${CREDIT}</div>`;
  show('settings', html, (el) => {
    el.querySelector('#back').onclick = () => home();
    el.querySelector('#sup').onclick = () => support();
    const btn = el.querySelector('#restore');
    btn.onclick = async () => {
      if (S.busy) return;
      btn.disabled = true;
      S.busy = true;
      let r;
      try {
        r = await L('disconnect', {});
      } finally {
        S.busy = false;
        btn.disabled = false;
      }
      // A restore that could not run leaves the computer switched, so the dial must say so.
      S.st.connected = !r.ok && isOn();
      toast(r.ok ? T.restored : 'انجام نشد');
    };
  });
}
