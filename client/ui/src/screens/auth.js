// The sign-in gate: e-mail and phone sign-in, verification and password reset, the referral
// code given at sign-up, loading the account, and the welcome gift.
//
// Gate mode (`gate`) is passed from screen to screen: it is true while nobody is signed in, and
// then no way leads to home. The service's session token never reaches the page (the relay
// keeps it). A reply checks that the opening of the screen that asked is still shown before it
// draws; a reply that signed the user in is honoured wherever the user went meanwhile.
import { html, nothing } from 'lit-html';
import { L, LS, A, Abort } from '../req.js';
import { S, setLocal, patchLocal, setMe, setPro, setPayments, setCool, setRefP, signedOut } from '../state.js';
import { register, go } from '../nav.js';
import { fa } from '../fmt.js';
import { toast, show, leave, hdr, modal, tile, errLine, busy, overlayOpen } from '../ui.js';
import { svg } from '../icons.js';
import { paintDino } from '../mascot.js';
import { runIntro, introRunning } from '../intro.js';
import { sget, sset, sdel } from '../store.js';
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
} from './account_rules.js';

const REF_KEY = 'vx_ref';

// The makers' credit line, with this year of the Persian calendar.
export function footer() {
  let year = '';
  try {
    year = ' · ' + new Intl.DateTimeFormat('fa-IR-u-ca-persian', { year: 'numeric' }).format(new Date());
  } catch {}
  return html`<div class="foot ac-foot">ساخته‌ی تیم verdanox${year}</div>`;
}

// A segmented switch: items [key, label, onClick]; the current one is pressed.
function seg(cls, label, items, current) {
  return html`<div class=${`seg ${cls}`} role="group" aria-label=${label}>
    ${items.map(
      ([k, text, onClick]) =>
        html`<button type="button" data-k=${k} class=${k === current ? 'on' : ''}
          aria-pressed=${k === current ? 'true' : 'false'} @click=${onClick}>${text}</button>`,
    )}
  </div>`;
}

function giftBanner() {
  return html`<div class="gift">${svg('bolt')}<span>${T.gift}</span></div>`;
}

// A text field labelled by its placeholder (the screens show no other label).
function field(id, label, { cls = 'fld', type = 'text', value = '', ...more } = {}) {
  return html`<input class=${cls} id=${id} type=${type} placeholder=${label} aria-label=${label}
    .value=${value} autocomplete=${more.autocomplete ?? 'off'} spellcheck="false"
    inputmode=${more.inputmode ?? nothing} maxlength=${more.maxlength ?? nothing}>`;
}

// The sign-in screens submit on Enter wherever the focus is (on the page itself, say), unless it
// is on a button, which keeps Enter for itself, or something covers the screen.
let submitter = null;

document.addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' || e.isComposing || !submitter) return;
  const { el, btn, run } = submitter;
  if (!el.isConnected || overlayOpen() || introRunning()) return;
  if (e.target instanceof Element && e.target.closest('button, a, [role="button"]')) return;
  e.preventDefault();
  busy(btn, T.wait, run);
});

function onSubmit(el, btn, run) {
  btn.addEventListener('click', () => busy(btn, T.wait, run));
  submitter = { el, btn, run };
}

// A link that sends something to the service: one request at a time.
function once(link, step) {
  return busy(link, '', step);
}

// ---- pending referral code ------------------------------------------------------------------

function refGet() {
  return sget(REF_KEY) || S.refP || '';
}

function refSet(v) {
  const code = refNorm(v);
  setRefP(code);
  if (code) sset(REF_KEY, code);
  else sdel(REF_KEY);
}

export function refInput() {
  return html`${field('ref', T.phRef, { cls: 'fld ltr ac-ref', value: refGet(), maxlength: 12 })}
    <div class="ac-hint">${T.refHint}</div>`;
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

// The service no longer knows the session: the page is signed out and shows the gate's e-mail
// sign-in.
function sessionGone() {
  signedOut();
  authScreen('login', true);
}

// Loads the account, the payment switches and the PRO resolvers. When the service refuses the
// session it opens the gate and throws Abort, which ends the caller without a word.
export async function loadMe() {
  const { st, j } = await A('GET', '/api/me');
  if (st === 401 || st === 403) {
    sessionGone();
    throw new Abort();
  }
  if (st === 200) setMe(j);
  const [pay, c2c, dns] = await Promise.all([
    A('GET', '/api/pay/status'),
    A('GET', '/api/c2c/status'),
    A('GET', '/api/dns'),
  ]);
  setPayments(pay.j.enabled, c2c.j.enabled);
  setPro(dns.st === 200 ? dns.j.servers : []);
}
register('loadMe', loadMe);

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
  setLocal(await LS());
  if (!(await loadOrGate()) || S.blocked) return;
  refFlush();
  go('home');
  if (S.st.welcome) {
    welcome();
    await L('set', { welcome: false });
    patchLocal({ welcome: false });
  }
}

// A reply said the user is now signed in. The screen that asked may have been left: for the
// intro replay, which looks at the state when it ends; for another sign-in screen, which the
// sign-in then replaces as it would have replaced the one that asked.
function signedIn(el) {
  if (el.isConnected || S.screen === 'auth') return completeSignIn();
}

// The gate: the phone screen when phone sign-in is offered, else the e-mail screen in mode.
export function gateScreen(mode = 'login') {
  if (S.cfg && S.cfg.phone_login) return phoneScreen(true, 'phone', '', false);
  return authScreen(mode, true);
}
register('gate', gateScreen);

// ---- e-mail screens -------------------------------------------------------------------------

function verifySub(email) {
  return html`کد ۶ رقمی به <bdi class="ltr">${email}</bdi> ارسال شد؛ اینجا واردش کن.`;
}

// Plays the intro again from the entry screen, then comes back to it; or, when a sign-in that
// was still on its way finished meanwhile, goes on as signed in.
async function replayIntro(mode, email) {
  leave('intro');
  await L('set', { intro_seen: false });
  await runIntro();
  await L('set', { intro_seen: true });
  setLocal(await LS());
  if (S.st.logged_in) return completeSignIn();
  authScreen(mode, true, email);
}

const BODIES = {
  register: (f) => ({ email: f.email, password: f.password }),
  login: (f) => ({ email: f.email, password: f.password }),
  verify: (f, email) => ({ email, code: f.code }),
  forgot: (f) => ({ email: f.email }),
  reset: (f) => ({ email: f.email, code: f.code, password: f.password }),
};

function authView(mode, gate, email) {
  const m = MODES[mode];
  const is = (...modes) => modes.includes(mode);
  const entry = is('login', 'register');
  const typed = () => {
    const em = document.getElementById('em');
    return em ? em.value.trim().toLowerCase() : email;
  };
  const tab = (k) => () => k !== mode && authScreen(k, gate, typed());
  const links = [];
  if (mode === 'login') links.push(['forgot', T.forgotLink, () => authScreen('forgot', gate, typed())]);
  if (mode === 'verify') links.push(['resend', T.resendLink, (e) => resendMail(e.currentTarget, email)]);
  if (is('verify', 'forgot', 'reset')) links.push(['login', T.backLogin, () => authScreen('login', gate, typed())]);
  const ph = mode === 'reset' ? T.phPassNew : mode === 'register' ? T.phPassReg : T.phPass;
  return html`${hdr(T.acctTitle, true)}
    <div class="ac-top">
      <div class="tile ac-dino"><canvas></canvas></div>
      <h1 class="hl">${m.head}</h1>
      <p class="sub">${mode === 'verify' ? verifySub(email) : m.sub}</p>
    </div>
    ${is('register', 'verify') ? giftBanner() : nothing}
    ${entry && S.cfg && S.cfg.phone_login
      ? seg('ac-way', T.way, [['phone', T.tabPhone, () => phoneScreen(gate, 'phone', '', false)], ['email', T.tabEmail, () => {}]], 'email')
      : nothing}
    ${entry ? seg('ac-tab', T.acctTitle, [['login', T.tabLogin, tab('login')], ['register', T.tabRegister, tab('register')]], mode) : nothing}
    ${is('verify') ? nothing : field('em', T.phEmail, { cls: 'fld ltr', type: 'email', value: email, autocomplete: 'email' })}
    ${is('verify', 'reset')
      ? field('code', T.phCode6, { cls: 'fld ltr ac-code', inputmode: 'numeric', maxlength: 6, autocomplete: 'one-time-code' })
      : nothing}
    ${is('login', 'register', 'reset')
      ? field('pw', ph, { type: 'password', autocomplete: mode === 'login' ? 'current-password' : 'new-password' })
      : nothing}
    ${mode === 'register' ? refInput() : nothing}
    ${errLine()}
    <button class="btn" id="go" type="button">${m.btn}</button>
    ${links.length
      ? html`<div class="ac-links">
          ${links.map(([k, text, onClick]) => html`<button type="button" class="lnk" data-l=${k} @click=${onClick}>${text}</button>`)}
        </div>`
      : nothing}
    ${footer()}`;
}

async function resendMail(link, email) {
  await once(link, async () => {
    const { st } = await A('POST', '/api/auth/resend', { email });
    if (st !== 426) toast(st === 200 ? T.resent : T.later);
  });
}

export function authScreen(mode, gate, email = '') {
  if (mode === 'phone') return phoneScreen(gate, 'phone', '', false);
  return show('auth', authView(mode, gate, email), (el) => {
    const $ = (sel) => el.querySelector(sel);
    paintDino($('.ac-dino canvas'), 1, 'idle');
    const typed = () => ($('#em') ? $('#em').value.trim().toLowerCase() : email);
    $('#back').addEventListener('click', () => {
      if (['verify', 'forgot', 'reset'].includes(mode)) authScreen('login', gate, typed());
      else if (gate) replayIntro(mode, email);
      else go('home');
    });
    refBind(el);
    const err = $('#err');
    onSubmit(el, $('#go'), async () => {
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
      const { st, j } = await A('POST', '/api/auth/' + mode, BODIES[mode](f, email));
      const ok = st === 200 || st === 201;
      if (ok && j.logged_in === true) return signedIn(el);
      if (!el.isConnected) return;
      const to = mode === 'verify' ? email : f.email;
      if (ok) {
        if (mode === 'register') return authScreen('verify', gate, to);
        if (mode === 'forgot') return authScreen('reset', gate, to);
        if (mode === 'reset') {
          toast(T.resetDone);
          return authScreen('login', gate, to);
        }
        if (mode === 'verify') return authScreen('login', gate, to);
      } else if (j.error === 'unverified') {
        return authScreen('verify', gate, to);
      }
      if (st !== 426) err.textContent = authErr(st, j.error);
    });
    const first = $('#em') && !$('#em').value ? $('#em') : $('#code') || $('#pw');
    if (first) first.focus();
  });
}
register('auth', authScreen);

// ---- phone screens --------------------------------------------------------------------------

// Asks for a texted code; on success starts the resend cool-down and gives the number as the
// service wrote it. A linking call that finds the session gone gives gone.
async function sendCode(phone, link) {
  const { st, j } = await A('POST', link ? '/api/me/phone/send' : '/api/auth/phone/send', { phone });
  if (link && (st === 401 || st === 403)) return { gone: true };
  if (st !== 200) return { msg: st === 426 ? '' : phoneErr(st, j.error) };
  setCool(coolUntil(j.retry_after, Date.now()));
  return { phone: typeof j.phone === 'string' && j.phone ? j.phone : phone };
}

function phoneView(gate, step, phone, link) {
  const code = step === 'code';
  const num = html`<bdi class="ltr">${fa(phone)}</bdi>`;
  const sub = code ? html`کد ۵ رقمی به شماره‌ی ${num} پیامک شد و تا ۵ دقیقه معتبره.` : link ? T.phoneSubLink : T.phoneSub;
  return html`${hdr(link ? T.phoneTitleLink : T.phoneTitle, true)}
    <div class="ac-top">
      ${tile('phone', 76)}
      <h1 class="hl">${code ? T.codeHead : link ? T.phoneHeadLink : T.phoneHead}</h1>
      <p class="sub">${sub}</p>
    </div>
    ${link ? nothing : giftBanner()}
    ${!code && !link
      ? seg('ac-way', T.way, [['phone', T.tabPhone, () => {}], ['email', T.tabEmail, () => authScreen(gate ? 'register' : 'login', gate)]], 'phone')
      : nothing}
    ${code
      ? field('code', T.phCode5, { cls: 'fld ltr ac-code', inputmode: 'numeric', maxlength: 5, autocomplete: 'one-time-code' })
      : field('ph', T.phPhone, { cls: 'fld ltr', type: 'tel', value: phone, autocomplete: 'tel', inputmode: 'tel' })}
    ${!code && !link ? refInput() : nothing}
    ${errLine()}
    <button class="btn" id="go" type="button">${code ? (link ? T.confirm : T.confirmIn) : T.sendCode}</button>
    ${code
      ? html`<div class="ac-links">
          <button type="button" class="lnk" data-l="resend">${T.resendLink}</button>
          <button type="button" class="lnk" data-l="change" @click=${() => phoneScreen(gate, 'phone', phone, link)}>${T.changeNum}</button>
        </div>`
      : nothing}
    ${footer()}`;
}

export function phoneScreen(gate, step = 'phone', phone = '', link = false) {
  const code = step === 'code';
  return show('auth', phoneView(gate, step, phone, link), (el) => {
    const $ = (sel) => el.querySelector(sel);
    const err = $('#err');
    $('#back').addEventListener('click', () => {
      if (code) phoneScreen(gate, 'phone', phone, link);
      else if (link) go('account');
      else if (gate) authScreen('register', true);
      else go('home');
    });
    refBind(el);
    const resend = $('[data-l="resend"]');
    if (resend) {
      resend.addEventListener('click', () =>
        once(resend, async () => {
          const left = coolLeft(S.cool, Date.now());
          if (left > 0) return toast(T.coolA + fa(left) + T.coolB);
          const r = await sendCode(phone, link);
          if (r.gone) return sessionGone();
          if (!el.isConnected) return;
          if (r.msg) err.textContent = r.msg;
          else if (r.phone) toast(T.texted);
        }),
      );
    }
    onSubmit(el, $('#go'), async () => {
      err.textContent = '';
      if (!code) {
        const n = enNum($('#ph').value);
        if (n.length < 10) {
          err.textContent = T.shortPhone;
          return;
        }
        const r = await sendCode(n, link);
        if (r.gone) return sessionGone();
        if (!el.isConnected) return;
        if (r.msg) err.textContent = r.msg;
        else if (r.phone) phoneScreen(gate, 'code', r.phone, link);
        return;
      }
      const c = enNum($('#code').value);
      if (!/^[0-9]{5}$/.test(c)) {
        err.textContent = T.shortCode5;
        return;
      }
      const { st, j } = await A('POST', link ? '/api/me/phone/verify' : '/api/auth/phone/verify', { phone, code: c });
      if (link && (st === 401 || st === 403)) return sessionGone();
      if (st === 200 && !link) return signedIn(el);
      if (!el.isConnected) return;
      if (st !== 200) {
        if (st !== 426) err.textContent = phoneErr(st, j.error);
        return;
      }
      toast(T.linked);
      if ((await loadOrGate()) && el.isConnected) go('account');
    });
    ($('#code') || $('#ph')).focus();
  });
}
register('phone', phoneScreen);

// ---- welcome gift ---------------------------------------------------------------------------

export function welcome() {
  let close = () => {};
  const go2 = async () => {
    close();
    try {
      await loadMe();
      // The user may have moved on while the account loaded; only home is redrawn.
      go('drawHome');
    } catch {}
  };
  close = modal(html`${tile('bolt', 72, 'glow-tile')}
    <h2 class="m-h">${T.welHead}</h2>
    <p class="m-p">${T.welText}</p>
    <div class="m-btns"><button class="btn" id="wgo" type="button" @click=${go2}>${T.welBtn}</button></div>`);
}
register('welcome', welcome);
