// Support, referral and the seller programme. Everything shown here is the service's data,
// reached through the relay and never stored by the page; every text from the service or the
// user goes through esc().
import { S, A } from '../req.js';
import { esc, fa } from '../fmt.js';
import { toast, show, hdr } from '../ui.js';
import { svg } from '../icons.js';
import { home } from './connect.js';
import { account } from './account.js';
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

// Copies text and toasts ok; when the clipboard is refused the text itself is toasted, so the
// user can still read it off.
async function copy(text, ok, shown = text) {
  try {
    await navigator.clipboard.writeText(text);
    toast(ok);
  } catch {
    toast(shown);
  }
}

// A card with a title and a body, both markup.
function card(title, body, cls = '') {
  return `<div class="card sp-card ${cls}">${title ? `<h3 class="sp-h">${title}</h3>` : ''}${body}</div>`;
}

function note(text) {
  return card('', `<p class="sp-note">${text}</p>`);
}

// ---- support ---------------------------------------------------------------------------------

let lastId = 0;
let visit = 0; // which opening of the screen the running poller and loads belong to

const GREETING =
  `<div class="sp-hello" id="hello"><p>هر سؤالی داری همین${Z}جا بنویس.</p>` +
  `<p>جوابت هم همین${Z}جا می${Z}آید.</p><p class="sp-off" id="off" hidden>اتصال به سرور برقرار نشد؛ دوباره امتحان می${Z}کنیم…</p></div>`;

function bubble(m) {
  const mine = m.from_admin !== true;
  const time = msgTime(m.created_at);
  return (
    `<div class="sp-b ${mine ? 'me' : 'staff'} sel"><div class="sp-body">${esc(m.body)}</div>` +
    `<div class="sp-time">${time}</div></div>`
  );
}

// Loads the messages after the last one shown. Only a full answer changes anything; failures
// wait for the next tick.
async function loadThread(el, v) {
  const { st, j } = await A('GET', '/api/support?after=' + lastId);
  if (v !== visit || S.screen !== 'support') return;
  const hello = el.querySelector('#hello');
  if (hello) hello.querySelector('#off').hidden = st !== -1;
  if (st !== 200 || !Array.isArray(j.messages) || j.messages.length === 0) return;
  const { out, last } = newMessages(j.messages, lastId);
  hello?.remove();
  lastId = last;
  const th = el.querySelector('#thread');
  th.insertAdjacentHTML('beforeend', out.map(bubble).join(''));
  el.scrollTop = el.scrollHeight;
}

export function support() {
  lastId = 0;
  const v = ++visit;
  const phone = typeof S.cfg?.support_phone === 'string' ? S.cfg.support_phone.trim() : '';
  const phoneCard = phone
    ? `<button class="card sp-phone" id="phone" type="button">${svg('phone')}<span>` +
      `<b>تماس با پشتیبانی</b><span class="sp-num"><span dir="ltr">${esc(fa(phone))}</span> · برای کپی بزن</span>` +
      `</span></button>`
    : '';
  const html = `${hdr('پشتیبانی', true)}
${phoneCard}
<div class="sp-thread" id="thread">${GREETING}</div>
<div class="sp-bar">
  <input class="fld sp-in" id="msg" maxlength="1000" autocomplete="off" placeholder="پیامت رو بنویس…">
  <button class="sp-send" id="send" type="button" aria-label="ارسال">${svg('send', 22)}</button>
</div>`;
  show('support', html, (el) => {
    el.querySelector('#back').onclick = () => {
      visit++;
      S.unread = false;
      home();
    };
    const ph = el.querySelector('#phone');
    if (ph) ph.onclick = () => copy(phone, 'شماره کپی شد', fa(phone));
    const field = el.querySelector('#msg');
    const btn = el.querySelector('#send');
    let sending = false;
    const send = async () => {
      const body = outgoing(field.value);
      if (!body || sending) return;
      sending = true;
      btn.disabled = true;
      const { st } = await A('POST', '/api/support', { body });
      sending = false;
      btn.disabled = false;
      if (st === 200) {
        field.value = '';
        loadThread(el, v);
      } else if (st !== 426) {
        toast(st === 429 ? `کمی آهسته${Z}تر؛ چند ثانیه صبر کن` : 'ارسال نشد؛ اینترنت را بررسی کن');
      }
    };
    btn.onclick = send;
    field.onkeydown = (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        send();
      }
    };
    loadThread(el, v);
    // Polls while this opening of the screen is shown; stops itself at the first tick after.
    const timer = setInterval(() => {
      if (v !== visit || S.screen !== 'support') {
        clearInterval(timer);
        return;
      }
      loadThread(el, v);
    }, POLL_MS);
  });
}

// ---- referral --------------------------------------------------------------------------------

export function referral() {
  show('referral', `${hdr('دعوت از دوستان', true)}<p class="sp-wait">در حال دریافت…</p>`, (el) => {
    el.querySelector('#back').onclick = () => home();
  });
  loadReferral();
}

async function loadReferral() {
  const { st, j } = await A('GET', '/api/referral');
  if (S.screen !== 'referral') return;
  let body;
  if (st !== 200) {
    body = note(
      st === 401
        ? 'برای دعوت از دوستان اول وارد حسابت شو.'
        : 'الان در دسترس نیست؛ اینترنت را بررسی کن و دوباره امتحان کن.',
    );
  } else if (j.enabled === false) {
    body = note('دعوت از دوستان فعلاً غیرفعال است.');
  } else {
    body = referralCards(j);
  }
  show('referral', `${hdr('دعوت از دوستان', true)}${body}`, (el) => {
    el.querySelector('#back').onclick = () => home();
    if (st !== 200 || j.enabled === false) return;
    const code = String(j.code ?? '');
    const share = typeof j.share_text === 'string' && j.share_text ? j.share_text : code;
    el.querySelector('#share').onclick = () => copy(share, `متن دعوت کپی شد؛ برای دوستانت بفرست`);
    el.querySelector('#copy').onclick = () => copy(code, 'کد کپی شد');
    const apply = el.querySelector('#apply');
    if (!apply) return;
    const field = el.querySelector('#friend');
    const run = async () => {
      const typed = field.value.trim();
      if (typed.length < 4) {
        toast('کد را کامل وارد کن');
        return;
      }
      if (apply.disabled) return;
      apply.disabled = true;
      const r = await A('POST', '/api/referral/apply', { code: typed });
      apply.disabled = false;
      if (r.st === 200) {
        toast(`ثبت شد! با اولین خریدت هدیه${Z}ی هر دو اضافه می${Z}شود.`);
        if (S.screen === 'referral') loadReferral();
      } else if (r.st !== 426) {
        toast(refErr(r.j.error));
      }
    };
    apply.onclick = run;
    field.onkeydown = (e) => {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        run();
      }
    };
  });
}

function referralCards(j) {
  const own = card(
    '',
    `<p class="sp-p">هر دوستی که با کد تو بیاید و اولین خریدش را انجام دهد، به هر دوی شما ` +
      `<b>${count(j.hours)} ساعت</b> PRO هدیه می${Z}رسد؛ بدون سقف.</p>` +
      `<div class="sp-lbl">کد معرف تو</div><div class="sp-code sel" dir="ltr">${esc(j.code)}</div>` +
      `<div class="sp-two"><button class="btn" id="share" type="button">کپی متن دعوت</button>` +
      `<button class="btn ghost" id="copy" type="button">کپی کد</button></div>`,
  );
  const stats = card(
    'آمار تو',
    `<div class="sp-rows">` +
      row(`دوستانی که کدت را وارد کرده${Z}اند`, count(j.invited)) +
      row(`دوستانی که خرید کرده${Z}اند`, count(j.rewarded)) +
      row(`هدیه${Z}ی دریافتی`, `${count(j.earned_hours)} ساعت PRO`) +
      `</div>`,
  );
  let friend = '';
  if (j.can_apply === true) {
    friend = card(
      'کد معرف داری؟',
      `<p class="sp-p">کد دوستت را قبل از اولین خریدت وارد کن تا هر دو هدیه بگیرید.</p>` +
        `<input class="fld ltr sp-ref" id="friend" maxlength="12" autocomplete="off" spellcheck="false" placeholder="مثلاً ABC234">` +
        `<button class="btn sp-go" id="apply" type="button">ثبت کد</button>`,
    );
  } else if (j.referred === true) {
    friend = card('', `<p class="sp-okline">✔ کد معرف دوستت ثبت شده است.</p>`, 'sp-ok');
  }
  return own + stats + friend;
}

function row(label, value) {
  return `<div class="sp-row"><span>${label}</span><b>${value}</b></div>`;
}

// ---- seller programme ------------------------------------------------------------------------

const PLATFORMS = [
  ['youtube', 'یوتیوب'],
  ['instagram', 'اینستاگرام'],
  ['telegram', 'کانال تلگرام'],
];

export function sellerScreen() {
  show('seller', `${hdr('همکاری در فروش', true)}<p class="sp-wait">در حال دریافت اطلاعات…</p>`, (el) => {
    el.querySelector('#back').onclick = () => account();
  });
  loadSeller();
}

async function loadSeller() {
  const { st, j } = await A('GET', '/api/seller/app');
  if (S.screen !== 'seller') return;
  const bind = [];
  let body;
  if (st !== 200) {
    body = note(
      st === 401
        ? 'برای ثبت درخواست همکاری، ابتدا وارد حساب کاربری خود شوید.'
        : 'اطلاعات دریافت نشد. اتصال اینترنت را بررسی و دوباره تلاش کنید.',
    );
  } else if (j.dash && typeof j.dash === 'object') {
    body = dashboard(j, bind);
  } else {
    body = notApplied(j, bind);
  }
  show('seller', `${hdr('همکاری در فروش', true)}${body}`, (el) => {
    el.querySelector('#back').onclick = () => account();
    for (const b of bind) b(el);
  });
}

function terms(text, extra = '') {
  return card('قوانین و شرایط همکاری', `<div class="sp-terms pre sel">${esc(text)}</div>${extra}`, 'sp-termc');
}

function obj(v) {
  return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
}

function dashboard(j, bind) {
  const dash = j.dash;
  const seller = obj(dash.seller);
  const stats = obj(dash.stats);
  const set = obj(dash.settings);
  let top;
  if (seller.status === 'pending') {
    top = card(
      'درخواست شما در حال بررسی است',
      `<p class="sp-p">کد تأیید زیر را در بیو ${esc(seller.platform)} خود قرار دهید:</p>` +
        `<div class="sp-token sel" dir="ltr">${esc(seller.verify_token)}</div>` +
        `<p class="sp-p sp-mu">بررسی و احراز هویت حداکثر ${fa(48)} ساعت پس از قرار گرفتن کد در بیو انجام می${Z}شود. ` +
        `تا زمان تأیید، کد را از بیو حذف نکنید.</p>`,
      'sp-top',
    );
  } else if (seller.status === 'rejected') {
    const why = seller.note ? `<p class="sp-p pre">دلیل: \n${esc(seller.note)}</p>` : '';
    top = card(
      'درخواست همکاری تأیید نشد',
      `${why}<p class="sp-p sp-mu">در صورت نیاز به پیگیری، از بخش پشتیبانی برنامه پیام ارسال کنید.</p>`,
      'sp-top sp-bad',
    );
  } else if (seller.status === 'suspended') {
    top = card(
      'همکاری موقتاً متوقف شده است',
      `<p class="sp-p sp-mu">کد همکاری شما در حال حاضر فعال نیست. برای پیگیری از بخش پشتیبانی برنامه پیام ارسال کنید.</p>`,
      'sp-top sp-warn',
    );
  } else {
    const code = String(seller.code ?? '');
    top = card(
      'کد همکاری شما',
      `<div class="sp-code sel" dir="ltr">${esc(code)}</div>` +
        `<p class="sp-p">${commissionText(set.discount, seller.rate, set.tier_n, set.tier_rate)}</p>` +
        `<div class="sp-two"><button class="btn" id="promo" type="button">کپی متن تبلیغ</button>` +
        `<button class="btn ghost" id="pcode" type="button">کپی کد</button></div>`,
      'sp-top',
    );
    bind.push((el) => {
      el.querySelector('#promo').onclick = () => copy(promoText(code, set.discount), 'کپی شد.');
      el.querySelector('#pcode').onclick = () => copy(code, 'کپی شد.');
    });
  }
  const report = card(
    'گزارش',
    `<div class="sp-rows">` +
      row('خریداران متصل به کد', count(stats.buyers)) +
      row('تعداد فروش', count(stats.sales)) +
      row('پورسانت در انتظار', money(stats.pending)) +
      row('قابل برداشت', money((Number(stats.available) || 0) + (Number(stats.in_payout) || 0))) +
      row(`پرداخت${Z}شده`, money(stats.paid)) +
      `</div><p class="sp-p sp-mu sp-after">پورسانت هر فروش ${fa(Number(set.hold_days) || 0)} روز در انتظار می${Z}ماند و سپس قابل برداشت می${Z}شود. ` +
      `تسویه ماهانه و به حساب <span class="sp-sheba" dir="ltr">${esc(seller.sheba)}</span> انجام می${Z}شود؛ ` +
      `حداقل مبلغ تسویه ${money(set.min_payout)} است.</p>`,
  );
  const sales = Array.isArray(dash.sales) ? dash.sales.slice(0, MAX_SALES) : [];
  const saleRows = sales.map((s) => {
    const x = obj(s);
    const label = saleLabel(x.status);
    return listRow(
      `${dayMonth(x.created_at)} · ${esc(x.sku)}`,
      `${money(x.commission)}${label ? ' · ' + label : ''}`,
    );
  });
  const payouts = Array.isArray(dash.payouts) ? dash.payouts : [];
  const payRows = payouts.map((p) => {
    const x = obj(p);
    const ref = x.ref !== undefined && x.ref !== null && x.ref !== '' ? ` (${fa(esc(x.ref))})` : '';
    const state = x.status === 'paid' ? `واریز شد${ref}` : 'در صف واریز';
    return listRow(dayMonth(x.created_at), `${money(x.amount)} · ${state}`);
  });
  const list = (id, title, rows, empty) =>
    card(title, rows.length ? `<div class="sp-list" id="${id}">${rows.join('')}</div>` : `<p class="sp-empty">${empty}</p>`);
  return (
    top +
    report +
    list('sales', `فروش${Z}ها`, saleRows, 'هنوز فروشی ثبت نشده است.') +
    list('payouts', 'واریزها', payRows, 'هنوز واریزی انجام نشده است.') +
    terms(j.terms)
  );
}

function listRow(a, b) {
  return `<div class="sp-li"><span>${a}</span><span>${b}</span></div>`;
}

function notApplied(j, bind) {
  const set = obj(j.settings);
  const intro = card(
    'همکاری در فروش Verdanox',
    `<p class="sp-p">این برنامه برای صاحبان کانال${Z}های یوتیوب، پیج${Z}های اینستاگرام و کانال${Z}های تلگرام است. ` +
      `هر همکار یک کد اختصاصی می${Z}گیرد؛ خریدارانی که این کد را وارد کنند ${fa(set.discount ?? 0)}٪ تخفیف روی همه${Z}ی خریدهایشان می${Z}گیرند ` +
      `و ${fa(set.rate ?? 0)}٪ از همه${Z}ی این خریدها پورسانت شماست.</p>`,
  );
  const steps = card(
    'مراحل همکاری',
    `<ol class="sp-steps">` +
      `<li>فرم درخواست همکاری را پر کنید.</li>` +
      `<li>کد تأییدی را که نمایش داده می${Z}شود در بیو کانال یا صفحه${Z}ی خود قرار دهید.</li>` +
      `<li>بررسی و احراز هویت حداکثر ${fa(48)} ساعت طول می${Z}کشد.</li>` +
      `<li>پس از تأیید، کد اختصاصی شما در همین بخش نمایش داده می${Z}شود.</li>` +
      `</ol><p class="sp-p sp-mu">فقط کانال یوتیوب، پیج اینستاگرام یا کانال تلگرام پذیرفته می${Z}شود.</p>`,
  );
  if (j.enabled === false) return intro + steps + note(SL_ERR.disabled);
  const phone = typeof j.phone === 'string' ? j.phone.trim() : '';
  if (!phone) {
    return (
      intro +
      steps +
      card(
        `ثبت شماره${Z}ی همراه`,
        `<p class="sp-p">برای ثبت درخواست همکاری، اول از صفحه${Z}ی حساب کاربری با گزینه${Z}ی «افزودن شماره موبایل» ` +
          `شماره${Z}ی همراهت را ثبت کن.</p>`,
        'sp-nophone',
      )
    );
  }
  const field = (id, label, ltr = false, mode = '') =>
    `<label class="sp-f"><span>${label}</span><input class="fld${ltr ? ' ltr' : ''}" id="${id}" autocomplete="off" spellcheck="false"${mode}></label>`;
  const form = card(
    'فرم درخواست همکاری',
    `<p class="sp-p">شماره${Z}ی همراه: <span dir="ltr">${esc(fa(phone))}</span></p>` +
      field('sl-name', 'نام و نام خانوادگی') +
      `<div class="sp-plat" id="plat">` +
      PLATFORMS.map(
        ([k, label], i) => `<button class="btn${i ? ' ghost' : ''}" type="button" data-k="${k}">${label}</button>`,
      ).join('') +
      `</div>` +
      field('sl-channel', 'لینک کانال یا صفحه', true, ' inputmode="url"') +
      field('sl-followers', `تعداد دنبال${Z}کنندگان (تقریبی)`, true, ' inputmode="numeric"') +
      field('sl-sheba', `شماره${Z}ی شبا (IR…)`, true) +
      field('sl-sheba-name', 'نام صاحب حساب شبا') +
      field('sl-wish', 'کد همکاری دلخواه (اختیاری، حروف انگلیسی)', true),
    'sp-form',
  );
  const agree =
    `<label class="sp-agree"><input type="checkbox" id="sl-agree"><span>قوانین و شرایط همکاری را مطالعه کرده و می${Z}پذیرم.</span></label>` +
    `<div class="err" id="sl-err" role="alert"></div>` +
    `<button class="btn" id="sl-go" type="button">ثبت درخواست همکاری</button>`;
  bind.push((el) => bindForm(el));
  return intro + steps + form + terms(j.terms, agree);
}

function bindForm(el) {
  let platform = 'youtube';
  const plat = el.querySelector('#plat');
  for (const b of plat.querySelectorAll('button')) {
    b.onclick = () => {
      platform = b.dataset.k;
      for (const o of plat.querySelectorAll('button')) o.classList.toggle('ghost', o !== b);
    };
  }
  const err = el.querySelector('#sl-err');
  const go = el.querySelector('#sl-go');
  const val = (id) => el.querySelector('#' + id).value;
  go.onclick = async () => {
    if (!el.querySelector('#sl-agree').checked) {
      err.textContent = SL_ERR.agree;
      return;
    }
    if (go.disabled) return;
    err.textContent = '';
    go.disabled = true;
    const { st, j } = await A('POST', '/api/seller/app/apply', {
      name: val('sl-name'),
      platform,
      channel: val('sl-channel'),
      followers: val('sl-followers'),
      sheba: val('sl-sheba'),
      sheba_name: val('sl-sheba-name'),
      wish: val('sl-wish'),
      agree: true,
    });
    go.disabled = false;
    if (st === 200) {
      toast('درخواست همکاری با موفقیت ثبت شد.');
      if (S.screen === 'seller') loadSeller();
    } else if (st !== 426) {
      err.textContent = slErr(j.error);
    }
  };
}
