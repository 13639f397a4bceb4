// Plans and payments: the PRO plans with the partner code, online payment through the
// service's gateway in the default browser, and card-to-card transfer confirmed by a receipt
// photo. The service decides prices, discounts and approvals; the page shows them, starts
// payments and waits for the outcome.
import { html, nothing } from 'lit-html';
import { L, A, SECRET } from '../req.js';
import { S, setMe, setPro } from '../state.js';
import { register, go } from '../nav.js';
import { fa, toman } from '../fmt.js';
import { toast, show, busy, copy } from '../ui.js';
import { svg } from '../icons.js';
import {
  T,
  plansView,
  partnerView,
  defaultPick,
  priceOf,
  payNote,
  payButtons,
  partnerMsg,
  payStartMsg,
  orderMsg,
  receiptProblem,
  receiptMsg,
  cardFmt,
  cardDigits,
  paidNow,
  RECEIPT_TYPES,
  WATCH_MS,
  WATCH_POLLS,
  ORDER_MS,
} from './plans_rules.js';

export { cardFmt };

// The one payment watch and the one order poller: each new one stops the one before.
let watch = 0;
let poller = 0;

function closeBtn(onClick) {
  return html`<div class="pl-top">
    <button class="rnd" id="close" type="button" aria-label="بستن" @click=${onClick}>${svg('x')}</button>
  </div>`;
}

// Fetches the account and the PRO resolvers after a payment went through.
async function refreshAccount() {
  const [me, dns] = await Promise.all([A('GET', '/api/me'), A('GET', '/api/dns')]);
  if (me.st === 200) setMe(me.j);
  setPro(dns.st === 200 ? dns.j.servers : []);
}

// ---- plans screen ---------------------------------------------------------------------------

function priceView(plan, partner) {
  const p = priceOf(plan, partner);
  if (p.old !== undefined) return html`<s class="pl-old">${toman(p.old)}</s> ${toman(p.now)}`;
  if (p.now !== undefined) return toman(p.now);
  return fa(p.text);
}

function planCard(plan, i, sel, partner, pick) {
  return html`<button class=${`pl-plan${i === sel ? ' on' : ''}`} type="button" data-i=${i}
    aria-pressed=${i === sel ? 'true' : 'false'} @click=${pick}>
    <span class="pl-name">${plan.title ?? ''}</span>
    <span class="pl-price">${priceView(plan, partner)}</span>
    <span class="pl-unit">${T.toman}${plan.badge ? html` · <span class="pl-badge">${plan.badge}</span>` : nothing}</span>
  </button>`;
}

function partnerBox(partner, send) {
  if (partner.bound) {
    return html`<div class="card pl-partner bound">
      <b>${T.partner}</b> <bdi class="ltr pl-code">${partner.code}</bdi> ${T.partnerOn} ${fa(partner.discount)}${T.partnerPct}
    </div>`;
  }
  if (!partner.enabled) return nothing;
  const pct = partner.discount ? `${fa(partner.discount)}٪ تخفیف` : 'تخفیف';
  const onKey = (e) => {
    if (e.key === 'Enter' && !e.isComposing) e.target.closest('.pl-partner').querySelector('#pcodeB').click();
  };
  return html`<div class="card pl-partner">
    <div class="pl-partner-t">${T.partner}</div>
    <p class="pl-partner-p">اگر کد همکار (کد یوتیوبر یا کانالی که معرفی‌ات کرده) داری، واردش کن تا ${pct} روی تمام خریدهایت بگیری.</p>
    <div class="pl-code-row">
      <input class="fld ltr pl-code-in" id="pcode" maxlength="20" autocomplete="off" spellcheck="false"
        placeholder=${T.partnerPh} aria-label=${T.partnerPh} @keydown=${onKey}>
      <button class="btn ghost pl-code-btn" id="pcodeB" type="button" @click=${send}>${T.partnerSend}</button>
    </div>
  </div>`;
}

function plansScreenView(view, partner, sel, offline, on) {
  const me = S.me || {};
  const sub = me.vip === true;
  const hero = view.hero;
  const btns = payButtons(S.pay, S.c2c, view.plans.length > 0, sub);
  return html`${closeBtn(() => go('home'))}
    <div class="pl-pro" dir="ltr">PRO</div>
    <h1 class="pl-h">${hero.title}</h1>
    <h2 class="pl-h mu">${hero.subtitle}</h2>
    <div class="card pl-feats">
      ${hero.features.map((f) => html`<div class="pl-feat"><i>${svg('check', 14)}</i><span>${f}</span></div>`)}
    </div>
    ${sub
      ? html`<div class="pl-active">${svg('check', 16)}<span>${T.active}${fa(Number(me.days_left) || 0)} ${T.daysLeft}</span></div>`
      : nothing}
    ${view.plans.length
      ? html`<div class="pl-grid">${view.plans.map((p, i) => planCard(p, i, sel, partner, on.pick(i)))}</div>`
      : nothing}
    ${partnerBox(partner, on.partner)}
    ${offline ? html`<p class="pl-note pl-off">${T.offline}</p>` : html`<p class="pl-note">${payNote(S.pay, S.c2c)}</p>`}
    <div class="pl-bar">
      ${btns.map(
        (b) => html`<button class=${`btn${b.ghost ? ' ghost pl-alt' : ''}`} id=${b.id} type="button" @click=${on[b.id]}>${b.label}</button>`,
      )}
    </div>`;
}

// The plans screen. Its three loads may fail: then it shows the defaults and still opens.
export async function proScreen() {
  const loading = show('pro', html`${closeBtn(() => go('home'))}<div class="pl-wait">${T.loading}</div>`);
  const [plans, me, seller] = await Promise.all([
    A('GET', '/api/plans'),
    A('GET', '/api/me'),
    A('GET', '/api/seller/me'),
  ]);
  if (me.st === 200) setMe(me.j);
  // The user may have left while the loads ran.
  if (!loading.isConnected) return;
  const view = plansView(plans.st, plans.j);
  const partner = partnerView(seller.st, seller.j);
  let sel = defaultPick(view.plans);
  let el = null;
  const on = {
    // Only the selection changes: the cards are marked again in place, so the scroll position
    // and a half-typed partner code stay as they are.
    pick: (i) => () => {
      sel = i;
      for (const c of el.querySelectorAll('.pl-plan')) {
        const mine = Number(c.dataset.i) === i;
        c.classList.toggle('on', mine);
        c.setAttribute('aria-pressed', mine ? 'true' : 'false');
      }
    },
    partner: (e) => sendPartner(e.currentTarget, el),
    buy: (e) => busy(e.currentTarget, T.toGateway, () => payOnline(view.plans[sel])),
    c2c: () => c2cScreen(view.plans[sel]),
    ask: () => go('support'),
  };
  el = show('pro', plansScreenView(view, partner, sel, plans.st === -1, on));
}
register('pro', proScreen);

async function sendPartner(btn, el) {
  const v = el.querySelector('#pcode').value.trim();
  if (v.length < 3) return toast(T.partnerShort);
  let r = null;
  await busy(btn, '', async () => {
    r = await A('POST', '/api/seller/code', { code: v });
  });
  if (!r || r.st === 426) return;
  toast(partnerMsg(r.st, r.j));
  if (r.st === 200 && el.isConnected) proScreen();
}

// ---- online payment -------------------------------------------------------------------------

async function payOnline(plan) {
  const { st, j } = await A('POST', '/api/pay/start', { sku: plan.sku });
  if (st === 426) return;
  if (st !== 200 || !j.url) return toast(payStartMsg(j));
  // The client decides what it may open; the address goes to it as the service gave it.
  let opened;
  try {
    opened = await L('openurl', { url: j.url });
  } catch {
    opened = null;
  }
  if (!opened || opened.ok !== true) return toast(T.payFail);
  toast(T.backAfter);
  waitPaid();
}

// Watches the account every 5 s for up to 400 s while the plans screen is up, and shows the
// subscription once the payment has gone through. A payment never confirmed ends it silently.
export function waitPaid() {
  const id = ++watch;
  const wasVip = !!(S.me && S.me.vip === true);
  const daysBefore = wasVip ? Number(S.me.days_left) || 0 : 0;
  let polls = 0;
  // A slow answer may overlap the next poll; the first one that shows the payment ends the
  // watch, and later answers find it ended.
  const timer = setInterval(async () => {
    polls++;
    if (id !== watch || polls > WATCH_POLLS || S.screen !== 'pro') return clearInterval(timer);
    const r = await A('GET', '/api/me');
    if (id !== watch || !paidNow(r.st, r.j, wasVip, daysBefore)) return;
    watch++;
    clearInterval(timer);
    setMe(r.j);
    const dns = await A('GET', '/api/dns');
    setPro(dns.st === 200 ? dns.j.servers : []);
    toast(T.paid);
    if (S.screen === 'pro') proScreen();
  }, WATCH_MS);
}

// ---- card-to-card ---------------------------------------------------------------------------

function orderView(order, plan, on) {
  const title = order.title || plan.title || '';
  const days = order.days ?? plan.days;
  const hasDays = days !== undefined && days !== null && days !== '';
  return html`${closeBtn(() => proScreen())}
    <h1 class="hl">${T.c2cHead}</h1>
    <p class="sub">${title}${hasDays ? `، ${fa(days)} ${T.dayWord}` : ''}</p>
    <div class="card pl-amount">
      <div class="pl-lbl">${T.exact}</div>
      <div class="pl-sum"><b>${toman(order.amount_toman)}</b> <span>${T.toman}</span></div>
      <div class="pl-warn">${T.exactNote}</div>
    </div>
    <div class="card pl-cardbox">
      <div class="pl-lbl">${T.toCard}</div>
      <div class="pl-cardno" dir="ltr">${cardFmt(order.card)}</div>
      <div class="pl-holder">${T.holder} <bdi>${order.holder ?? ''}</bdi></div>
      <button class="btn ghost pl-copy" id="copy" type="button" @click=${on.copy}>${T.copy}</button>
    </div>
    <p class="pl-how">${T.howTo}</p>
    <input type="file" id="rcpt" accept=${RECEIPT_TYPES.join(',')} hidden aria-label=${T.sendReceipt} @change=${on.file}>
    <div class="pl-bar"><button class="btn" id="send" type="button" @click=${on.send}>${T.sendReceipt}</button></div>`;
}

// Sends the receipt's bytes as they are, with the file's own type; the reply's status, or -1.
async function uploadReceipt(id, file) {
  try {
    const r = await fetch(`/api/c2c/order/${encodeURIComponent(id)}/receipt`, {
      method: 'POST',
      headers: { 'X-VX': SECRET, 'Content-Type': file.type },
      body: file,
    });
    const j = await r.json();
    return j && typeof j._status === 'number' ? j._status : -1;
  } catch {
    return -1;
  }
}

// Orders the plan for card-to-card payment and shows where to pay, or the waiting screen when
// an order of this account is already under review.
export async function c2cScreen(plan) {
  poller++;
  const loading = show('c2c', html`<div class="pl-wait">${T.ordering}</div>`);
  const { st, j } = await A('POST', '/api/c2c/order', { sku: plan.sku });
  if (!loading.isConnected) return;
  if (st === 409 && j.id !== undefined && j.id !== null && j.id !== '') return c2cWait(j.id);
  if (st !== 200) {
    toast(orderMsg(j));
    return proScreen();
  }
  if (j.status === 'review') return c2cWait(j.id);

  let el = null;
  const on = {
    // Kept left to right as one piece, so the right-to-left toast does not reverse the groups.
    copy: () => copy(cardDigits(j.card), T.copied, `\u2066${cardFmt(j.card)}\u2069`),
    send: (e) => {
      if (!e.currentTarget.disabled) el.querySelector('#rcpt').click();
    },
    file: async (e) => {
      const pick = e.currentTarget;
      const file = pick.files && pick.files[0];
      if (!file) return;
      const bad = receiptProblem(file);
      if (bad) {
        pick.value = '';
        return toast(bad);
      }
      let code = -1;
      await busy(el.querySelector('#send'), T.sending, async () => {
        code = await uploadReceipt(j.id, file);
      });
      pick.value = '';
      if (code === 200) {
        if (el.isConnected) c2cWait(j.id);
      } else {
        toast(receiptMsg(code));
      }
    },
  };
  el = show('c2c', orderView(j, plan, on));
}

// The waiting screen of an order under review: polls it every 10 s while it is shown, until
// it is approved or rejected.
export function c2cWait(id) {
  const me = ++poller;
  const el = show(
    'c2c',
    html`${closeBtn(() => go('home'))}
      <div class="pl-waitbox">
        <div class="pl-emoji" aria-hidden="true">🧾</div>
        <h1 class="hl" id="wh">${T.waitHead}</h1>
        <p class="sub" id="wt" aria-live="polite">${T.waitText}</p>
      </div>`,
  );
  const here = () => me === poller && el.isConnected && S.screen === 'c2c';
  // As with the payment watch, the first answer that decides ends the polling.
  const timer = setInterval(async () => {
    if (!here()) return clearInterval(timer);
    const r = await A('GET', `/api/c2c/order/${encodeURIComponent(id)}`);
    if (!here() || r.st !== 200) return;
    if (r.j.status === 'approved') {
      clearInterval(timer);
      poller++;
      await refreshAccount();
      toast(T.approved);
      if (el.isConnected) proScreen();
    } else if (r.j.status === 'rejected') {
      clearInterval(timer);
      poller++;
      el.querySelector('#wh').textContent = T.rejHead;
      el.querySelector('#wt').textContent = T.rejText;
    }
  }, ORDER_MS);
  return el;
}
