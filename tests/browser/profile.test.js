'use strict';
// What the app window's browser leaves on disk must not open the client: the browser records the
// launch address in its profile (history, favicons, sessions), where any program of the user can
// read it. The launch token stops opening the page once the page has reported, and the cookie
// carries a value that no address holds. Chromium runs with the product's own seven app-mode
// arguments, its profile in the client's data folder.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startVx, until, sleep } = require('./lib');
const { startChromium } = require('./lib/cdp');

// Every file below dir, recursively.
function files(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...files(p));
    else if (e.isFile()) out.push(p);
  }
  return out;
}

// A file's text as bytes and as UTF-16 (Chromium keeps some strings in each).
const views = (file) => {
  const b = fs.readFileSync(file);
  return [b.toString('latin1'), b.toString('utf16le'), b.subarray(1).toString('utf16le')];
};

test('nothing the app window leaves in its profile opens the page', async (t) => {
  if (!process.env.DISPLAY) {
    t.skip('needs a display: scripts/test.d/e2e.sh gives it one');
    return;
  }
  const vx = await startVx(t, { open: false, config: { announcements: [] } });
  const { client } = vx;
  // The cookie's value, from a load before the window's; the secret the page holds.
  const first = await fetch(client.address);
  const cookie = /^vx=([0-9a-f]{32});/.exec(first.headers.get('set-cookie'))[1];
  assert.notEqual(cookie, client.token);
  const page = (target, cookieValue) =>
    fetch(client.origin + target, { headers: cookieValue ? { Cookie: `vx=${cookieValue}` } : {} }).then((r) => r.status);

  const args = client.appArgs;
  assert.equal(args.length, 7);
  const profile = args.find((a) => a.startsWith('--user-data-dir=')).slice('--user-data-dir='.length);
  const browser = startChromium(null, { args });
  t.after(() => browser.close());
  const [target] = await until('the app window', async () => (await browser.pages()).filter((p) => p.url.includes('?k=')), 30000);
  const win = await browser.attach(target.targetId);
  const shown = () =>
    until('the page to show a screen', () => win.evaluate(`Boolean(document.querySelector('#app > .scr'))`).catch(() => false));
  await shown();
  // The page reports at once; from then on the test keeps the client alive on its own too.
  await until('the first heartbeat', async () => (await page(`/?k=${client.token}`)) === 403, 10000);
  const beats = setInterval(() => client.local('hb').catch(() => {}), 4000);
  t.after(() => clearInterval(beats));

  assert.equal(await page(`/?k=${client.token}`), 403, 'the launch address, with the window open');
  assert.equal(await page('/', cookie), 200, 'the cookie');
  // A reload inside the window keeps working: the window has the cookie.
  await browser.send('Page.reload', {}, win.sessionId);
  await sleep(500);
  await shown();
  assert.equal(await win.evaluate('document.visibilityState'), 'visible');
  assert.match(await win.evaluate(`document.querySelector('#app > .scr').dataset.screen`), /\w/);

  await browser.close();
  assert.ok(client.running, 'the client keeps running without its window while the test beats');
  const all = files(profile);
  assert.ok(all.length > 0, `no files in ${profile}`);
  const found = new Set();
  for (const file of all) {
    for (const text of views(file)) {
      assert.ok(!text.includes(client.secret), `the page secret is in ${path.relative(profile, file)}`);
      assert.ok(!text.includes(cookie), `the cookie value is in ${path.relative(profile, file)}`);
      for (const m of text.matchAll(/[0-9a-fA-F]{32}/g)) found.add(m[0].toLowerCase());
    }
  }
  // The browser does keep the launch address (this is what the scan is for): it must open nothing.
  assert.ok(found.has(client.token), 'the launch token was not found in the profile: the scan reads nothing');
  for (const value of found) {
    assert.equal(await page(`/?k=${value}`), 403, `${value} as the launch token`);
    assert.equal(await page('/', value), 403, `${value} as the cookie`);
  }
  assert.equal(await page('/', cookie), 200, 'the client still answers');
  t.diagnostic(`${all.length} profile files, ${found.size} candidate values tried`);
});
