// Support and referral. Everything shown here is the service's data, reached through the relay
// and never stored by the page.
import { html, nothing, render } from 'lit-html';
import { A } from '../req.js';
import { S, setUnread } from '../state.js';
import { register, go } from '../nav.js';
import { fa } from '../fmt.js';
import { toast, show, hdr, busy, copy } from '../ui.js';
import { svg } from '../icons.js';
import { refErr, count, msgTime, newMessages, outgoing } from './support_rules.js';

const Z = '\u200c';
const POLL_MS = 6000;

// A card with an optional title and a body.
export function card(title, body, cls = '') {
  return html`<div class=${`card sp-card ${cls}`}>${title ? html`<h2 class="sp-h">${title}</h2>` : nothing}${body}</div>`;
}

export function note(text) {
  return card('', html`<p class="sp-note">${text}</p>`);
}

// ---- support ---------------------------------------------------------------------------------

let lastId = 0;
let visit = 0; // which opening of the screen the running poller and loads belong to

function bubble(m) {
  const mine = m.from_admin !== true;
  return html`<div class=${`sp-b ${mine ? 'me' : 'staff'} sel`}>
    <div class="sp-body">${m.body ?? ''}</div><div class="sp-time">${msgTime(m.created_at)}</div>
  </div>`;
}

// The thread as loaded so far: the greeting until the first message arrives.
function threadView(messages, offline) {
  if (messages.length) return messages.map(bubble);
  return html`<div class="sp-hello" id="hello">
    <p>هر سؤالی داری همین${Z}جا بنویس.</p><p>جوابت هم همین${Z}جا می${Z}آید.</p>
    <p class="sp-off" id="off" ?hidden=${!offline}>اتصال به سرور برقرار نشد؛ دوباره امتحان می${Z}کنیم…</p>
  </div>`;
}

// Loads the messages after the last one shown. Only a full answer changes anything; failures
// wait for the next tick.
async function loadThread(el, v, shown) {
  const { st, j } = await A('GET', '/api/support?after=' + lastId);
  if (v !== visit || !el.isConnected) return;
  const th = el.querySelector('#thread');
  if (st !== 200 || !Array.isArray(j.messages) || j.messages.length === 0) {
    if (!shown.length) render(threadView(shown, st === -1), th);
    return;
  }
  const { out, last } = newMessages(j.messages, lastId);
  lastId = last;
  shown.push(...out);
  render(threadView(shown, false), th);
  el.scrollTop = el.scrollHeight;
}

export function support() {
  lastId = 0;
  const v = ++visit;
  const shown = [];
  const phone = typeof S.cfg?.support_phone === 'string' ? S.cfg.support_phone.trim() : '';
  const phoneCard = phone
    ? html`<button class="card sp-phone" id="phone" type="button" @click=${() => copy(phone, 'شماره کپی شد', fa(phone))}>
        ${svg('phone')}<span><b>تماس با پشتیبانی</b><span class="sp-num"><span dir="ltr">${fa(phone)}</span> · برای کپی بزن</span></span>
      </button>`
    : nothing;
  let el = null;
  let sending = false;
  const send = async () => {
    const field = el.querySelector('#msg');
    const btn = el.querySelector('#send');
    const body = outgoing(field.value);
    if (!body || sending) return;
    sending = true;
    let st = -1;
    try {
      await busy(btn, '', async () => {
        st = (await A('POST', '/api/support', { body })).st;
      });
    } finally {
      sending = false;
    }
    if (st === 200) {
      field.value = '';
      loadThread(el, v, shown);
    } else if (st !== 426) {
      toast(st === 429 ? `کمی آهسته${Z}تر؛ چند ثانیه صبر کن` : 'ارسال نشد؛ اینترنت را بررسی کن');
    }
  };
  const onKey = (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      send();
    }
  };
  el = show(
    'support',
    html`${hdr('پشتیبانی', true)} ${phoneCard}
      <div class="sp-thread" id="thread" aria-live="polite"></div>
      <div class="sp-bar">
        <input class="fld sp-in" id="msg" maxlength="1000" autocomplete="off" placeholder="پیامت رو بنویس…"
          aria-label="پیامت رو بنویس…" @keydown=${onKey}>
        <button class="sp-send" id="send" type="button" aria-label="ارسال" @click=${send}>${svg('send', 22)}</button>
      </div>`,
    (e) => {
      render(threadView(shown, false), e.querySelector('#thread'));
      e.querySelector('#back').onclick = () => {
        visit++;
        setUnread(false);
        go('home');
      };
    },
  );
  loadThread(el, v, shown);
  // Polls while this opening of the screen is shown; stops itself at the first tick after.
  const timer = setInterval(() => {
    if (v !== visit || !el.isConnected) {
      clearInterval(timer);
      return;
    }
    loadThread(el, v, shown);
  }, POLL_MS);
  return el;
}
register('support', support);

// ---- referral --------------------------------------------------------------------------------

function referralShell(body) {
  return html`${hdr('دعوت از دوستان', true)}${body}`;
}

function backHome(el) {
  el.querySelector('#back').onclick = () => go('home');
}

export function referral() {
  const el = show('referral', referralShell(html`<p class="sp-wait">در حال دریافت…</p>`), backHome);
  loadReferral(el);
  return el;
}
register('referral', referral);

async function loadReferral(loading) {
  const { st, j } = await A('GET', '/api/referral');
  if (!loading.isConnected) return;
  let body;
  if (st !== 200) {
    body = note(
      st === 401 ? 'برای دعوت از دوستان اول وارد حسابت شو.' : 'الان در دسترس نیست؛ اینترنت را بررسی کن و دوباره امتحان کن.',
    );
  } else if (j.enabled === false) {
    body = note('دعوت از دوستان فعلاً غیرفعال است.');
  } else {
    body = referralCards(j);
  }
  show('referral', referralShell(body), backHome);
}

async function applyFriend(btn) {
  const el = btn.closest('.scr');
  const typed = el.querySelector('#friend').value.trim();
  if (typed.length < 4) {
    toast('کد را کامل وارد کن');
    return;
  }
  let r = null;
  await busy(btn, '', async () => {
    r = await A('POST', '/api/referral/apply', { code: typed });
  });
  if (!r || r.st === 426) return;
  if (r.st === 200) {
    toast(`ثبت شد! با اولین خریدت هدیه${Z}ی هر دو اضافه می${Z}شود.`);
    if (el.isConnected) loadReferral(el);
  } else {
    toast(refErr(r.j.error));
  }
}

function referralCards(j) {
  const code = String(j.code ?? '');
  const share = typeof j.share_text === 'string' && j.share_text ? j.share_text : code;
  const own = card(
    '',
    html`<p class="sp-p">${'هر دوستی که با کد تو بیاید و اولین خریدش را انجام دهد، به هر دوی شما '}<b>${count(j.hours)} ساعت</b>${` PRO هدیه می${Z}رسد؛ بدون سقف.`}</p>
      <div class="sp-lbl">کد معرف تو</div>
      <div class="sp-code sel" dir="ltr">${code}</div>
      <div class="sp-two">
        <button class="btn" id="share" type="button" @click=${() => copy(share, 'متن دعوت کپی شد؛ برای دوستانت بفرست')}>کپی متن دعوت</button>
        <button class="btn ghost" id="copy" type="button" @click=${() => copy(code, 'کد کپی شد')}>کپی کد</button>
      </div>`,
  );
  const stats = card(
    'آمار تو',
    html`<div class="sp-rows">
      ${row(`دوستانی که کدت را وارد کرده${Z}اند`, count(j.invited))}
      ${row(`دوستانی که خرید کرده${Z}اند`, count(j.rewarded))}
      ${row(`هدیه${Z}ی دریافتی`, `${count(j.earned_hours)} ساعت PRO`)}
    </div>`,
  );
  const onKey = (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      applyFriend(e.target.closest('.scr').querySelector('#apply'));
    }
  };
  let friend = nothing;
  if (j.can_apply === true) {
    friend = card(
      'کد معرف داری؟',
      html`<p class="sp-p">کد دوستت را قبل از اولین خریدت وارد کن تا هر دو هدیه بگیرید.</p>
        <input class="fld ltr sp-ref" id="friend" maxlength="12" autocomplete="off" spellcheck="false"
          placeholder="مثلاً ABC234" aria-label="کد معرف دوستت" @keydown=${onKey}>
        <button class="btn sp-go" id="apply" type="button" @click=${(e) => applyFriend(e.currentTarget)}>ثبت کد</button>`,
    );
  } else if (j.referred === true) {
    friend = card('', html`<p class="sp-okline">✔ کد معرف دوستت ثبت شده است.</p>`, 'sp-ok');
  }
  return html`${own}${stats}${friend}`;
}

export function row(label, value) {
  return html`<div class="sp-row"><span>${label}</span><b>${value}</b></div>`;
}
