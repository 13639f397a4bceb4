'use strict';
// Replies that arrive after the user has moved on, and actions pressed twice while one runs:
// each reply acts only on the opening of the screen that asked, the dial follows the client
// wherever the user is, and every action that changes the client or the account runs once at
// a time. Slow connects come from ps-sim's slow runs (the client holds its state lock for
// the whole connect), slow service answers from the simulator's delay rules.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { ORIGINAL_RESOLVERS: ORIGINAL, startVx, openPage, waitScreen, until, sleep, dnsResponders } = require('./lib');

const USER = { email: 'player@example.com', password: 'password123' };
const QUIET = { announcements: [], update: {}, phone_login: false };
const SLOW_MS = 3000;

const screen = (page) => page.$eval('#app > .scr', (el) => el.dataset.screen);
const dialLook = (page) =>
  page.$eval('#dial', (d) => ({ on: d.classList.contains('on'), busy: d.classList.contains('busy') }));

// Every /api/ path the simulator was asked for, in order.
async function apiPaths(vx) {
  const log = await vx.sim.admin('/admin/requests');
  return (Array.isArray(log) ? log : log.requests).map((r) => r.path);
}

// A signed-in page on home with custom entries answered by loopback responders, the first one
// selected.
async function homeWith(t, { custom, ips = [], vip_days = 0 } = {}) {
  if (ips.length) t.after(await dnsResponders(ips.map((ip) => ({ ip }))));
  const vx = await startVx(t, { config: QUIET, user: { ...USER, vip_days }, open: false });
  await vx.client.local('set', { custom, selected: ['c0'] });
  await openPage(vx);
  await waitScreen(vx.page, 'home');
  return vx;
}

// Presses the dial with every PowerShell run slowed down, and waits until the page is busy.
async function slowConnect(vx) {
  vx.client.setFaults({ sleepMs: SLOW_MS });
  await vx.page.click('#dial');
  await vx.page.waitForSelector('#dial.busy');
}

test('"×" pressed twice while the client is busy deletes one entry', async (t) => {
  const custom = ['127.77.40.1', '127.77.40.2', '127.77.40.3'].map((p, i) => ({ name: `r${i}`, p, s: '' }));
  const vx = await homeWith(t, { custom, ips: ['127.77.40.1'] });
  const { page } = vx;
  await slowConnect(vx);
  await page.click('#srvC');
  await waitScreen(page, 'servers');
  // The client answers the deletion only once the connect has let go of its state.
  await page.click('.sr[data-id="c1"] .sr-del');
  await page.click('.sr[data-id="c1"] .sr-del', { force: true }).catch(() => {});
  await until('the connect to end', async () => (await vx.client.state()).connected, 30000);
  await sleep(1000);
  const st = await vx.client.state();
  assert.deepEqual(
    st.custom.map((c) => c.name),
    ['r0', 'r2'],
  );
  assert.deepEqual(await page.$$eval('.sr[data-id^="c"] b', (b) => b.map((x) => x.textContent.trim()).slice(-2)), ['r0', 'r2']);
});

test('restore then back at once: home shows the disconnected dial, and the next press connects', async (t) => {
  const vx = await homeWith(t, { custom: [{ name: 'r0', p: '127.77.41.1', s: '' }], ips: ['127.77.41.1'] });
  const { page } = vx;
  await page.click('#dial');
  await page.waitForSelector('#dial.on:not(.busy)', { timeout: 30000 });
  vx.client.setFaults({ sleepMs: SLOW_MS });
  await page.click('#setT');
  await waitScreen(page, 'settings');
  await page.click('#restore');
  await page.click('#back');
  await waitScreen(page, 'home');
  await until('the restore to end', async () => !(await vx.client.state()).connected, 30000);
  await page.waitForFunction(() => !document.querySelector('#dial').classList.contains('busy'), null, { timeout: 5000 });
  assert.deepEqual(await dialLook(page), { on: false, busy: false });
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
  // The dial says disconnected, so a press connects.
  vx.client.setFaults({});
  await page.click('#dial');
  await until('the connect', async () => (await vx.client.state()).connected, 30000);
});

test('sign-out while a connect runs waits for it, disconnects, then signs out', async (t) => {
  const vx = await homeWith(t, { custom: [{ name: 'r0', p: '127.77.42.1', s: '' }], ips: ['127.77.42.1'] });
  const { page } = vx;
  const seen = [];
  page.on('request', (r) => {
    const m = /\/local\/(connect|disconnect|logout)$/.exec(r.url());
    if (m) seen.push(m[1]);
  });
  await slowConnect(vx);
  await page.click('#av');
  await waitScreen(page, 'account');
  await page.click('[data-m="out"]');
  await until('the sign-out', async () => (await vx.client.state()).logged_in === false, 40000);
  await waitScreen(page, 'auth');
  await sleep(SLOW_MS + 1000);
  assert.equal(await screen(page), 'auth', 'home is never drawn over the gate');
  assert.deepEqual(seen, ['connect', 'disconnect', 'logout']);
  assert.equal((await vx.client.state()).connected, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
});

test('a sign-in that finishes while the intro replays goes on signed in', async (t) => {
  const vx = await startVx(t, { config: QUIET });
  const { page } = vx;
  await vx.sim.admin('/admin/user', { ...USER, verified: true });
  await waitScreen(page, 'auth');
  await page.click('.ac-tab [data-k="login"]');
  await page.waitForSelector('#pw');
  await page.fill('#em', USER.email);
  await page.fill('#pw', USER.password);
  await vx.sim.admin('/admin/rule', { path: '/api/auth/login', delayMs: 2500, times: 1 });
  await page.click('#go');
  await page.click('#back');
  await page.waitForSelector('#intro:not([hidden]) .i-slide');
  await until('the sign-in', async () => (await vx.client.state()).logged_in, 20000);
  await sleep(500);
  await page.click('#i-skip');
  await waitScreen(page, 'home');
  await sleep(1000);
  assert.equal(await screen(page), 'home');
  assert.deepEqual(vx.errors, []);
});

test('a 426 while boot loads the account: nothing opens over the update screen', async (t) => {
  const ann = { id: 9, title: 'تازه', body: 'متن', url: '' };
  const over = {};
  for (const welcome of [false, true]) {
    const vx = await startVx(t, {
      user: USER,
      config: { ...QUIET, announcements: [ann], update: { available: true, latest: '9.9.9' } },
      async beforeOpen(page, world) {
        if (welcome) await world.client.local('set', { welcome: true });
        await world.sim.admin('/admin/rule', { path: '/api/me', status: 426, body: { url: 'https://example.com/new' } });
      },
    });
    await waitScreen(vx.page, 'update');
    await sleep(1500);
    assert.equal(await screen(vx.page), 'update');
    over[welcome ? 'welcome' : 'news'] = await vx.page.$$eval('.modal-bg, .ann', (o) => o.length);
    await vx.close();
  }
  assert.deepEqual(over, { news: 0, welcome: 0 });
});

test('a finished connect leaves the user on the screen they went to', async (t) => {
  const vx = await homeWith(t, { custom: [{ name: 'r0', p: '127.77.43.1', s: '' }], ips: ['127.77.43.1'] });
  const { page } = vx;
  await slowConnect(vx);
  await page.click('#setT');
  await waitScreen(page, 'settings');
  await until('the connect', async () => (await vx.client.state()).connected, 30000);
  await sleep(1500);
  assert.equal(await screen(page), 'settings', 'the connect does not pull the user home');
  await page.click('#back');
  await waitScreen(page, 'home');
  assert.deepEqual(await dialLook(page), { on: true, busy: false }, 'home, when shown, has the connected dial');
});

test('a latency test started from home does not open the list once the user has left home', async (t) => {
  // 127.77.44.9 answers late, so the latency test takes a while.
  t.after(await dnsResponders([{ ip: '127.77.44.9', delay: 1500 }]));
  const custom = [
    { name: 'r0', p: '127.77.44.1', s: '' },
    { name: 'late', p: '127.77.44.9', s: '' },
  ];
  const vx = await homeWith(t, { custom, ips: ['127.77.44.1'] });
  const { page } = vx;
  let pinged = null;
  page.on('requestfinished', (r) => {
    if (r.url().endsWith('/local/ping')) pinged = Date.now();
  });
  await page.click('#pingT');
  await page.click('#setT');
  await waitScreen(page, 'settings');
  await until('the latency test', () => pinged, 30000);
  await sleep(1000);
  assert.equal(await screen(page), 'settings', 'the finished test does not open the list');
});

test('the resend link sends one request however often it is pressed while one runs', async (t) => {
  const vx = await startVx(t, { config: QUIET });
  const { page } = vx;
  await waitScreen(page, 'auth');
  await page.fill('#em', 'new@example.com');
  await page.fill('#pw', 'password123');
  await page.click('#go');
  await page.waitForSelector('[data-l="resend"]');
  await vx.sim.admin('/admin/requests/clear', {});
  await vx.sim.admin('/admin/rule', { path: '/api/auth/resend', delayMs: 2000, times: 1 });
  await page.click('[data-l="resend"]');
  await page.click('[data-l="resend"]', { force: true, timeout: 2000 }).catch(() => {});
  await page.click('[data-l="resend"]', { force: true, timeout: 2000 }).catch(() => {});
  await sleep(3500);
  assert.deepEqual(
    (await apiPaths(vx)).filter((p) => p === '/api/auth/resend'),
    ['/api/auth/resend'],
  );
});

test('a 401 while linking a phone returns to the gate', async (t) => {
  const vx = await startVx(t, { config: { ...QUIET, phone_login: true }, user: USER });
  const { page } = vx;
  await waitScreen(page, 'home');
  await page.click('#av');
  await waitScreen(page, 'account');
  await page.click('[data-m="phone"]');
  await page.waitForSelector('#ph');
  await vx.sim.admin('/admin/rule', { path: '/api/me/phone/send', status: 401, body: { error: 'unauthorized' } });
  await page.fill('#ph', '09121234567');
  await page.click('#go');
  // Signed out: the gate's e-mail sign-in opens, as for any refused session.
  await page.waitForSelector('.ac-tab [data-k="login"].on', { timeout: 10000 });
  assert.equal(await screen(page), 'auth');
  assert.equal(await page.$$eval('#ph', (x) => x.length), 0, 'the linking step is gone');
  // In gate mode the back button replays the intro instead of going home.
  await page.click('#back');
  await page.waitForSelector('#intro:not([hidden]) .i-slide');
});
