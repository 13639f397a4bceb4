// Start-up of the page, the app configuration from the service, the forced update,
// announcements and the update offer.
import { S, L, LS, A, Abort, keepAlive } from './req.js';
import { esc, fa } from './fmt.js';
import { svg } from './icons.js';
import { sget, sset } from './store.js';
import { show, modal, overlayOpen, closeOverlays, tile } from './ui.js';
import { loadRex } from './mascot.js';
import { runIntro } from './intro.js';
import { authScreen, phoneScreen, loadMe, welcomeGift } from './screens/account.js';
import { home } from './screens/connect.js';

// Built-in addresses: the download page for updates without an https address of their own,
// and the product's channel.
export const DOWNLOAD_URL = 'https://verdanox.app/download';
export const CHANNEL_URL = 'https://t.me/verdanox';

export const DEFAULT_CFG = Object.freeze({ phone_login: false, announcements: [], update: {} });

const HEARTBEAT_MS = 4000;
const REFRESH_MS = 15 * 60 * 1000;

// url when it is an https address, else the built-in download page.
export function downloadUrl(url) {
  return typeof url === 'string' && url.startsWith('https://') ? url : DOWNLOAD_URL;
}

function openUrl(url) {
  L('openurl', { url }).catch(() => {});
}

// Runs once when the page loads.
export async function boot() {
  try {
    S.st = await LS();
    keepAlive(HEARTBEAT_MS);
    await loadRex();
    await loadCfg();
    if (S.blocked) return;
    if (!S.st.intro_seen) {
      await runIntro();
      await L('set', { intro_seen: true });
      S.st.intro_seen = true;
    }
    if (!S.st.logged_in) {
      if (S.cfg.phone_login) phoneScreen(true, 'phone', '', false);
      else authScreen('register', true);
      return;
    }
    await loadMe();
    home();
    if (S.st.welcome) {
      welcomeGift();
      await L('set', { welcome: false });
      S.st.welcome = false;
    } else {
      news();
    }
    setInterval(refresh, REFRESH_MS);
  } catch (e) {
    if (e instanceof Abort) return;
    bootFailed(e);
  }
}

async function refresh() {
  await loadCfg();
  if (!S.blocked && S.screen === 'home') news();
}

function bootFailed(e) {
  const msg = e && e.message ? e.message : String(e);
  modal(`<h3 class="m-h">خطا</h3><p class="m-p">${esc(msg)}</p>`);
}

// Loads the app configuration; a forced update in it raises the update screen. A failed load
// keeps the configuration there was, or the default one.
export async function loadCfg() {
  const { st, j } = await A('GET', 'app/config');
  if (st === 200) {
    S.cfg = j;
    if (j.update && j.update.force) updateScreen(j.update);
  }
  if (!S.cfg) S.cfg = { ...DEFAULT_CFG };
}

// The forced-update screen, for update record u. Once up it stays for the page's life.
export function updateScreen(u) {
  if (S.blocked) return;
  S.blocked = true;
  u = u && typeof u === 'object' ? u : {};
  const url = downloadUrl(u.url);
  // Nothing may stay in front of it: it is the only way on.
  closeOverlays();
  const notes = u.notes ? `<div class="card pre upd-notes">${esc(u.notes)}</div>` : '';
  show(
    'update',
    `<div class="center upd">
      ${tile('down', 84, 'glow-tile')}
      <h1 class="hl">برنامه را به‌روز کن</h1>
      <p class="sub">این نسخه‌ی verdanox دیگر پشتیبانی نمی‌شود. نسخه‌ی جدید را نصب کن؛ حساب و اشتراکت سر جایش می‌ماند.</p>
      ${notes}
      <button class="btn" id="dl" type="button">دانلود نسخه‌ی جدید</button>
      <div class="foot">نسخه‌ی فعلی: ${esc(fa(S.st && S.st.version))}</div>
    </div>`,
    (el) => {
      el.querySelector('#dl').onclick = () => openUrl(url);
    },
  );
}

// Of the announcements, the one to show when the highest id shown so far is seen: the highest
// id above it, or null.
export function pickAnnouncement(list, seen) {
  let best = null;
  for (const a of Array.isArray(list) ? list : []) {
    if (!a || typeof a !== 'object') continue;
    const id = Number(a.id);
    if (!Number.isFinite(id) || id <= seen) continue;
    if (!best || id > Number(best.id)) best = a;
  }
  return best;
}

// Whether the update record u should be offered, given the version last offered.
export function shouldOffer(u, offered) {
  return !!(u && u.available && u.latest && String(u.latest) !== offered);
}

// The announcement check: the newest unseen announcement, else a pending update offer.
export function news() {
  if (overlayOpen()) return;
  const cfg = S.cfg || DEFAULT_CFG;
  const a = pickAnnouncement(cfg.announcements, Number(sget('ann_seen')) || 0);
  if (a) {
    sset('ann_seen', String(Number(a.id)));
    showAnnouncement(a);
    return;
  }
  const u = cfg.update || {};
  if (shouldOffer(u, sget('upd_offered'))) {
    sset('upd_offered', String(u.latest));
    offerUpdate(u);
  }
}

function showAnnouncement(a) {
  const link = typeof a.url === 'string' && a.url.startsWith('https://');
  const buttons = link
    ? `<button class="btn" id="ann-go" type="button">مشاهده</button>
       <button class="btn ghost" id="ann-close" type="button">بستن</button>`
    : `<button class="btn" id="ann-close" type="button">متوجه شدم</button>`;
  const view = document.createElement('div');
  view.className = 'ann';
  view.setAttribute('role', 'dialog');
  view.innerHTML = `<div class="glow"></div>
    <div class="ann-in">
      <button class="rnd ann-x" id="ann-x" type="button" aria-label="بستن">${svg('x')}</button>
      ${tile('bell', 84, 'glow-tile')}
      <div class="ann-lbl">اطلاعیه</div>
      <h2 class="ann-t">${esc(a.title)}</h2>
      <div class="card pre sel ann-b">${esc(a.body)}</div>
      <div class="ann-btns">${buttons}</div>
    </div>`;
  document.body.append(view);
  const close = () => view.remove();
  view.querySelector('#ann-x').onclick = close;
  view.querySelector('#ann-close').onclick = close;
  if (link) {
    view.querySelector('#ann-go').onclick = () => {
      openUrl(a.url);
      close();
    };
  }
}

function offerUpdate(u) {
  const text = u.notes ? esc(u.notes) : 'برای امکانات جدید و رفع اشکال‌ها، برنامه را به‌روز کن.';
  modal(
    `${tile('down', 64, 'glow-tile')}
     <h3 class="m-h">نسخه‌ی جدید verdanox آمده</h3>
     <p class="m-p pre">${text}</p>
     <div class="m-btns">
       <button class="btn" id="upd-go" type="button">دانلود</button>
       <button class="btn ghost" id="upd-later" type="button">بعداً</button>
     </div>`,
    (box, close) => {
      box.querySelector('#upd-go').onclick = () => {
        openUrl(downloadUrl(u.url));
        close();
      };
      box.querySelector('#upd-later').onclick = close;
    },
  );
}
