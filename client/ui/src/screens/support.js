// Support, referral and the seller programme. Everything shown here is the service's data,
// reached through the relay and never stored by the page.
import { html, nothing, render } from 'lit-html';
import { A } from '../req.js';
import { S, setUnread } from '../state.js';
import { register, go } from '../nav.js';
import { fa } from '../fmt.js';
import { toast, show, hdr, busy, copy, errLine } from '../ui.js';
import { svg } from '../icons.js';
import {
  refErr,
  slErr,
  SL_ERR,
  saleLabel,
  MAX_SALES,
  money,
  count,
  msgTime,
  dayMonth,
  newMessages,
  outgoing,
  commissionText,
  promoText,
} from './support_rules.js';

const Z = '\u200c';
const POLL_MS = 6000;

// A card with an optional title and a body.
function card(title, body, cls = '') {
  return html`<div class=${`card sp-card ${cls}`}>${title ? html`<h2 class="sp-h">${title}</h2>` : nothing}${body}</div>`;
}

function note(text) {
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

function row(label, value) {
  return html`<div class="sp-row"><span>${label}</span><b>${value}</b></div>`;
}

// ---- seller programme ------------------------------------------------------------------------

const PLATFORMS = [
  ['youtube', 'یوتیوب'],
  ['instagram', 'اینستاگرام'],
  ['telegram', 'کانال تلگرام'],
];

function sellerShell(body) {
  return html`${hdr('همکاری در فروش', true)}${body}`;
}

function backAccount(el) {
  el.querySelector('#back').onclick = () => go('account');
}

export function sellerScreen() {
  const el = show('seller', sellerShell(html`<p class="sp-wait">در حال دریافت اطلاعات…</p>`), backAccount);
  loadSeller(el);
  return el;
}
register('seller', sellerScreen);

async function loadSeller(loading) {
  const { st, j } = await A('GET', '/api/seller/app');
  if (!loading.isConnected) return;
  let body;
  if (st !== 200) {
    body = note(
      st === 401
        ? 'برای ثبت درخواست همکاری، ابتدا وارد حساب کاربری خود شوید.'
        : 'اطلاعات دریافت نشد. اتصال اینترنت را بررسی و دوباره تلاش کنید.',
    );
  } else if (j.dash && typeof j.dash === 'object') {
    body = dashboard(j);
  } else {
    body = notApplied(j);
  }
  show('seller', sellerShell(body), backAccount);
}

function terms(text, extra = nothing) {
  return card('قوانین و شرایط همکاری', html`<div class="sp-terms pre sel">${text ?? ''}</div>${extra}`, 'sp-termc');
}

function obj(v) {
  return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
}

function topCard(seller, set) {
  if (seller.status === 'pending') {
    return card(
      'درخواست شما در حال بررسی است',
      html`<p class="sp-p">کد تأیید زیر را در بیو ${seller.platform ?? ''} خود قرار دهید:</p>
        <div class="sp-token sel" dir="ltr">${seller.verify_token ?? ''}</div>
        <p class="sp-p sp-mu">${
          `بررسی و احراز هویت حداکثر ${fa(48)} ساعت پس از قرار گرفتن کد در بیو انجام می${Z}شود. ` +
          'تا زمان تأیید، کد را از بیو حذف نکنید.'
        }</p>`,
      'sp-top',
    );
  }
  if (seller.status === 'rejected') {
    const why = seller.note ? html`<p class="sp-p pre">دلیل: \n${seller.note}</p>` : nothing;
    return card(
      'درخواست همکاری تأیید نشد',
      html`${why}<p class="sp-p sp-mu">در صورت نیاز به پیگیری، از بخش پشتیبانی برنامه پیام ارسال کنید.</p>`,
      'sp-top sp-bad',
    );
  }
  if (seller.status === 'suspended') {
    return card(
      'همکاری موقتاً متوقف شده است',
      html`<p class="sp-p sp-mu">کد همکاری شما در حال حاضر فعال نیست. برای پیگیری از بخش پشتیبانی برنامه پیام ارسال کنید.</p>`,
      'sp-top sp-warn',
    );
  }
  const code = String(seller.code ?? '');
  return card(
    'کد همکاری شما',
    html`<div class="sp-code sel" dir="ltr">${code}</div>
      <p class="sp-p">${commissionText(set.discount, seller.rate, set.tier_n, set.tier_rate)}</p>
      <div class="sp-two">
        <button class="btn" id="promo" type="button" @click=${() => copy(promoText(code, set.discount), 'کپی شد.')}>کپی متن تبلیغ</button>
        <button class="btn ghost" id="pcode" type="button" @click=${() => copy(code, 'کپی شد.')}>کپی کد</button>
      </div>`,
    'sp-top',
  );
}

function listRow(a, b) {
  return html`<div class="sp-li"><span>${a}</span><span>${b}</span></div>`;
}

function dashboard(j) {
  const dash = j.dash;
  const seller = obj(dash.seller);
  const stats = obj(dash.stats);
  const set = obj(dash.settings);
  const report = card(
    'گزارش',
    html`<div class="sp-rows">
        ${row('خریداران متصل به کد', count(stats.buyers))} ${row('تعداد فروش', count(stats.sales))}
        ${row('پورسانت در انتظار', money(stats.pending))}
        ${row('قابل برداشت', money((Number(stats.available) || 0) + (Number(stats.in_payout) || 0)))}
        ${row(`پرداخت${Z}شده`, money(stats.paid))}
      </div>
      <p class="sp-p sp-mu sp-after">${
        `پورسانت هر فروش ${fa(Number(set.hold_days) || 0)} روز در انتظار می${Z}ماند و سپس قابل برداشت می${Z}شود. ` +
        'تسویه ماهانه و به حساب '
      }<span class="sp-sheba" dir="ltr">${seller.sheba ?? ''}</span>${
        ` انجام می${Z}شود؛ حداقل مبلغ تسویه ${money(set.min_payout)} است.`
      }</p>`,
  );
  const sales = (Array.isArray(dash.sales) ? dash.sales.slice(0, MAX_SALES) : []).map((s) => {
    const x = obj(s);
    const label = saleLabel(x.status);
    return listRow(`${dayMonth(x.created_at)} · ${x.sku ?? ''}`, `${money(x.commission)}${label ? ' · ' + label : ''}`);
  });
  const payouts = (Array.isArray(dash.payouts) ? dash.payouts : []).map((p) => {
    const x = obj(p);
    const ref = x.ref !== undefined && x.ref !== null && x.ref !== '' ? ` (${fa(x.ref)})` : '';
    const state = x.status === 'paid' ? `واریز شد${ref}` : 'در صف واریز';
    return listRow(dayMonth(x.created_at), `${money(x.amount)} · ${state}`);
  });
  const list = (id, title, rows, empty) =>
    card(title, rows.length ? html`<div class="sp-list" id=${id}>${rows}</div>` : html`<p class="sp-empty">${empty}</p>`);
  return html`${topCard(seller, set)}${report}
    ${list('sales', `فروش${Z}ها`, sales, 'هنوز فروشی ثبت نشده است.')}
    ${list('payouts', 'واریزها', payouts, 'هنوز واریزی انجام نشده است.')} ${terms(j.terms)}`;
}

function notApplied(j) {
  const set = obj(j.settings);
  const intro = card(
    'همکاری در فروش Verdanox',
    html`<p class="sp-p">${
      `این برنامه برای صاحبان کانال${Z}های یوتیوب، پیج${Z}های اینستاگرام و کانال${Z}های تلگرام است. ` +
      `هر همکار یک کد اختصاصی می${Z}گیرد؛ خریدارانی که این کد را وارد کنند ${fa(set.discount ?? 0)}٪ تخفیف روی همه${Z}ی خریدهایشان می${Z}گیرند ` +
      `و ${fa(set.rate ?? 0)}٪ از همه${Z}ی این خریدها پورسانت شماست.`
    }</p>`,
  );
  const steps = card(
    'مراحل همکاری',
    html`<ol class="sp-steps">
        <li>فرم درخواست همکاری را پر کنید.</li>
        <li>کد تأییدی را که نمایش داده می${Z}شود در بیو کانال یا صفحه${Z}ی خود قرار دهید.</li>
        <li>بررسی و احراز هویت حداکثر ${fa(48)} ساعت طول می${Z}کشد.</li>
        <li>پس از تأیید، کد اختصاصی شما در همین بخش نمایش داده می${Z}شود.</li>
      </ol>
      <p class="sp-p sp-mu">فقط کانال یوتیوب، پیج اینستاگرام یا کانال تلگرام پذیرفته می${Z}شود.</p>`,
  );
  if (j.enabled === false) return html`${intro}${steps}${note(SL_ERR.disabled)}`;
  const phone = typeof j.phone === 'string' ? j.phone.trim() : '';
  if (!phone) {
    return html`${intro}${steps}${card(
      `ثبت شماره${Z}ی همراه`,
      html`<p class="sp-p">${
        `برای ثبت درخواست همکاری، اول از صفحه${Z}ی حساب کاربری با گزینه${Z}ی «افزودن شماره موبایل» ` +
        `شماره${Z}ی همراهت را ثبت کن.`
      }</p>`,
      'sp-nophone',
    )}`;
  }
  return html`${intro}${steps}${applyForm(phone)}${terms(
    j.terms,
    html`<label class="sp-agree"><input type="checkbox" id="sl-agree"><span>قوانین و شرایط همکاری را مطالعه کرده و می${Z}پذیرم.</span></label>
      ${errLine('sl-err')}
      <button class="btn" id="sl-go" type="button" @click=${(e) => apply(e.currentTarget)}>ثبت درخواست همکاری</button>`,
  )}`;
}

function applyForm(phone) {
  const field = (id, label, ltr = false, mode = nothing) =>
    html`<label class="sp-f"><span>${label}</span>
      <input class=${`fld${ltr ? ' ltr' : ''}`} id=${id} autocomplete="off" spellcheck="false" inputmode=${mode}>
    </label>`;
  const pickPlatform = (e) => {
    const b = e.currentTarget;
    for (const o of b.parentElement.querySelectorAll('button')) {
      o.classList.toggle('ghost', o !== b);
      o.setAttribute('aria-pressed', o === b ? 'true' : 'false');
    }
  };
  return card(
    'فرم درخواست همکاری',
    html`<p class="sp-p">شماره${Z}ی همراه: <span dir="ltr">${fa(phone)}</span></p>
      ${field('sl-name', 'نام و نام خانوادگی')}
      <div class="sp-plat" id="plat" role="group" aria-label="نوع کانال">
        ${PLATFORMS.map(
          ([k, label], i) =>
            html`<button class=${`btn${i ? ' ghost' : ''}`} type="button" data-k=${k} aria-pressed=${i ? 'false' : 'true'}
              @click=${pickPlatform}>${label}</button>`,
        )}
      </div>
      ${field('sl-channel', 'لینک کانال یا صفحه', true, 'url')}
      ${field('sl-followers', `تعداد دنبال${Z}کنندگان (تقریبی)`, true, 'numeric')}
      ${field('sl-sheba', `شماره${Z}ی شبا (IR…)`, true)} ${field('sl-sheba-name', 'نام صاحب حساب شبا')}
      ${field('sl-wish', 'کد همکاری دلخواه (اختیاری، حروف انگلیسی)', true)}`,
    'sp-form',
  );
}

async function apply(go2) {
  const el = go2.closest('.scr');
  const err = el.querySelector('#sl-err');
  if (!el.querySelector('#sl-agree').checked) {
    err.textContent = SL_ERR.agree;
    return;
  }
  const val = (id) => el.querySelector('#' + id).value;
  const platform = el.querySelector('#plat [aria-pressed="true"]').dataset.k;
  let r = null;
  err.textContent = '';
  await busy(go2, '', async () => {
    r = await A('POST', '/api/seller/app/apply', {
      name: val('sl-name'),
      platform,
      channel: val('sl-channel'),
      followers: val('sl-followers'),
      sheba: val('sl-sheba'),
      sheba_name: val('sl-sheba-name'),
      wish: val('sl-wish'),
      agree: true,
    });
  });
  if (!r || !el.isConnected) return;
  if (r.st === 200) {
    toast('درخواست همکاری با موفقیت ثبت شد.');
    loadSeller(el);
  } else if (r.st !== 426) {
    err.textContent = slErr(r.j.error);
  }
}
