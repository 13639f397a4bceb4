// The page's heartbeat, served as /heartbeat.js and run as a dedicated worker. A page that is
// hidden (a minimised window, a background tab, a window under a full-screen game) has its own
// timers woken at most once a minute, and the client would take that for a closed page; a
// worker's timers keep their pace. The file holds no secret: the page hands it over in its first
// message, {secret, ms}, and later messages are ignored.
let started = false;

self.onmessage = (e) => {
  const { secret, ms } = e.data || {};
  if (started || typeof secret !== 'string' || !(ms > 0)) return;
  started = true;
  const beat = () => {
    fetch('/local/hb', { method: 'POST', headers: { 'X-VX': secret } }).catch(() => {});
  };
  beat();
  setInterval(beat, ms);
};
