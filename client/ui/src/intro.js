// The first-run intro: a six-slide carousel over the whole page. It presents the product only:
// no requests, no state. Built fresh on every run and torn down completely when it ends.
import { html, svg as draw, render, nothing } from 'lit-html';
import { svg } from './icons.js';
import { fa } from './fmt.js';
import { animDino } from './mascot.js';
import { trapTab } from './ui.js';

const SWIPE_PX = 60;
const COUNT_FROM = 70;
const COUNT_TO = 48;
const COUNT_STEP_MS = 60;
const LAST_LABEL = 'ثبت‌نام و دریافت هدیه';

function row(icon, text) {
  return html`<div class="i-row"><span class="i-row-ic">${svg(icon, 18)}</span><span>${text}</span></div>`;
}

function hud() {
  const corner = (x, y, sx, sy) => draw`<path d=${`M${x} ${y + 22 * sy}V${y}H${x + 22 * sx}`} />`;
  return html`<div class="i-pic i-hud">
    <svg class="i-hud-svg" viewBox="0 0 260 260" aria-hidden="true">
      <g class="i-spin-cy" fill="none" stroke="var(--cy)" stroke-width="2" stroke-linecap="round">
        <circle cx="130" cy="130" r="112" stroke-dasharray="120 56" opacity=".85"/>
        <circle cx="130" cy="130" r="104" stroke-dasharray="10 22" opacity=".45"/>
      </g>
      <g class="i-spin-li" fill="none" stroke="var(--acc)" stroke-width="2.5" stroke-linecap="round">
        <circle cx="130" cy="130" r="90" stroke-dasharray="70 110 30 70" opacity=".8"/>
      </g>
      <g fill="none" stroke="var(--cy)" stroke-width="2" opacity=".7">
        ${corner(14, 14, 1, 1)}${corner(246, 14, -1, 1)}${corner(14, 246, 1, -1)}${corner(246, 246, -1, -1)}
      </g>
    </svg>
    <canvas class="i-dino" width="288" height="288"></canvas>
    <span class="i-tag i-tl">PING 23ms</span>
    <span class="i-tag i-tr">DNS: OK</span>
    <span class="i-tag i-bl">LOSS 0%</span>
    <span class="i-tag i-br">VERDANOX//2.0</span>
  </div>`;
}

function pingPanel() {
  return html`<div class="i-pic"><div class="card i-ping">
    <div class="i-cap">پینگ بازی (نمونه‌ی نمایشی)</div>
    <div class="i-ms"><span class="i-ms-n">${COUNT_FROM}</span><span class="i-ms-u">ms</span></div>
    <svg class="i-chart" viewBox="0 0 300 70" preserveAspectRatio="none" aria-hidden="true">
      <path pathLength="1" d="M0 14 L30 20 L60 12 L90 26 L120 22 L150 36 L180 34 L210 46 L240 44 L270 54 L300 56"/>
    </svg>
    <div class="i-stats">
      <div><b>A</b><span>کیفیت</span></div>
      <div><b>۰٪</b><span>لاس</span></div>
      <div><b>۳</b><span>جیتر</span></div>
    </div>
  </div></div>`;
}

function orbit() {
  const nodes = [
    [24, 130, 36],
    [31, 222, 88],
    [38, 206, 196],
    [42, 58, 200],
    [47, 36, 92],
  ];
  const dots = nodes.map(
    ([ms, x, y], i) =>
      draw`<g class=${`i-node${i === 0 ? ' best' : ''}`}>
        <line x1="130" y1="130" x2=${x} y2=${y}/>
        <circle cx=${x} cy=${y} r=${i === 0 ? 9 : 7}/>
        <text x=${x} y=${y + (y < 130 ? -16 : 26)}>${fa(ms)}ms</text>
      </g>`,
  );
  return html`<div class="i-pic"><svg class="i-orbit" viewBox="0 0 260 260" aria-hidden="true">
      <circle class="i-ring" cx="130" cy="130" r="96"/>
      <circle class="i-ring" cx="130" cy="130" r="62"/>
      ${dots}
      <circle class="i-core" cx="130" cy="130" r="26"/>
      <text class="i-core-t" x="130" y="135">DNS</text>
    </svg></div>`;
}

function apps() {
  const game = (label, name, picked) =>
    html`<div class=${`i-app${picked ? ' picked' : ''}`}><div class="i-app-t">${label}${
      picked ? html`<span class="i-app-ok">${svg('check', 12)}</span>` : ''
    }</div><span>${name}</span></div>`;
  const insta = html`<svg width="30" height="30" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2">
    <rect x="3.5" y="3.5" width="17" height="17" rx="5"/><circle cx="12" cy="12" r="4"/><circle cx="17" cy="7" r=".6"/>
  </svg>`;
  return html`<div class="i-pic"><div class="i-apps">
    ${game('COD', 'کالاف', true)}${game('PUBG', 'پابجی', true)}${game('FF', 'فری فایر', false)}
    <div class="i-app tg"><div class="i-app-t">${svg('send', 28)}</div><span>تلگرام</span></div>
    <div class="i-app ig"><div class="i-app-t">${insta}</div><span>اینستاگرام</span></div>
  </div></div>`;
}

const SLIDES = [
  {
    pic: hud,
    h: html`خوش اومدی، <em>برنده</em>`,
    p: 'جایی که لگ ورودش ممنوعه. چراغ‌ها رو روشن کنیم؟',
  },
  {
    pic: pingPanel,
    h: html`پینگ پایین،<br><em>کیل بالا</em>`,
    p: 'سریع‌تر یعنی ورود سریع‌تر به لابی و مسیر بهتر تا سرور بازی.',
  },
  {
    pic: orbit,
    h: html`سریع‌ترین DNS،<br><em>بدون قطعی</em>`,
    p: 'اگه یه DNS جواب نده، اپ خودش می‌ره سراغ بعدی. تو فقط بازی کن.',
  },
  {
    pic: () =>
      html`<div class="i-pic i-rows">${[
        ['pulse', 'پینگ پایدارتر، لگ کمتر'],
        ['bolt', 'تجربه‌ی روان‌تر در بازی'],
        ['target', 'مسیر بهتر تا سرور بازی'],
        ['check', 'پشتیبان، بدون قطعی DNS'],
        ['plusc', 'فعالسازی با یه کلیک'],
      ].map(([i, t]) => row(i, t))}</div>`,
    h: html`با لگ<br><em>خداحافظی کن</em>`,
    p: 'هرچی یه گیمر لازم داره، توی یه اپ.',
  },
  {
    pic: apps,
    h: html`یه کلیک،<br><em>کل ویندوز</em>`,
    p: 'DNS برای کل ویندوز اعمال می‌شه؛ بازی‌ها و برنامه‌هات همه از همین مسیر می‌رن.',
  },
  {
    pic: () =>
      html`<div class="i-pic i-rows">${[
        ['crown', '۱ روز اشتراک PRO رایگان'],
        ['chat', 'پشتیبانی سریع، ۲۴/۷'],
        ['lock', 'پرداخت امن آنلاین'],
      ].map(([i, t]) => row(i, t))}</div>`,
    h: html`لابی منتظرته،<br><em>ثبت‌نام کن</em>`,
    p: 'با ثبت‌نام، ۱ روز اشتراک PRO رایگان هدیه می‌گیری.',
  },
];

function backdrop() {
  const squares = [];
  for (let i = 0; i < 26; i++) {
    const size = 4 + Math.random() * 7;
    const style =
      `left:${(Math.random() * 100).toFixed(2)}%;top:${(Math.random() * 70).toFixed(2)}%;` +
      `width:${size.toFixed(1)}px;height:${size.toFixed(1)}px;animation-delay:${(-Math.random() * 7).toFixed(2)}s`;
    squares.push(html`<i style=${style}></i>`);
  }
  return html`<div class="glow"></div><div class="i-sq">${squares}</div>
    <div class="i-floor"><div class="i-grid"></div></div><div class="i-horizon"></div>`;
}

// The running intro's tear-down, while one runs.
let current = null;

// Whether the intro is showing.
export function introRunning() {
  return current !== null;
}

// Shows the intro as a modal dialog over the whole page; resolves when the user finishes or
// skips it. The page under it is inert and the focus moves into it; a run still showing is
// torn down first, so that only one set of key and drag handlers is ever attached.
export function runIntro() {
  if (current) current();
  const ov = document.getElementById('intro');
  const app = document.getElementById('app');
  return new Promise((resolve) => {
    const ac = new AbortController();
    const on = { signal: ac.signal };
    let cur = -1;
    let countTimer = 0;

    render(
      html`${backdrop()}
        <div class="i-col">
          <div class="i-top"><button class="lnk i-skip" id="i-skip" type="button">رد شدن</button></div>
          <div class="i-view"><div class="i-track">${SLIDES.map(
            (s, i) =>
              html`<div class="i-slide" data-i=${i} role="group" aria-roledescription="slide"
                aria-label=${`${fa(i + 1)} از ${fa(SLIDES.length)}`}>
                ${s.pic()}<h2 class="i-h">${s.h}</h2><p class="i-p">${s.p}</p>
              </div>`,
          )}</div></div>
          <div class="i-dots" aria-hidden="true">${SLIDES.map(() => html`<i></i>`)}</div>
          <button class="btn" id="i-next" type="button">بعدی</button>
        </div>`,
      ov,
    );
    ov.setAttribute('role', 'dialog');
    ov.setAttribute('aria-modal', 'true');
    ov.setAttribute('aria-label', 'معرفی verdanox');
    app.inert = true;
    ov.hidden = false;
    const track = ov.querySelector('.i-track');
    const slides = [...ov.querySelectorAll('.i-slide')];
    const dots = [...ov.querySelectorAll('.i-dots i')];
    const next = ov.querySelector('#i-next');

    const stopCount = () => {
      clearInterval(countTimer);
      countTimer = 0;
    };

    // What a slide starts each time it is entered.
    const enter = (i) => {
      const s = slides[i];
      s.classList.remove('on');
      void s.offsetWidth; // restart the slide's CSS animations
      s.classList.add('on');
      if (i === 0) {
        // A new canvas each time: the one before stops painting once it leaves the document.
        const old = s.querySelector('.i-dino');
        const cv = old.cloneNode();
        old.replaceWith(cv);
        animDino(cv, 'idle', 1600);
      }
      if (i === 1) {
        const n = s.querySelector('.i-ms-n');
        let v = COUNT_FROM;
        n.textContent = String(v);
        countTimer = setInterval(() => {
          v -= 1;
          n.textContent = String(v);
          if (v <= COUNT_TO) stopCount();
        }, COUNT_STEP_MS);
      }
    };

    const go = (i) => {
      i = Math.max(0, Math.min(SLIDES.length - 1, i));
      if (i === cur) return;
      if (cur >= 0) slides[cur].classList.remove('on');
      stopCount();
      cur = i;
      ov.dataset.slide = String(i);
      track.style.transform = `translateX(${i * 100}%)`;
      dots.forEach((d, k) => d.classList.toggle('on', k === i));
      next.textContent = i === SLIDES.length - 1 ? LAST_LABEL : 'بعدی';
      enter(i);
    };

    const finish = () => {
      if (current !== finish) return;
      current = null;
      stopCount();
      ac.abort();
      ov.hidden = true;
      // Empties the overlay; the next run builds everything afresh.
      render(nothing, ov);
      for (const a of ['role', 'aria-modal', 'aria-label']) ov.removeAttribute(a);
      delete ov.dataset.slide;
      app.inert = false;
      resolve();
    };
    current = finish;

    ov.querySelector('#i-skip').addEventListener('click', finish, on);
    next.addEventListener('click', () => (cur === SLIDES.length - 1 ? finish() : go(cur + 1)), on);
    // Right to left: the left arrow reads on, the right arrow back. Tab stays in the intro.
    document.addEventListener(
      'keydown',
      (e) => {
        if (e.key === 'ArrowLeft') go(cur + 1);
        else if (e.key === 'ArrowRight') go(cur - 1);
        else trapTab(ov, e);
      },
      on,
    );
    let startX = null;
    ov.addEventListener('pointerdown', (e) => (startX = e.clientX), on);
    ov.addEventListener(
      'pointerup',
      (e) => {
        if (startX === null) return;
        const dx = e.clientX - startX;
        startX = null;
        if (dx < -SWIPE_PX) go(cur + 1);
        else if (dx > SWIPE_PX) go(cur - 1);
      },
      on,
    );
    ov.addEventListener('pointercancel', () => (startX = null), on);
    go(0);
    next.focus();
  });
}
