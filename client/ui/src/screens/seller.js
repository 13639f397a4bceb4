// The seller programme: the application form, and the partner dashboard once applied.
// Everything shown here is the service's data, reached through the relay and never stored by
// the page.
import { html, nothing } from 'lit-html';
import { A } from '../req.js';
import { register, go } from '../nav.js';
import { fa } from '../fmt.js';
import { toast, show, hdr, busy, copy, errLine } from '../ui.js';
import { card, note, row } from './support.js';
import {
  slErr,
  SL_ERR,
  saleLabel,
  MAX_SALES,
  money,
  count,
  dayMonth,
  commissionText,
  promoText,
} from './support_rules.js';

const Z = '\u200c';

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
