// The page's line icons, drawn on a 24 x 24 grid with a round 2-unit stroke in the text colour.
import { html, svg as draw, nothing } from 'lit-html';

const PATHS = {
  user: draw`<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7"/>`,
  bolt: draw`<path d="M13.5 2.5 4.5 13.5h6.5l-1 8 9-11h-6.5z"/>`,
  send: draw`<path d="M21 3 10.5 13.5"/><path d="M21 3l-6.5 18-4-7.5L3 9.5z"/>`,
  arrow: draw`<path d="M5 12h14M13 6l6 6-6 6"/>`,
  chev: draw`<path d="M14.5 6l-6 6 6 6"/>`,
  x: draw`<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>`,
  plus: draw`<path d="M12 5v14M5 12h14"/>`,
  pulse: draw`<path d="M3 12h4l2.5-6 5 12 2.5-6h4"/>`,
  gear: draw`<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7"/>
    <path d="M19 12h2.5M12 19v2.5M5 12H2.5M12 5V2.5M16.95 16.95l1.77 1.77M7.05 16.95l-1.77 1.77M7.05 7.05 5.28 5.28M16.95 7.05l1.77-1.77"/>`,
  key: draw`<circle cx="7.5" cy="15.5" r="4.5"/><path d="M10.7 12.3 20 3M16.5 6.5l3 3M14 9l2 2"/>`,
  out: draw`<path d="M14 4h5v16h-5"/><path d="M9 8l-4 4 4 4M5 12h10"/>`,
  check: draw`<path d="M5 12.5l4.5 4.5L19 7.5"/>`,
  monitor: draw`<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/>`,
  target: draw`<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="5"/><circle cx="12" cy="12" r=".8"/>`,
  plusc: draw`<circle cx="12" cy="12" r="9"/><path d="M12 8v8M8 12h8"/>`,
  clock: draw`<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>`,
  lock: draw`<rect x="5" y="11" width="14" height="10" rx="2.5"/><path d="M8 11V8a4 4 0 0 1 8 0v3"/>`,
  crown: draw`<path d="M3 8l4.5 4L12 5l4.5 7L21 8l-2 11H5z"/>`,
  chat: draw`<path d="M4 5h16v11H10l-6 4.5z"/><path d="M8.5 10.5h.01M12 10.5h.01M15.5 10.5h.01"/>`,
  phone: draw`<rect x="6.5" y="2.5" width="11" height="19" rx="2.5"/><path d="M11 18h2"/>`,
  bell: draw`<path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z"/><path d="M10 21h4"/>`,
  down: draw`<path d="M12 3.5v11.5M7 10l5 5 5-5M5 20h14"/>`,
};

export const ICON_NAMES = Object.keys(PATHS);

// The named icon as a template; a name outside the set gives an empty icon.
export function svg(name, size = 20) {
  const body = Object.hasOwn(PATHS, name) ? PATHS[name] : nothing;
  return html`<svg class="ic" width=${size} height=${size} viewBox="0 0 24 24" fill="none"
    stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"
    aria-hidden="true">${body}</svg>`;
}
