// The account screen and sign-out.
import { html, nothing } from 'lit-html';
import { L, LS, A } from '../req.js';
import { S, setLocal, signedOut, clientIdle } from '../state.js';
import { register, go } from '../nav.js';
import { fa } from '../fmt.js';
import { toast, show, hdr } from '../ui.js';
import { svg } from '../icons.js';
import { footer, gateScreen, phoneScreen, authScreen } from './auth.js';
import { T, acctView } from './account_rules.js';

function row(label, value) {
  return html`<div class="ac-row"><span class="ac-k">${label}</span><span class="ac-v">${value}</span></div>`;
}

function menuItem(k, icon, label, cls = '') {
  return html`<button type="button" class=${`ac-item ${cls}`} data-m=${k}>
    ${svg(icon)}<span>${label}</span>${cls ? nothing : svg('chev')}
  </button>`;
}

// Signs out: resolvers back first (so the machine is not left on ours), then the session. A
// connect or disconnect still running is waited for, so that what it leaves behind is undone.
async function signOut() {
  await clientIdle();
  let connected = !!S.st?.connected;
  try {
    connected = !!(await LS()).connected;
  } catch {}
  if (connected) await go('disconnect');
  await L('logout');
  setLocal(await LS());
  signedOut();
  gateScreen('login');
}

function accountView(v) {
  const shown = v.hasEmail ? v.email : fa(v.email || v.phone);
  return html`${hdr(T.acctTitle, true)}
    <div class="ac-id">
      <div class="ac-avatar">${v.hasEmail ? v.letter : svg('phone')}</div>
      <div class="ac-mail ltr">${shown}</div>
    </div>
    <div class="card ac-rows">
      ${v.hasEmail && v.phone ? row(T.mobile, html`<bdi class="ltr">${fa(v.phone)}</bdi>`) : nothing}
      ${row(T.status, v.vip ? html`<span class="pill">PRO</span>` : html`<span class="pill warn">${T.noSub}</span>`)}
      ${v.vip ? row(T.left, `${fa(v.days)} ${T.day}`) : nothing}
    </div>
    ${v.vip
      ? html`<div class="card ac-pro">
          <div class="ac-pro-t">${T.proActive}</div>
          <div class="ac-days">${fa(v.days)}</div>
          <div class="ac-days-l">${T.daysLeft}</div>
          <div class="bar ac-bar"><i style=${`width:${v.share === null ? 0 : v.share.toFixed(1)}%`}></i></div>
          ${v.end ? html`<div class="ac-end">${T.ends}${v.end}</div>` : nothing}
        </div>`
      : nothing}
    <div class="ac-menu">
      ${menuItem('servers', 'target', T.mServers)} ${menuItem('pro', 'crown', v.vip ? T.mRenew : T.mBuy)}
      ${menuItem('invite', 'plusc', T.mInvite)} ${menuItem('seller', 'chat', T.mSeller)}
      ${!v.phone && S.cfg && S.cfg.phone_login ? menuItem('phone', 'phone', T.mPhone) : nothing}
      ${v.hasEmail ? menuItem('pass', 'key', T.mPass) : nothing} ${menuItem('out', 'out', T.mOut, 'bad')}
    </div>
    ${footer()}`;
}

export function account() {
  const v = acctView(S.me, S.st);
  return show('account', accountView(v), (el) => {
    el.querySelector('#back').addEventListener('click', () => go('home'));
    const act = {
      servers: () => go('servers'),
      pro: () => go('pro'),
      invite: () => go('referral'),
      seller: () => go('seller'),
      phone: () => phoneScreen(false, 'phone', '', true),
      pass: async () => {
        const { st } = await A('POST', '/api/auth/forgot', { email: v.email });
        if (!el.isConnected) return;
        if (st === 200) authScreen('reset', false, v.email);
        else if (st !== 426) toast(T.later);
      },
      out: signOut,
    };
    // One action at a time: a second press of sign-out (or any entry) while one runs does nothing.
    let pending = false;
    for (const b of el.querySelectorAll('[data-m]')) {
      b.addEventListener('click', async () => {
        if (pending) return;
        pending = true;
        b.setAttribute('aria-busy', 'true');
        try {
          await act[b.dataset.m]();
        } finally {
          pending = false;
          b.removeAttribute('aria-busy');
        }
      });
    }
  });
}
register('account', account);
