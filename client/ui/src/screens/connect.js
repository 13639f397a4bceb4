// The connect screens: home with its dial, the server list, the custom-resolver dialog, the
// latency test and settings. The page only chooses and asks; the client measures, switches
// the adapters and puts them back.
import { html, nothing } from 'lit-html';
import { L, LS, A } from '../req.js';
import { S, patchLocal, setPing, setUnread, clientAction } from '../state.js';
import { register, go } from '../nav.js';
import { fa } from '../fmt.js';
import { toast, show, redraw, hdr, modal, errLine, busy } from '../ui.js';
import { svg } from '../icons.js';
import { animDino } from '../mascot.js';
import { CHANNEL_URL, openUrl } from '../links.js';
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
  barPct,
  avatarLetter,
  MAX_CUSTOM,
} from './connect_rules.js';
import { PROBES, statsMap, notes, bestServer } from './latency_rules.js';

export { ipOK, msCls };

const Z = '\u200c';
const DNS = `دی${Z}ان${Z}اس`;
const T = {
  connected: 'متصل',
  touch: 'لمس برای اتصال',
  on: 'حالت بازی فعال است',
  ready: `آماده${Z}ی بازی`,
  pick: 'سرور را انتخاب کن و وصل شو',
  connecting: 'در حال اتصال…',
  noServer: 'هنوز سروری انتخاب نشده',
  firstPick: 'اول یک سرور انتخاب کن',
  done: 'حالت بازی فعال شد',
  noAdapter: 'اتصال اینترنت فعالی پیدا نشد',
  unreachable: 'این DNS روی اینترنت شما جواب نداد؛ DNS قبلی برگشت. یک DNS دیگر انتخاب کن',
  failed: 'تغییر DNS انجام نشد؛ برنامه را با دسترسی ادمین باز کن',
  notOff: 'قطع نشد: ',
  restored: 'DNS ویندوز به حالت قبل برگشت',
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

function ticks() {
  const out = [];
  for (let i = 0; i < 60; i++) {
    const [r1, r2] = i % 15 === 0 ? [46, 39] : i % 5 === 0 ? [46, 42] : [46.6, 44];
    const a = (i * 6 * Math.PI) / 180;
    const p = (r) => `${(50 + r * Math.sin(a)).toFixed(2)} ${(50 - r * Math.cos(a)).toFixed(2)}`;
    out.push(`M${p(r1)}L${p(r2)}`);
  }
  return out.join('');
}
const TICKS = ticks();

// A row that opens something: icon, title, an optional second line and extra content, chevron.
function card(id, icon, title, line, onClick, { extra = nothing, cls = 'cn-card' } = {}) {
  return html`<button class=${cls} id=${id} type="button" @click=${onClick}>
    <span class="cn-ic">${svg(icon)}</span>
    <span class="cn-txt"><b>${title}</b>${line ? html`<small>${line}</small>` : nothing}${extra}</span>
    <span class="cn-chev">${svg('chev')}</span>
  </button>`;
}

function proCard() {
  const me = S.me || {};
  const open = () => go('pro');
  if (!me.vip) return card('proC', 'crown', 'اشتراک PRO', 'برای باز کردن سرورهای PRO', open);
  const days = Number(me.days_left) || 0;
  const bar = html`<span class="bar"><i style=${`width:${barPct(days, me.total_days)}%`}></i></span>`;
  return card('proC', 'crown', 'PRO فعال', `${fa(days)} روز مانده`, open, { extra: bar });
}

function tileBtn(id, icon, label, onClick, dot = nothing) {
  return html`<button class="cn-tile" id=${id} type="button" @click=${onClick}>
    ${dot}<span class="cn-ic">${svg(icon)}</span><b>${label}</b>
  </button>`;
}

function onDialKey(e) {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    toggle();
  }
}

// Home's server card: the chosen servers' names, with the last median of the first one measured.
function serverLine(names) {
  if (!names.length) return T.noServer;
  const median = S.ping?.[picked()[0].id]?.median;
  if (!(median >= 0)) return names.join('، ');
  return html`${names.join('، ')} · <span class="cn-med" dir="ltr">${fa(median)} ms</span>`;
}

function homeView() {
  const on = isOn();
  const busyNow = S.busy;
  const names = picked().map((s) => s.name);
  const sub = busyNow && busyNote ? busyNote : on ? names.join(' · ') : T.pick;
  const dialCls = `dial${on ? ' on' : ''}${busyNow ? ' busy' : ''}`;
  return html`
    <div class="cn-top">
      <button class="cn-av" id="av" type="button" aria-label="حساب کاربری" @click=${() => go('account')}
        >${avatarLetter(S.me?.email || S.st?.email)}</button>
      <div class="cn-brand" dir="ltr">Verdanox<i class=${`cn-dot${on ? ' on' : ''}`}></i></div>
    </div>
    <div class=${dialCls} id="dial" role="button" tabindex="0" aria-pressed=${on ? 'true' : 'false'}
      aria-busy=${busyNow ? 'true' : 'false'} @click=${() => toggle()} @keydown=${onDialKey}>
      <svg class="dial-ring" viewBox="0 0 100 100" aria-hidden="true"><path d=${TICKS}/></svg>
      <div class="dial-disc">
        <canvas class="dial-dino" width="288" height="288"></canvas>
        <i class="dial-rule"></i>
        <span class="dial-hint">${on ? T.connected : T.touch}</span>
      </div>
    </div>
    <h2 class="cn-status">${on ? T.on : T.ready}</h2>
    <p class="cn-sub" id="sub" aria-live="polite">${sub}</p>
    ${proCard()}
    ${card('srvC', 'target', 'انتخاب سرور', serverLine(names), () => servers())}
    ${card('refC', 'plusc', 'دعوت از دوستان', 'با خرید دوستت، هر دو اشتراک PRO هدیه بگیرید', () => go('referral'))}
    <div class="cn-tiles">
      ${tileBtn('supT', 'chat', 'پشتیبانی', () => go('support'), S.unread ? html`<i class="cn-red"></i>` : nothing)}
      ${tileBtn('setT', 'gear', 'تنظیمات', () => settings())}
      ${tileBtn('pingT', 'pulse', 'تست پینگ', pingThenList)}
    </div>
    ${card('tgC', 'send', 'کانال تلگرام', 'اخبار، آموزش و ارتباط با ما در تلگرام', () => openUrl(CHANNEL_URL))}
    <div class="foot cn-foot">${T.footer}${fa(S.st?.version ?? '')}</div>`;
}

// The shown opening of home (or one no longer shown), and the mascot tone it was painted in.
let homeEl = null;
let homeTone = '';

function paintHome(el, fresh) {
  const tone = isOn() ? 'on' : 'idle';
  const cv = el.querySelector('.dial-dino');
  if (fresh || tone !== homeTone) animDino(cv, tone);
  homeTone = tone;
}

// The home screen with the connect dial, drawn afresh.
export function home() {
  const sel = S.st?.selected;
  if (Array.isArray(sel) && sel.length > 1) {
    patchLocal({ selected: firstOnly(sel) });
    L('set', { selected: S.st.selected }).catch(() => {});
  }
  const el = show('home', homeView(), (e) => paintHome(e, true));
  homeEl = el;
  checkUnread();
  return el;
}
register('home', home);

// Home's own redraw, in place, when it is the screen shown; nothing otherwise.
export function drawHome() {
  if (homeEl && redraw(homeEl, homeView())) paintHome(homeEl, false);
}
register('drawHome', drawHome);

// Support's unread mark; home is drawn again when it changes.
export async function checkUnread() {
  const { st, j } = await A('GET', '/api/support/unread');
  const v = st === 200 && Number(j.unread) > 0;
  if (v === !!S.unread) return;
  setUnread(v);
  drawHome();
}

// The latency test from home's tile, then the list, unless the user has left home meanwhile.
async function pingThenList() {
  const el = homeEl;
  if (await pingAll()) {
    if (el && el.isConnected) servers();
  }
}

// After a change of the client's resolvers: the dial shows what the client now reports,
// wherever the user is, so that the next press does what the dial says. guess is used when
// the client cannot be asked.
async function followClient(guess) {
  let on = guess;
  try {
    on = !!(await LS()).connected;
  } catch {}
  patchLocal({ connected: on });
}

// Runs one change of the client's resolvers with the dial spinning (note in the status
// detail), then reads the client's state back and redraws home if it is shown.
async function change(note, step) {
  busyNote = note;
  const run = clientAction(async () => {
    try {
      return await step();
    } finally {
      busyNote = '';
    }
  });
  drawHome();
  try {
    return await run;
  } finally {
    drawHome();
  }
}

// Puts the user's own resolvers back. okNote is toasted when it worked.
async function disconnect(okNote = '') {
  await change('', async () => {
    const r = await L('disconnect', {});
    if (!r.ok) toast(T.notOff + (r.error || ''));
    else if (okNote) toast(okNote);
    await followClient(!r.ok && isOn());
  });
}
register('disconnect', () => disconnect());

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

const connectError = (e) => (e === 'no_adapter' ? T.noAdapter : e === 'dns_unreachable' ? T.unreachable : T.failed);

// Switches the computer to the chosen server's resolvers.
export async function doConnect() {
  await change(T.connecting, async () => {
    const r = await L('connect', { servers: resolversOf(picked()[0]) });
    // A switch between servers that fails to apply leaves the first one in place: the state
    // read back says so.
    await followClient(!!r.ok);
    toast(r.ok ? T.done : connectError(r.error));
  });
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

// A row's latency: the median as a coloured badge, with the jitter and the loss beside it when
// they are worth a look; while a test runs, a mark that the row is being measured.
function badge(id) {
  if (measuring) return html`<span class="ms-wait" aria-label="در حال تست">…</span>`;
  const st = S.ping?.[id];
  if (!st) return nothing;
  const n = notes(st);
  const said = [];
  if (n.jitter !== null) said.push(`نوسان ${fa(n.jitter)}`);
  if (n.loss !== null) said.push(`افت ${fa(n.loss)}٪`);
  return html`<span class="sr-lat">
    <span class=${`ms ${msCls(st.median)}`} dir="ltr">${st.median < 0 ? '—' : `${fa(st.median)} ms`}</span>
    ${said.length ? html`<small class="ms-note">${said.join(' · ')}</small>` : nothing}
  </span>`;
}

// A change of the list (a selection or a deletion) is being saved: the list takes no other
// until it is, so a second press cannot act on positions that are about to shift.
let saving = false;

async function saveList(fields) {
  saving = true;
  try {
    patchLocal(fields);
    await L('set', fields);
  } finally {
    saving = false;
  }
}

function onRowClick(s) {
  return async (e) => {
    if (saving) return;
    if (s.pro && !S.me?.vip) return go('pro');
    const list = e.currentTarget.closest('.scr');
    await saveList({ selected: clickSel(selection(), s.id) });
    if (list.isConnected) servers();
  };
}

function onDelete(s) {
  return async (e) => {
    e.stopPropagation();
    if (saving) return;
    const list = e.currentTarget.closest('.scr');
    for (const b of list.querySelectorAll('.sr-del')) b.disabled = true;
    const custom = [...(S.st.custom || [])];
    custom.splice(s.idx, 1);
    await saveList({ custom, selected: dropCustom(selection()) });
    if (list.isConnected) servers();
  };
}

// One server: check mark, name (with a PRO pill), addresses, latency and a delete button for
// the user's own entries. PRO addresses are never shown.
function row(s, selId, bestId) {
  const sel = s.id === selId;
  const best = s.id === bestId ? html` <span class="pill ok sm best">بهترین برای تو</span>` : nothing;
  const cls = `sr${sel ? ' chosen' : ''}${s.pro ? ' pro' : ''}`;
  const line = s.pro ? 'PRO · اختصاصی' : html`<span dir="ltr">${s.ips.join(' · ')}</span>`;
  const del =
    s.idx === undefined
      ? nothing
      : html`<button class="sr-del" data-i=${s.idx} type="button" aria-label=${`حذف ${s.name}`} @click=${onDelete(s)}>×</button>`;
  return html`<div class=${cls} data-id=${s.id} @click=${onRowClick(s)}>
    <button class="sr-pick" type="button" aria-pressed=${sel ? 'true' : 'false'}>
      <i class="sr-chk">${sel ? svg('check') : nothing}</i>
      <span class="sr-txt"><b>${s.name}${s.pro ? html` <span class="pill ok sm">PRO</span>` : nothing}${best}</b><small>${line}</small></span>
      ${badge(s.id)}
    </button>
    ${del}
  </div>`;
}

const PRO_INVITE = `با اشتراک PRO به سرورهای خلوت${Z}تر و پینگ پایین${Z}تر وصل شو`;
const PRO_NONE = 'فعلاً سرور PRO در دسترس نیست؛ کمی بعد دوباره سر بزن.';

// PRO rows (a non-subscriber's click opens the plans), then an invitation to the plans for a
// non-subscriber, or a note when a subscriber has no PRO server to pick.
function proSection(list, selId, bestId) {
  const rows = list.filter((s) => s.pro).map((s) => row(s, selId, bestId));
  if (!S.me?.vip) return html`${rows}${card('proInv', 'crown', 'سرورهای اختصاصی PRO', PRO_INVITE, () => go('pro'))}`;
  return rows.length ? rows : html`<div class="cn-note">${PRO_NONE}</div>`;
}

// The server list in its three groups.
export function servers() {
  const list = allServers();
  const selId = selection()[0];
  const bestId = measuring ? null : bestServer(list, S.ping, !!S.me?.vip);
  const rows = (keep) => list.filter(keep).map((s) => row(s, selId, bestId));
  const own = rows((s) => s.idx !== undefined);
  const pingLink = async () => {
    let el = null;
    const ran = await pingAll(() => (el = servers()));
    if (ran && el && el.isConnected) servers();
  };
  return show(
    'servers',
    html`${hdr(
        'انتخاب سرور',
        true,
        html`<button class="lnk cn-lnk" id="pingL" type="button" @click=${pingLink}>${svg('pulse')}<span>تست پینگ</span></button>`,
      )}
      <h2 class="cn-sec">سرورهای PRO</h2>
      ${proSection(list, selId, bestId)}
      <h2 class="cn-sec">${DNS}${Z}های آماده</h2>
      ${rows((s) => !s.pro && s.idx === undefined)}
      <h2 class="cn-sec">
        <span>${DNS} دستی</span>
        <button class="lnk cn-lnk" id="addC" type="button" @click=${() => addCustom()}>${svg('plus')}<span>افزودن</span></button>
      </h2>
      ${own.length ? own : html`<div class="cn-note">هنوز ${DNS} دستی نساختی.</div>`}`,
    (el) => (el.querySelector('#back').onclick = () => leaveList()),
  );
}
register('servers', servers);

// The dialog that adds a custom resolver.
export function addCustom() {
  // Addresses run left to right; a name takes the direction of its own first letters.
  const field = (id, label, ltr) =>
    html`<input class=${`fld cn-f${ltr ? ' ltr' : ''}`} id=${id} placeholder=${label} aria-label=${label}
      dir=${ltr ? 'ltr' : 'auto'} autocomplete="off" spellcheck="false">`;
  let close = () => {};
  const save = async (e) => {
    const box = e.target.closest('.modal');
    const $ = (id) => box.querySelector('#' + id);
    const custom = [...(S.st.custom || [])];
    const err = $('cErr');
    // The client keeps only the first 30 entries: a further one would vanish at the next read.
    if (custom.length >= MAX_CUSTOM) {
      err.textContent = `فهرست ${DNS} دستی پر است (حداکثر ${fa(MAX_CUSTOM)} مورد)`;
      return;
    }
    const name = $('cName').value.trim() || `${DNS} من`;
    const p = $('cP').value.trim();
    const s = $('cS').value.trim();
    if (!ipOK(p) || (s !== '' && !ipOK(s))) {
      err.textContent = `یک آی${Z}پی معتبر برای ${DNS} وارد کن`;
      return;
    }
    custom.push({ name, p, s });
    await busy($('cSave'), '', () => L('set', { custom }));
    patchLocal({ custom });
    close();
    toast(`${DNS} ذخیره شد`);
    if (S.screen === 'servers') servers();
  };
  close = modal(
    html`<h3 class="m-h">افزودن ${DNS} دستی</h3>
      ${field('cName', `نام (مثلاً ${DNS} من)`, false)}
      ${field('cP', `${DNS} اصلی (مثلاً 1.1.1.1)`, true)}
      ${field('cS', `${DNS} دوم (اختیاری)`, true)}
      ${errLine('cErr', 'cn-err')}
      <button class="btn" id="cSave" type="button" @click=${save}>ذخیره</button>
      <button class="lnk cn-cancel" id="cCancel" type="button" @click=${() => close()}>لغو</button>`,
    (box) => box.querySelector('#cName').focus(),
  );
}

// A latency test is running: the rows say so, and a second press starts nothing.
let measuring = false;

// Measures every listed server's first resolver, PROBES probes each. whileMeasuring, if given,
// runs once the test has started (to show the rows as being measured). False when a test was
// already running and nothing was started.
export async function pingAll(whileMeasuring) {
  if (measuring) return false;
  measuring = true;
  toast('در حال تست پینگ…');
  const list = allServers();
  const ips = pingIps(list);
  try {
    if (whileMeasuring) whileMeasuring();
    const r = await L('ping', { ips, n: PROBES });
    setPing(
      list.map((s) => s.id),
      statsMap(list, ips, r),
    );
  } finally {
    measuring = false;
  }
  return true;
}

const SETTINGS_NOTE =
  `DNS انتخاب${Z}شده روی کل ویندوز اعمال می${Z}شود. ` +
  `با قطع اتصال یا بستن برنامه، DNS قبلی ویندوز خودکار برمی${Z}گردد.`;
const CREDIT = `ساخته${Z}شده با ♥ توسط تیم Verdanox · ${fa(2026)}`;

// Puts Windows' own resolvers back from settings, whether or not the page thinks it is
// connected; the dial then shows what the client reports.
async function restore(btn) {
  if (S.busy) return;
  await busy(btn, '', () =>
    change('', async () => {
      const r = await L('disconnect', {});
      await followClient(!r.ok && isOn());
      toast(r.ok ? T.restored : 'انجام نشد');
    }),
  );
}

// Settings: putting Windows' own resolvers back, and support.
export function settings() {
  return show(
    'settings',
    html`${hdr('تنظیمات', true)}
      <div class="cn-menu">
        ${card('restore', 'clock', 'بازگرداندن DNS ویندوز به حالت قبل', '', (e) => restore(e.currentTarget), { cls: 'cn-item' })}
        ${card('sup', 'chat', 'پشتیبانی', '', () => go('support'), { cls: 'cn-item' })}
      </div>
      <p class="cn-setnote">${SETTINGS_NOTE}</p>
      <div class="foot cn-foot">${T.footer}${fa(S.st?.version ?? '')}<br>${CREDIT}</div>`,
    (el) => (el.querySelector('#back').onclick = () => home()),
  );
}
register('settings', settings);
