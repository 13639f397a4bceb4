// Requests to the client: its own endpoints under /local/ and the service relay under /api/.
// Every one carries the page secret in X-VX; the client refuses anything without it.
import { go } from './nav.js';

// The local server writes this run's secret over the marker when it serves the page.
export const SECRET = '__GMOSVK__';

// Thrown by a step (loadMe) that has already sent the user to the sign-in screen, to end its
// caller without an error message.
export class Abort extends Error {
  constructor() {
    super('aborted');
    this.name = 'Abort';
  }
}

// POST /local/<path> with body as JSON; the parsed reply. Network and parse failures raise.
export async function L(path, body) {
  const r = await fetch('/local/' + path, {
    method: 'POST',
    headers: { 'X-VX': SECRET, 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  return r.json();
}

// GET /local/state; raises like L.
export async function LS() {
  const r = await fetch('/local/state', { headers: { 'X-VX': SECRET } });
  return r.json();
}

// Tells the client the page is still open; it ends itself when these stop.
export function heartbeat() {
  fetch('/local/hb', { method: 'POST', headers: { 'X-VX': SECRET } }).catch(() => {});
}

// Sends a heartbeat now and then every ms for as long as the page is open, hidden or not. A
// worker keeps the pace (a hidden page's own timers are slowed to once a minute); the page's own
// timer takes over only when no worker can run.
export function keepAlive(ms, makeWorker = () => new Worker('/heartbeat.js')) {
  heartbeat();
  let fallback = null;
  const ownTimer = () => {
    if (fallback === null) fallback = setInterval(heartbeat, ms);
  };
  try {
    const worker = makeWorker();
    worker.onerror = ownTimer;
    worker.postMessage({ secret: SECRET, ms });
  } catch {
    ownTimer();
  }
}

// A request through the relay, path under /api/ ("me" or "/api/me"). Resolves to {st, j}: st is
// the service's status from the reply's _status (-1 when no answer came), j the whole reply.
// Never raises. A 426 raises the forced-update screen with the reply as its update record.
export async function A(method, path, body) {
  const url = path.startsWith('/api/') ? path : '/api/' + path.replace(/^\/+/, '');
  let j;
  try {
    const init = { method, headers: { 'X-VX': SECRET, 'Content-Type': 'application/json' } };
    if (method !== 'GET') init.body = JSON.stringify(body ?? {});
    const r = await fetch(url, init);
    j = await r.json();
  } catch {
    return { st: -1, j: {} };
  }
  if (!j || typeof j !== 'object' || Array.isArray(j)) return { st: -1, j: {} };
  const st = typeof j._status === 'number' ? j._status : -1;
  if (st === 426) go('update', j);
  return { st, j };
}
