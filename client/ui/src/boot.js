// Start-up of the page, the app configuration from the service, the forced update,
// announcements and the update offer.
import { html, nothing } from 'lit-html';
import { L, LS, A, Abort, keepAlive } from './req.js';
import { S, setLocal, patchLocal, setCfg, block } from './state.js';
import { register, go } from './nav.js';
import { fa } from './fmt.js';
import { svg } from './icons.js';
import { sget, sset } from './store.js';
import { show, modal, panel, overlayOpen, closeOverlays, tile } from './ui.js';
import { loadRex } from './mascot.js';
import { runIntro } from './intro.js';
import { DOWNLOAD_URL, openUrl } from './links.js';

export { DOWNLOAD_URL };

export const DEFAULT_CFG = Object.freeze({ phone_login: false, announcements: [], update: {} });

const HEARTBEAT_MS = 4000;
const REFRESH_MS = 15 * 60 * 1000;

// url when it is an https address, else the built-in download page.
export function downloadUrl(url) {
  return typeof url === 'string' && url.startsWith('https://') ? url : DOWNLOAD_URL;
}

// Runs once when the page loads. Every step that waited checks whether the forced-update
// screen came up meanwhile (a 426 on any request raises it): then boot ends there.
export async function boot() {
  try {
    setLocal(await LS());
    keepAlive(HEARTBEAT_MS);
    await loadRex();
    await loadCfg();
    if (S.blocked) return;
    if (!S.st.intro_seen) {
      await runIntro();
      await L('set', { intro_seen: true });
      patchLocal({ intro_seen: true });
    }
    if (S.blocked) return;
    if (!S.st.logged_in) {
      go('gate', 'register');
      return;
    }
    await go('loadMe');
    if (S.blocked) return;
    go('home');
    if (S.st.welcome) {
      go('welcome');
      await L('set', { welcome: false });
      patchLocal({ welcome: false });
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
  modal(html`<h3 class="m-h">خطا</h3><p class="m-p">${msg}</p>`);
}

// Loads the app configuration; a forced update in it raises the update screen. A failed load
// keeps the configuration there was, or the default one.
export async function loadCfg() {
  const { st, j } = await A('GET', 'app/config');
  if (st === 200) {
    setCfg(j);
    if (j.update && j.update.force) updateScreen(j.update);
  }
  if (!S.cfg) setCfg({ ...DEFAULT_CFG });
}

// The forced-update screen, for update record u. Once up it stays for the page's life.
export function updateScreen(u) {
  if (S.blocked) return;
  // Nothing may stay in front of it: it is the only way on.
  closeOverlays();
  block();
  u = u && typeof u === 'object' ? u : {};
  const url = downloadUrl(u.url);
  const notes = u.notes ? html`<div class="card pre upd-notes">${String(u.notes)}</div>` : nothing;
  show(
    'update',
    html`<div class="center upd">
      ${tile('down', 84, 'glow-tile')}
      <h1 class="hl">برنامه را به‌روز کن</h1>
      <p class="sub">این نسخه‌ی verdanox دیگر پشتیبانی نمی‌شود. نسخه‌ی جدید را نصب کن؛ حساب و اشتراکت سر جایش می‌ماند.</p>
      ${notes}
      <button class="btn" id="dl" type="button" @click=${() => openUrl(url)}>دانلود نسخه‌ی جدید</button>
      <div class="foot">نسخه‌ی فعلی: ${fa(S.st && S.st.version)}</div>
    </div>`,
  );
}
register('update', updateScreen);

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
  if (overlayOpen() || S.blocked) return;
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
  let close = () => {};
  const buttons = link
    ? html`<button class="btn" id="ann-go" type="button" @click=${() => (openUrl(a.url), close())}>مشاهده</button>
        <button class="btn ghost" id="ann-close" type="button" @click=${() => close()}>بستن</button>`
    : html`<button class="btn" id="ann-close" type="button" @click=${() => close()}>متوجه شدم</button>`;
  close = panel(
    'ann',
    'اطلاعیه',
    html`<div class="glow"></div>
      <div class="ann-in">
        <button class="rnd ann-x" id="ann-x" type="button" aria-label="بستن" @click=${() => close()}>${svg('x')}</button>
        ${tile('bell', 84, 'glow-tile')}
        <div class="ann-lbl">اطلاعیه</div>
        <h2 class="ann-t">${a.title ?? ''}</h2>
        <div class="card pre sel ann-b">${a.body ?? ''}</div>
        <div class="ann-btns">${buttons}</div>
      </div>`,
    (view) => view.querySelector('#ann-close').focus(),
  );
}

function offerUpdate(u) {
  const text = u.notes ? String(u.notes) : 'برای امکانات جدید و رفع اشکال‌ها، برنامه را به‌روز کن.';
  let close = () => {};
  close = modal(html`${tile('down', 64, 'glow-tile')}
    <h3 class="m-h">نسخه‌ی جدید verdanox آمده</h3>
    <p class="m-p pre">${text}</p>
    <div class="m-btns">
      <button class="btn" id="upd-go" type="button" @click=${() => (openUrl(downloadUrl(u.url)), close())}>دانلود</button>
      <button class="btn ghost" id="upd-later" type="button" @click=${() => close()}>بعداً</button>
    </div>`);
}
