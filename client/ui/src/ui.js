// Screen switching and the page-wide pieces every screen uses: header row, toast, modals and
// the overlay views, error lines, busy buttons and copying. Screens are lit-html templates:
// every value put into one is escaped unless it is a template the page built itself.
import { html, render, nothing } from 'lit-html';
import { S, setScreen } from './state.js';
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

// Replaces the column's content with a new screen drawn from view (a template) and lets bind
// attach what the template cannot (focus, say). Returns the screen element: it stays in the
// document exactly as long as this opening of the screen is shown, so a reply that arrives
// later checks `el.isConnected` before it draws anything. Once the forced-update screen is up
// nothing else is shown: the call returns a detached element and changes nothing.
export function show(name, view, bind) {
  const el = document.createElement('section');
  if (S.blocked && name !== 'update') return el;
  el.className = 'scr';
  el.dataset.screen = name;
  render(view, el);
  setScreen(name);
  document.getElementById('app').replaceChildren(el);
  if (bind) bind(el);
  return el;
}

// Draws view again into a screen still shown, in place: what did not change stays as it is
// (a canvas keeps its picture, a field its text). False, drawing nothing, once it is gone.
export function redraw(el, view) {
  if (!el.isConnected) return false;
  render(view, el);
  return true;
}

// Ends the screen shown without showing another (the intro is about to cover the page): every
// reply still on its way for it finds it gone.
export function leave(name) {
  document.getElementById('app').replaceChildren();
  setScreen(name);
}

// A header row: an optional back button (id "back"), the title, extra content.
export function hdr(title, back, extra = nothing) {
  const btn = back
    ? html`<button class="rnd" id="back" type="button" aria-label="بازگشت">${svg('arrow')}</button>`
    : nothing;
  return html`<div class="hdr">${btn}<div class="hdr-t">${title}</div>${extra}</div>`;
}

// An error line: read out by screen readers whenever its text changes.
export function errLine(id = 'err', cls = '') {
  return html`<div class=${`err ${cls}`} id=${id} aria-live="polite"></div>`;
}

// A square tile holding an icon, sized in px.
export function tile(icon, px = 76, cls = '') {
  const r = Math.round(px * 0.32);
  return html`<div class=${`tile ${cls}`} style=${`width:${px}px;height:${px}px;border-radius:${r}px`}>
    ${svg(icon, Math.round(px * 0.42))}
  </div>`;
}

// ---- overlays: modals and the announcement view ---------------------------------------------

// Open overlays, the newest last: Escape closes the newest one.
const overlays = [];

function onKey(e) {
  if (e.key !== 'Escape' || !overlays.length) return;
  e.preventDefault();
  overlays[overlays.length - 1]();
}

// The screen under an overlay is inert, so the keyboard and a pointer reach only the overlay.
function syncInert() {
  document.getElementById('app').inert = overlays.length > 0;
}

const FOCUSABLE = 'input:not([disabled]):not([hidden]), button:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Keeps Tab and Shift+Tab inside root (a dialog): from its last control the focus goes round to
// its first, and back. Call from root's keydown.
export function trapTab(root, e) {
  if (e.key !== 'Tab') return;
  const all = [...root.querySelectorAll(FOCUSABLE)].filter((el) => el.getClientRects().length);
  if (!all.length) return;
  const first = all[0];
  const last = all[all.length - 1];
  const at = document.activeElement;
  if (e.shiftKey && (at === first || !root.contains(at))) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (at === last || !root.contains(at))) {
    e.preventDefault();
    first.focus();
  }
}

// Puts el (a modal-bg or an announcement view) over the page. Focus moves into it (to what
// bind focused, else its first control) and comes back to where it was when it closes; Escape
// closes it. Returns the close function, which may be called more than once.
function overlay(el, bind, box = el) {
  const before = document.activeElement;
  let open = true;
  const close = () => {
    if (!open) return;
    open = false;
    el.remove();
    overlays.splice(overlays.indexOf(close), 1);
    if (!overlays.length) document.removeEventListener('keydown', onKey);
    syncInert();
    if (before && before.isConnected && typeof before.focus === 'function') before.focus();
  };
  el.addEventListener('keydown', (e) => trapTab(el, e));
  document.body.append(el);
  if (!overlays.length) document.addEventListener('keydown', onKey);
  overlays.push(close);
  syncInert();
  if (bind) bind(box, close);
  if (open && !box.contains(document.activeElement)) {
    const first = box.querySelector(FOCUSABLE);
    if (first) first.focus();
  }
  return close;
}

// Opens a modal over the page with view (a template) in its box, titled by its first heading;
// bind gets the box and the close function. Returns the close function. Nothing opens over the
// forced-update screen: then the returned function does nothing.
export function modal(view, bind) {
  if (S.blocked) return () => {};
  const bg = document.createElement('div');
  bg.className = 'modal-bg';
  render(html`<div class="modal" role="dialog" aria-modal="true">${view}</div>`, bg);
  const box = bg.firstElementChild;
  const head = box.querySelector('h2, h3');
  if (head) {
    head.id = head.id || 'modal-title';
    box.setAttribute('aria-labelledby', head.id);
  }
  return overlay(bg, bind, box);
}

// Opens a full-screen view (class cls) above modals with view in it, as modal does.
export function panel(cls, label, view, bind) {
  if (S.blocked) return () => {};
  const el = document.createElement('div');
  el.className = cls;
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-modal', 'true');
  el.setAttribute('aria-label', label);
  render(view, el);
  return overlay(el, bind);
}

// Whether a modal or an announcement view is open.
export function overlayOpen() {
  return overlays.length > 0;
}

// Closes every modal and announcement view.
export function closeOverlays() {
  while (overlays.length) overlays[overlays.length - 1]();
}

// ---- buttons and the clipboard --------------------------------------------------------------

// Runs step with btn disabled and labelled label ('' keeps its label); the button comes back
// on every path. A press while it runs does nothing, so each step runs once at a time.
export async function busy(btn, label, step) {
  if (btn.disabled) return;
  const was = btn.textContent;
  btn.disabled = true;
  btn.setAttribute('aria-busy', 'true');
  if (label) btn.textContent = label;
  try {
    await step();
  } finally {
    btn.disabled = false;
    btn.removeAttribute('aria-busy');
    if (label) btn.textContent = was;
  }
}

// Copies text and toasts ok; when the clipboard is refused, shown (the text itself by default)
// is toasted instead, so the user can still read it off.
export async function copy(text, ok, shown = text) {
  try {
    await navigator.clipboard.writeText(text);
    toast(ok);
  } catch {
    toast(shown);
  }
}
