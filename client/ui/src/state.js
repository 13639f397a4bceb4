// The page's one state record, `S`, and the few functions that change it. Every other module
// reads S and changes it only through these (the linter refuses a write to S anywhere else), so
// a reader can find each change of state in one place.

export const S = {
  st: {}, // last local state from /local/state, updated after the page's own changes
  me: null, // account record from /api/me, null when signed out
  pro: [], // the service's PRO resolvers
  ping: {}, // server id -> last latency in ms
  screen: '', // name of the screen shown
  busy: false, // a connect, disconnect or restore is running
  pay: false, // online payment enabled
  c2c: false, // card-to-card payment enabled
  unread: false, // support has unread replies
  cfg: null, // app configuration
  blocked: false, // the forced-update screen is up, for good
  cool: 0, // time in ms from which a new phone code may be asked for
  refP: '', // pending referral code when local storage is unavailable
};

// The local state as the client just reported it.
export function setLocal(st) {
  S.st = st && typeof st === 'object' ? st : {};
}

// Fields of the local state that the page itself has just changed in the client.
export function patchLocal(fields) {
  S.st = { ...S.st, ...fields };
}

// The account record (null when signed out).
export function setMe(me) {
  S.me = me;
}

// The service's PRO resolvers; anything but a list counts as none.
export function setPro(list) {
  S.pro = Array.isArray(list) ? list : [];
}

export function setPayments(pay, c2c) {
  S.pay = pay === true;
  S.c2c = c2c === true;
}

export function setUnread(v) {
  S.unread = !!v;
}

export function setCfg(cfg) {
  S.cfg = cfg;
}

export function setCool(until) {
  S.cool = until;
}

export function setRefP(code) {
  S.refP = code;
}

// Latencies of one test, by server id; the servers listed without one lose their old figure.
export function setPing(ids, map) {
  const next = { ...S.ping };
  for (const id of ids) {
    if (Object.hasOwn(map, id)) next[id] = map[id];
    else delete next[id];
  }
  S.ping = next;
}

// The screen now shown (set by show only).
export function setScreen(name) {
  S.screen = name;
}

// The forced-update screen is up: nothing else is shown for the rest of the page's life.
export function block() {
  S.blocked = true;
}

// The service refused the session, or the user signed out: the page is at the gate again.
export function signedOut() {
  S.me = null;
  S.pro = [];
  S.st = { ...S.st, logged_in: false };
}

// The running connect, disconnect or restore, so that others can wait for it.
let running = null;

// Runs step (one change of the client's resolvers) with S.busy set; resolves to its result.
// Only one runs at a time: the caller checks S.busy first.
export function clientAction(step) {
  S.busy = true;
  const p = (async () => {
    try {
      return await step();
    } finally {
      S.busy = false;
      running = null;
    }
  })();
  running = p;
  return p;
}

// Resolves once no change of the client's resolvers is running (its failure included).
export async function clientIdle() {
  while (running) await running.catch(() => {});
}
