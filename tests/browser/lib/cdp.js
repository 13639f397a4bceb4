'use strict';
// A Chromium of our own, driven over the DevTools protocol on a pipe. Playwright keeps the pages
// it drives "visible"; tests of a hidden page start the browser themselves, so that a tab in the
// background is hidden as it is for a user.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

const CHROMIUM = process.env.VX_CHROMIUM || '/usr/bin/chromium';

// Starts Chromium (headful: it needs DISPLAY) with extra args and, unless url is null, url as
// its first tab, in a profile folder of its own unless args name one. Options the caller gives
// in args are not given twice. Returns {send(method, params, sessionId), on(method, fn),
// pages(), attach(targetId), close(), exited, profile}.
function startChromium(url, { args = [], profile } = {}) {
  const given = (name) => args.some((a) => a.startsWith(name));
  const named = args.find((a) => a.startsWith('--user-data-dir='));
  const dir = named ? named.slice('--user-data-dir='.length) : profile || fs.mkdtempSync(path.join(os.tmpdir(), 'vx-chromium-'));
  const all = ['--remote-debugging-pipe'];
  if (!named) all.push(`--user-data-dir=${dir}`);
  for (const d of ['--no-first-run', '--no-default-browser-check', '--window-size=500,900'])
    if (!given(d.split('=')[0])) all.push(d);
  all.push(...args);
  if (process.getuid && process.getuid() === 0) all.push('--no-sandbox');
  if (url) all.push(url);
  const proc = spawn(CHROMIUM, all, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const toBrowser = proc.stdio[3];
  const fromBrowser = proc.stdio[4];
  let nextId = 1;
  const waiting = new Map();
  const listeners = [];
  let buffered = '';
  fromBrowser.on('data', (chunk) => {
    buffered += chunk.toString('utf8');
    for (let end = buffered.indexOf('\0'); end >= 0; end = buffered.indexOf('\0')) {
      const msg = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (msg.id && waiting.has(msg.id)) {
        const { resolve, reject } = waiting.get(msg.id);
        waiting.delete(msg.id);
        if (msg.error) reject(new Error(`${msg.error.message} (${msg.error.code})`));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of listeners) if (l.method === msg.method) l.fn(msg.params, msg.sessionId);
      }
    }
  });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const cdp = {
    proc,
    profile: dir,
    exited,
    send(method, params = {}, sessionId) {
      const id = nextId++;
      const msg = { id, method, params };
      if (sessionId) msg.sessionId = sessionId;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        toBrowser.write(JSON.stringify(msg) + '\0');
      });
    },
    on(method, fn) {
      listeners.push({ method, fn });
    },
    // The page targets now, as [{targetId, url}].
    async pages() {
      const { targetInfos } = await cdp.send('Target.getTargets');
      return targetInfos.filter((t) => t.type === 'page');
    },
    // A session on a page target, with evaluate(expression) returning the value.
    async attach(targetId) {
      const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
      return {
        sessionId,
        async evaluate(expression) {
          const r = await cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
          if (r.exceptionDetails) throw new Error(`page: ${r.exceptionDetails.text} ${expression}`);
          return r.result.value;
        },
      };
    },
    async close() {
      if (proc.exitCode === null && proc.signalCode === null) {
        await cdp.send('Browser.close').catch(() => {});
        await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
        if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
      }
      if (!profile && !named) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  return cdp;
}

// Throttling of hidden pages as Chromium does it by default, but with the five-minute grace cut
// to ten seconds, so that a test sees a hidden page's timers slowed to once a minute soon.
const SHORT_GRACE = '--enable-features=IntensiveWakeUpThrottling:grace_period_seconds/10';

module.exports = { startChromium, SHORT_GRACE };
