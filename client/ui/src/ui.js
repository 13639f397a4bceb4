// Screen switching and the page-wide pieces every screen uses: header row, toast, modals.
import { S } from './req.js';
import { svg } from './icons.js';

let toastTimer = 0;

// Shows msg (as text) in the toast for 2.8 s; a new toast replaces the text and the timer.
export function toast(msg) {
  const t = document.getElementById('toast');
  t.textContent = msg;
  t.classList.add('on');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.remove('on'), 2800);
}

let watching = false;

// While a modal or an announcement view is open the screen under it is inert, so the keyboard
// and a pointer reach only the overlay. Watches the document's top level for overlays coming
// and going, whoever adds or removes them.
function watchOverlays() {
  if (watching || typeof MutationObserver === 'undefined') return;
  watching = true;
  const app = document.getElementById('app');
  new MutationObserver(() => {
    app.inert = overlayOpen();
  }).observe(document.body, { childList: true });
}

// Replaces the column's content with a new screen built from html and lets bind attach its
// handlers. Once the forced-update screen is up nothing else is shown: the call returns a
// detached element and changes nothing.
export function show(name, html, bind) {
  const el = document.createElement('section');
  if (S.blocked && name !== 'update') return el;
  watchOverlays();
  el.className = 'scr';
  el.dataset.screen = name;
  el.innerHTML = html;
  S.screen = name;
  document.getElementById('app').replaceChildren(el);
  if (bind) bind(el);
  return el;
}

// Markup of a header row: an optional back button (id "back"), the title, extra content.
// title and extra are markup; service texts in them must be escaped by the caller.
export function hdr(title, back, extra = '') {
  const btn = back
    ? `<button class="rnd" id="back" type="button" aria-label="بازگشت">${svg('arrow')}</button>`
    : '';
  return `<div class="hdr">${btn}<div class="hdr-t">${title}</div>${extra}</div>`;
}

// Whether a modal or an announcement view is open.
export function overlayOpen() {
  return !!document.querySelector('.modal-bg, .ann');
}

// Opens a modal over the page with html in its box; bind gets the box and the close function.
// Returns the close function.
export function modal(html, bind) {
  const bg = document.createElement('div');
  bg.className = 'modal-bg';
  bg.innerHTML = `<div class="modal" role="dialog" aria-modal="true">${html}</div>`;
  document.body.append(bg);
  const close = () => bg.remove();
  if (bind) bind(bg.firstElementChild, close);
  return close;
}

// Closes every modal and announcement view.
export function closeOverlays() {
  for (const el of document.querySelectorAll('.modal-bg, .ann')) el.remove();
}

// A square tile holding an icon, sized in px.
export function tile(icon, px = 76, cls = '') {
  const r = Math.round(px * 0.32);
  return (
    `<div class="tile ${cls}" style="width:${px}px;height:${px}px;border-radius:${r}px">` +
    `${svg(icon, Math.round(px * 0.42))}</div>`
  );
}
