'use strict';
// How a hidden page keeps the client: the real Linux client and its page in Chromium at its
// default settings (headful, so it needs a display: bench/hidden_page.sh gives it one). The page
// is shown for a while, then hidden behind a second tab for the given time, then closed. It
// prints the intervals between the heartbeats the client received while the page was hidden, and
// the time from closing the hidden page to the client's end.
//
//   node bench/hidden_page.js [hidden-seconds] [--page-timer]
//
// --page-timer answers the worker's script with 404, so the page beats from its own timer: the
// way every page beat before the worker, for comparison.

const http = require('node:http');
const { startVx, signIn, until, sleep } = require('../tests/browser/lib');
const { startChromium } = require('../tests/browser/lib/cdp');

const hiddenSeconds = Number(process.argv.find((a) => /^\d+$/.test(a)) || 600);
const pageTimer = process.argv.includes('--page-timer');

// A proxy in front of the client that notes the time of every heartbeat. The Host header is
// rewritten to the client's own, as its guard demands.
function heartbeatProxy(port, beats) {
  const server = http.createServer((req, res) => {
    if (req.url === '/local/hb') beats.push(Date.now());
    if (pageTimer && req.url === '/heartbeat.js') {
      res.writeHead(404).end();
      return;
    }
    const headers = { ...req.headers, host: `127.0.0.1:${port}` };
    const up = http.request({ host: '127.0.0.1', port, method: req.method, path: req.url, headers }, (r) => {
      res.writeHead(r.statusCode, r.headers);
      r.pipe(res);
    });
    up.on('error', () => res.destroy());
    req.pipe(up);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function summary(gaps) {
  if (gaps.length === 0) return 'none';
  const s = [...gaps].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `n=${s.length} min=${s[0]} median=${at(0.5)} p90=${at(0.9)} max=${s[s.length - 1]} (ms)`;
}

async function main() {
  const vx = await startVx(null, { open: false, config: { announcements: [] } });
  let browser = null;
  let proxy = null;
  try {
    await signIn(vx, { email: 'player@example.com', password: 'password123' });
    const beats = [];
    proxy = await heartbeatProxy(vx.client.port, beats);
    const url = `http://127.0.0.1:${proxy.address().port}/?k=${vx.client.token}`;
    browser = startChromium(url);
    const [first] = await until('the page target', async () => (await browser.pages()).filter((p) => p.url.includes('?k=')), 30000);
    const page = await browser.attach(first.targetId);
    await until('the first heartbeat', () => beats.length > 0, 30000);
    await sleep(10000);
    await browser.send('Target.createTarget', { url: 'about:blank' });
    const state = await page.evaluate('document.visibilityState');
    if (state !== 'hidden') throw new Error(`the page is ${state}, not hidden`);
    const hiddenAt = Date.now();
    console.log(`page hidden; waiting ${hiddenSeconds} s (${pageTimer ? 'page timer' : 'worker'})`);
    while (Date.now() - hiddenAt < hiddenSeconds * 1000) {
      if (!vx.client.running) break;
      await sleep(1000);
    }
    const hidden = beats.filter((t) => t >= hiddenAt);
    const gaps = hidden.slice(1).map((t, i) => t - hidden[i]);
    const firstGap = hidden.length ? hidden[0] - hiddenAt : null;
    console.log(`heartbeats while hidden: ${hidden.length} over ${Math.round((Date.now() - hiddenAt) / 1000)} s`);
    console.log(`intervals while hidden: ${summary(gaps)}`);
    console.log(`intervals over 5 s: ${gaps.filter((g) => g > 5000).join(' ') || 'none'} (first beat ${firstGap} ms after hiding)`);
    if (!vx.client.running) {
      console.log(`the client ENDED while the page was hidden, ${Math.round((vx.client.exit.at - hiddenAt) / 1000)} s after hiding`);
      process.exitCode = 1;
      return;
    }
    console.log('the client stayed while the page was hidden');
    await browser.send('Target.closeTarget', { targetId: first.targetId });
    const closedAt = Date.now();
    await until('the client to end', () => !vx.client.running, 60000).catch(() => {});
    if (vx.client.running) {
      console.log('the client did not end within 60 s of closing the hidden page');
      process.exitCode = 1;
    } else {
      console.log(`closing the hidden page ended the client after ${((vx.client.exit.at - closedAt) / 1000).toFixed(1)} s`);
    }
  } finally {
    if (browser) await browser.close();
    if (proxy) proxy.close();
    await vx.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
