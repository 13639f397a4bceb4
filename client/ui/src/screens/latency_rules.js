// The server list's latency test, kept free of the page so that node can test it directly: each
// server's figures from the client's reply, what is worth showing beside the badge, and which
// server is best for this user.
import { pingMap } from './connect_rules.js';

// Probes per server in the list's latency test.
export const PROBES = 10;
// Jitter from this many milliseconds up is shown beside the badge; any loss is.
export const JITTER_NOTE_MS = 20;
// A server that loses this share of its probes or more is never called the best.
export const BEST_LOSS_BELOW = 10;

const int = (v, fallback) => (Number.isInteger(v) ? v : fallback);

// Figures by server id from a latency test's reply ({jitter, loss, median, ms}, one entry per
// address in ips): {ms, median, jitter, loss} for each server whose first address was measured.
// An entry that is not an integer counts as no answer.
export function statsMap(list, ips, reply) {
  const col = (key) => (reply && Array.isArray(reply[key]) ? reply[key] : []);
  const [ms, median, jitter, loss] = ['ms', 'median', 'jitter', 'loss'].map(col);
  const figures = ms.map((v, i) => ({
    ms: int(v, -1),
    median: int(median[i], -1),
    jitter: int(jitter[i], -1),
    loss: int(loss[i], 100),
  }));
  return pingMap(list, ips, figures);
}

// What the badge's note says of a server's figures: the jitter when it is notable, the loss when
// there was any; null for each that is not worth showing. A server that never answered has no
// note: its badge already says so.
export function notes(st) {
  if (!st || st.median < 0) return { jitter: null, loss: null };
  return {
    jitter: st.jitter >= JITTER_NOTE_MS ? st.jitter : null,
    loss: st.loss > 0 ? st.loss : null,
  };
}

// The id of the best server for this user: among the servers the user can pick (a PRO server
// only for a subscriber) that answered and lost under BEST_LOSS_BELOW per cent, the lowest
// median, then the lowest jitter, then the first listed; null when none qualifies.
export function bestServer(list, stats, vip) {
  let best = null;
  for (const s of list) {
    const st = stats && stats[s.id];
    if (!st || (s.pro && !vip) || st.median < 0 || st.loss >= BEST_LOSS_BELOW) continue;
    const jitter = st.jitter < 0 ? 0 : st.jitter;
    if (!best || st.median < best.median || (st.median === best.median && jitter < best.jitter))
      best = { id: s.id, median: st.median, jitter };
  }
  return best ? best.id : null;
}
