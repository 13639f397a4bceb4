// Account screens: the sign-in gate (e-mail and phone), verification and password reset, the
// referral code given at sign-up, the welcome gift, the account screen and sign-out.
//
// Gate mode (`gate`) is passed from screen to screen: it is true while nobody is signed in, and
// then no way leads to home. Every text that came from the user or the service goes through
// esc(); the service's session token never reaches the page (the relay keeps it).
import { S, L, LS, A, Abort } from '../req.js';
import { esc, fa } from '../fmt.js';
import { toast, show, hdr, modal, tile } from '../ui.js';
import { svg } from '../icons.js';
import { paintDino } from '../mascot.js';
import { runIntro } from '../intro.js';
import { sget, sset, sdel } from '../store.js';
import { home, servers } from './connect.js';
import { proScreen } from './plans.js';
import { referral, sellerScreen } from './support.js';
import {
  MODES,
  T,
  authCheck,
  authErr,
  phoneErr,
  enNum,
  coolLeft,
  coolUntil,
  refNorm,
  refOutcome,
  acctView,
} from './account_rules.js';

export { enNum };

const REF_KEY = 'vx_ref';

// The makers' credit line, with this year of the Persian calendar.
function footer() {
  let year = '';
  try {
    year = ' · ' + new Intl.DateTimeFormat('fa-IR-u-ca-persian', { year: 'numeric' }).format(new Date());
  } catch {}
  return `<div class="foot ac-foot">ساخته‌ی تیم verdanox${year}</div>`;
}

function seg(cls, items, current) {
  return (
    `<div class="seg ${cls}">` +
    items.map(([k, label]) => `<button type="button" data-k="${k}"${k === current ? ' class="on"' : ''}>${label}</button>`).join('') +
    '</div>'
  );
}

function giftBanner() {
  return `<div class="gift">${svg('bolt')}<span>${T.gift}</span></div>`;
}

function errLine() {
  return '<div class="err" id="err"></div>';
}

// Runs one request step with the main button disabled and saying so; the label comes back
// on every path.
async function busy(btn, step) {
  if (btn.disabled) return;
  const label = btn.textContent;
  btn.disabled = true;
  btn.textContent = T.wait;
  try {
    await step();
  } finally {
    btn.disabled = false;
    btn.textContent = label;
  }
}

// Submit by the button or by Enter anywhere on the screen; a focused button keeps Enter for
// itself.
function onSubmit(el, btn, run) {
  btn.addEventListener('click', () => busy(btn, run));
  el.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing || e.target.closest('button')) return;
    e.preventDefault();
    busy(btn, run);
  });
}

// ---- pending referral code ------------------------------------------------------------------

function refGet() {
  return sget(REF_KEY) || S.refP || '';
}

function refSet(v) {
  const code = refNorm(v);
  S.refP = code;
  if (code) sset(REF_KEY, code);
  else sdel(REF_KEY);
}

export function refInput() {
  return (
    `<input class="fld ltr ac-ref" id="ref" maxlength="12" autocomplete="off" spellcheck="false"` +
    ` placeholder="${T.phRef}" value="${esc(refGet())}">` +
    `<div class="ac-hint">${T.refHint}</div>`
  );
}

export function refBind(el) {
  const f = el.querySelector('#ref');
  if (f) f.addEventListener('input', () => refSet(f.value));
}

// Sends the pending code once a sign-in is complete. A code too short to be one is dropped
// unsent; a code that met no answer or a server fault waits for the next sign-in.
export async function refFlush() {
  const code = refGet().trim();
  if (code.length < 4) {
    refSet('');
    return;
  }
  const { st, j } = await A('POST', '/api/referral/apply', { code });
  const out = refOutcome(st, j);
  if (out.keep) return;
  refSet('');
  // Late enough to land on the home screen that the sign-in just opened.
  if (out.msg) setTimeout(() => toast(out.msg), 900);
}

// ---- account record -------------------------------------------------------------------------

// Loads the account, the payment switches and the PRO resolvers. When the service refuses the
// session it opens the gate and throws Abort, which ends the caller without a word.
export async function loadMe() {
  const { st, j } = await A('GET', '/api/me');
  if (st === 401 || st === 403) {
    S.me = null;
    if (S.st) S.st.logged_in = false;
    authScreen('login', true);
    throw new Abort();
  }
  if (st === 200) S.me = j;
  const [pay, c2c, dns] = await Promise.all([
    A('GET', '/api/pay/status'),
    A('GET', '/api/c2c/status'),
    A('GET', '/api/dns'),
  ]);
  S.pay = pay.j.enabled === true;
  S.c2c = c2c.j.enabled === true;
  S.pro = dns.st === 200 && Array.isArray(dns.j.servers) ? dns.j.servers : [];
}

// loadMe for callers that go on only while signed in: false once it has opened the gate.
async function loadOrGate() {
  try {
    await loadMe();
    return true;
  } catch (e) {
    if (e instanceof Abort) return false;
    throw e;
  }
}

// After the relay reported a new session: fresh state, the account, then home (with the gift
// the first time).
async function completeSignIn() {
  S.st = await LS();
  if (!(await loadOrGate())) return;
  refFlush();
  home();
  if (S.st.welcome) {
    welcome();
    await L('set', { welcome: false });
    S.st.welcome = false;
  }
}

// ---- e-mail screens -------------------------------------------------------------------------

function verifySub(email) {
  return `کد ۶ رقمی به <bdi class="ltr">${esc(email)}</bdi> ارسال شد؛ اینجا واردش کن.`;
}

// Plays the intro again from the entry screen and comes back to it.
async function replayIntro(mode, email) {
  await L('set', { intro_seen: false });
  await runIntro();
  await L('set', { intro_seen: true });
  if (S.st) S.st.intro_seen = true;
  authScreen(mode, true, email);
}

export function authScreen(mode, gate, email = '') {
  if (mode === 'phone') return phoneScreen(gate, 'phone', '', false);
  const m = MODES[mode];
  const entry = mode === 'login' || mode === 'register';
  const is = (...modes) => modes.includes(mode);
  let html =
    hdr(T.acctTitle, true, '') +
    '<div class="ac-top">' +
    '<div class="tile ac-dino"><canvas></canvas></div>' +
    `<h1 class="hl">${m.head}</h1>` +
    `<p class="sub">${mode === 'verify' ? verifySub(email) : m.sub}</p>` +
    '</div>';
  if (is('register', 'verify')) html += giftBanner();
  if (entry) {
    if (S.cfg && S.cfg.phone_login)
      html += seg('ac-way', [['phone', T.tabPhone], ['email', T.tabEmail]], 'email');
    html += seg('ac-tab', [['login', T.tabLogin], ['register', T.tabRegister]], mode);
  }
  if (!is('verify'))
    html += `<input class="fld ltr" id="em" type="email" autocomplete="email" spellcheck="false" placeholder="${T.phEmail}" value="${esc(email)}">`;
  if (is('verify', 'reset'))
    html += `<input class="fld ltr ac-code" id="code" inputmode="numeric" maxlength="6" autocomplete="one-time-code" placeholder="${T.phCode6}">`;
  if (is('login', 'register', 'reset')) {
    const ph = mode === 'reset' ? T.phPassNew : mode === 'register' ? T.phPassReg : T.phPass;
    const ac = mode === 'login' ? 'current-password' : 'new-password';
    html += `<input class="fld" id="pw" type="password" autocomplete="${ac}" placeholder="${ph}">`;
  }
  if (mode === 'register') html += refInput();
  html += errLine() + `<button class="btn" id="go" type="button">${m.btn}</button>`;
  const links = [];
  if (mode === 'login') links.push(['forgot', T.forgotLink]);
  if (mode === 'verify') links.push(['resend', T.resendLink]);
  if (is('verify', 'forgot', 'reset')) links.push(['login', T.backLogin]);
  if (links.length)
    html += '<div class="ac-links">' + links.map(([k, t]) => `<button type="button" class="lnk" data-l="${k}">${t}</button>`).join('') + '</div>';
  html += footer();

  return show('auth', html, (el) => {
    const $ = (s) => el.querySelector(s);
    const canvas = $('.ac-dino canvas');
    if (canvas) paintDino(canvas, 1, 'idle');
    const typed = () => ($('#em') ? $('#em').value.trim().toLowerCase() : email);

    $('#back').addEventListener('click', () => {
      if (is('verify', 'forgot', 'reset')) authScreen('login', gate, typed());
      else if (gate) replayIntro(mode, email);
      else home();
    });
    el.querySelectorAll('.ac-tab button').forEach((b) =>
      b.addEventListener('click', () => b.dataset.k !== mode && authScreen(b.dataset.k, gate, typed())),
    );
    const toPhone = el.querySelector('.ac-way [data-k="phone"]');
    if (toPhone) toPhone.addEventListener('click', () => phoneScreen(gate, 'phone', '', false));
    refBind(el);

    el.querySelectorAll('[data-l]').forEach((b) =>
      b.addEventListener('click', async () => {
        if (b.dataset.l === 'forgot') return authScreen('forgot', gate, typed());
        if (b.dataset.l === 'login') return authScreen('login', gate, typed());
        const { st } = await A('POST', '/api/auth/resend', { email });
        toast(st === 200 ? T.resent : T.later);
      }),
    );

    const err = $('#err');
    const go = $('#go');
    onSubmit(el, go, async () => {
      err.textContent = '';
      const f = {
        email: typed(),
        password: $('#pw') ? $('#pw').value : '',
        // Codes typed on a Persian keyboard arrive in Persian digits.
        code: $('#code') ? enNum($('#code').value) : '',
      };
      const bad = authCheck(mode, f);
      if (bad) {
        err.textContent = bad;
        return;
      }
      const body = {
        register: { email: f.email, password: f.password },
        login: { email: f.email, password: f.password },
        verify: { email, code: f.code },
        forgot: { email: f.email },
        reset: { email: f.email, code: f.code, password: f.password },
      }[mode];
      const { st, j } = await A('POST', '/api/auth/' + mode, body);
      const to = mode === 'verify' ? email : f.email;
      if (st === 200 || st === 201) {
        if (mode === 'register') return authScreen('verify', gate, to);
        if (mode === 'forgot') return authScreen('reset', gate, to);
        if (mode === 'reset') {
          toast(T.resetDone);
          return authScreen('login', gate, to);
        }
        if (j.logged_in === true) return completeSignIn();
        if (mode === 'verify') return authScreen('login', gate, to);
      } else if (j.error === 'unverified') {
        return authScreen('verify', gate, to);
      }
      err.textContent = authErr(st, j.error);
    });
    const first = $('#em') && !$('#em').value ? $('#em') : $('#code') || $('#pw');
    if (first) first.focus();
  });
}

// ---- phone screens --------------------------------------------------------------------------

// Asks for a texted code; on success starts the resend cool-down and gives the number as the
// service wrote it.
async function sendCode(phone, link) {
  const { st, j } = await A('POST', link ? '/api/me/phone/send' : '/api/auth/phone/send', { phone });
  if (st !== 200) return { msg: phoneErr(st, j.error) };
  S.cool = coolUntil(j.retry_after, Date.now());
  return { phone: typeof j.phone === 'string' && j.phone ? j.phone : phone };
}

export function phoneScreen(gate, step = 'phone', phone = '', link = false) {
  const code = step === 'code';
  const num = `<bdi class="ltr">${fa(esc(phone))}</bdi>`;
  let html =
    hdr(link ? T.phoneTitleLink : T.phoneTitle, true, '') +
    '<div class="ac-top">' +
    tile('phone', 76) +
    `<h1 class="hl">${code ? T.codeHead : link ? T.phoneHeadLink : T.phoneHead}</h1>` +
    `<p class="sub">${
      code ? `کد ۵ رقمی به شماره‌ی ${num} پیامک شد و تا ۵ دقیقه معتبره.` : link ? T.phoneSubLink : T.phoneSub
    }</p>` +
    '</div>';
  if (!link) html += giftBanner();
  if (!code && !link) html += seg('ac-way', [['phone', T.tabPhone], ['email', T.tabEmail]], 'phone');
  html += code
    ? `<input class="fld ltr ac-code" id="code" inputmode="numeric" maxlength="5" autocomplete="one-time-code" placeholder="${T.phCode5}">`
    : `<input class="fld ltr" id="ph" type="tel" autocomplete="tel" placeholder="${T.phPhone}" value="${esc(phone)}">`;
  if (!code && !link) html += refInput();
  html += errLine() + `<button class="btn" id="go" type="button">${code ? (link ? T.confirm : T.confirmIn) : T.sendCode}</button>`;
  if (code)
    html +=
      '<div class="ac-links">' +
      `<button type="button" class="lnk" data-l="resend">${T.resendLink}</button>` +
      `<button type="button" class="lnk" data-l="change">${T.changeNum}</button>` +
      '</div>';
  html += footer();

  return show('auth', html, (el) => {
    const $ = (s) => el.querySelector(s);
    const err = $('#err');
    $('#back').addEventListener('click', () => {
      if (code) phoneScreen(gate, 'phone', phone, link);
      else if (link) account();
      else if (gate) authScreen('register', true);
      else home();
    });
    const toEmail = el.querySelector('.ac-way [data-k="email"]');
    if (toEmail) toEmail.addEventListener('click', () => authScreen(gate ? 'register' : 'login', gate));
    refBind(el);

    el.querySelectorAll('[data-l]').forEach((b) =>
      b.addEventListener('click', async () => {
        if (b.dataset.l === 'change') return phoneScreen(gate, 'phone', phone, link);
        const left = coolLeft(S.cool, Date.now());
        if (left > 0) return toast(T.coolA + fa(left) + T.coolB);
        const r = await sendCode(phone, link);
        if (r.msg) err.textContent = r.msg;
        else toast(T.texted);
      }),
    );

    onSubmit(el, $('#go'), async () => {
      err.textContent = '';
      if (!code) {
        const n = enNum($('#ph').value);
        if (n.length < 10) {
          err.textContent = T.shortPhone;
          return;
        }
        const r = await sendCode(n, link);
        if (r.msg) err.textContent = r.msg;
        else phoneScreen(gate, 'code', r.phone, link);
        return;
      }
      const c = enNum($('#code').value);
      if (!/^[0-9]{5}$/.test(c)) {
        err.textContent = T.shortCode5;
        return;
      }
      const { st, j } = await A('POST', link ? '/api/me/phone/verify' : '/api/auth/phone/verify', { phone, code: c });
      if (st !== 200) {
        err.textContent = phoneErr(st, j.error);
        return;
      }
      if (!link) return completeSignIn();
      toast(T.linked);
      let signedIn = true;
      try {
        await loadMe();
      } catch (e) {
        signedIn = !(e instanceof Abort);
      }
      if (signedIn) account();
    });
    ($('#code') || $('#ph')).focus();
  });
}

// ---- welcome gift ---------------------------------------------------------------------------

export function welcome() {
  modal(
    tile('bolt', 72, 'glow-tile') +
      `<h2 class="m-h">${T.welHead}</h2>` +
      `<p class="m-p">${T.welText}</p>` +
      `<div class="m-btns"><button class="btn" id="wgo" type="button">${T.welBtn}</button></div>`,
    (box, close) => {
      box.querySelector('#wgo').addEventListener('click', async () => {
        close();
        try {
          await loadMe();
          // The user may have moved on while the account loaded; only home is redrawn.
          if (S.screen === 'home') home();
        } catch {}
      });
    },
  );
}

export const welcomeGift = welcome;

// ---- account screen -------------------------------------------------------------------------

function row(label, value) {
  return `<div class="ac-row"><span class="ac-k">${label}</span><span class="ac-v">${value}</span></div>`;
}

function menuItem(k, icon, label, cls = '') {
  return `<button type="button" class="ac-item ${cls}" data-m="${k}">${svg(icon)}<span>${label}</span>${cls ? '' : svg('chev')}</button>`;
}

// Signs out: resolvers back first (so the machine is not left on ours), then the session.
async function signOut() {
  if (S.st && S.st.connected) {
    await L('disconnect');
    S.st.connected = false;
  }
  await L('logout');
  S.st = await LS();
  S.me = null;
  S.pro = [];
  if (S.cfg && S.cfg.phone_login) phoneScreen(true, 'phone', '', false);
  else authScreen('login', true);
}

export function account() {
  const v = acctView(S.me, S.st);
  const shown = v.hasEmail ? esc(v.email) : fa(esc(v.email || v.phone));
  let html =
    hdr(T.acctTitle, true, '') +
    '<div class="ac-id">' +
    `<div class="ac-avatar">${v.hasEmail ? esc(v.letter) : svg('phone')}</div>` +
    `<div class="ac-mail ltr">${shown}</div>` +
    '</div>' +
    '<div class="card ac-rows">';
  if (v.hasEmail && v.phone) html += row(T.mobile, `<bdi class="ltr">${fa(esc(v.phone))}</bdi>`);
  html += row(T.status, v.vip ? '<span class="pill">PRO</span>' : `<span class="pill warn">${T.noSub}</span>`);
  if (v.vip) html += row(T.left, `${fa(v.days)} ${T.day}`);
  html += '</div>';
  if (v.vip) {
    html +=
      '<div class="card ac-pro">' +
      `<div class="ac-pro-t">${T.proActive}</div>` +
      `<div class="ac-days">${fa(v.days)}</div>` +
      `<div class="ac-days-l">${T.daysLeft}</div>` +
      `<div class="bar ac-bar"><i style="width:${v.share === null ? 0 : v.share.toFixed(1)}%"></i></div>` +
      (v.end ? `<div class="ac-end">${T.ends}${esc(v.end)}</div>` : '') +
      '</div>';
  }
  html +=
    '<div class="ac-menu">' +
    menuItem('servers', 'target', T.mServers) +
    menuItem('pro', 'crown', v.vip ? T.mRenew : T.mBuy) +
    menuItem('invite', 'plusc', T.mInvite) +
    menuItem('seller', 'chat', T.mSeller) +
    (!v.phone && S.cfg && S.cfg.phone_login ? menuItem('phone', 'phone', T.mPhone) : '') +
    (v.hasEmail ? menuItem('pass', 'key', T.mPass) : '') +
    menuItem('out', 'out', T.mOut, 'bad') +
    '</div>' +
    footer();

  return show('account', html, (el) => {
    el.querySelector('#back').addEventListener('click', () => home());
    let pending = false;
    const act = {
      servers: () => servers(),
      pro: () => proScreen(),
      invite: () => referral(),
      seller: () => sellerScreen(),
      phone: () => phoneScreen(false, 'phone', '', true),
      pass: async () => {
        const { st } = await A('POST', '/api/auth/forgot', { email: v.email });
        if (st === 200) authScreen('reset', false, v.email);
        else toast(T.later);
      },
      out: signOut,
    };
    el.querySelectorAll('[data-m]').forEach((b) =>
      b.addEventListener('click', async () => {
        if (pending) return;
        pending = true;
        try {
          await act[b.dataset.m]();
        } finally {
          pending = false;
        }
      }),
    );
  });
}
