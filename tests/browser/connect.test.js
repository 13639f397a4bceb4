'use strict';
// The connect screens against the real client, ps-sim and service-sim: the dial switching the
// simulated machine's resolvers and back, the server list and its selection, custom entries,
// the latency test, the failures the client reports, and settings.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const {
  ORIGINAL_RESOLVERS: ORIGINAL,
  startVx,
  startClient,
  openPage,
  waitScreen,
  until,
  sleep,
  toastSays: toastOn,
  dnsResponders: responders,
} = require('./lib');

const ZWNJ = '\u200c';
const DNS = `دی${ZWNJ}ان${ZWNJ}اس`;
const USER = { email: 'player@example.com', password: 'password123' };
const QUIET = { announcements: [] };

const MSG = {
  done: 'حالت بازی فعال شد',
  pickFirst: 'اول یک سرور انتخاب کن',
  noAdapter: 'اتصال اینترنت فعالی پیدا نشد',
  unreachable: 'این DNS روی اینترنت شما جواب نداد؛ DNS قبلی برگشت. یک DNS دیگر انتخاب کن',
  failed: 'تغییر DNS انجام نشد؛ برنامه را با دسترسی ادمین باز کن',
  restored: 'DNS ویندوز به حالت قبل برگشت',
  full: `فهرست ${DNS} دستی پر است (حداکثر ۳۰ مورد)`,
  badIp: `یک آی${ZWNJ}پی معتبر برای ${DNS} وارد کن`,
};

// Screenshots from the top of the screen (or with the element at shows at the top), once the
// mascot has flown in (1.5 s).
async function shoot(vx, name, at) {
  const arrange = (page) =>
    page.$eval(
      '#app > .scr',
      (el, sel) => {
        if (sel) el.querySelector(sel).scrollIntoView();
        else el.scrollTop = 0;
      },
      at,
    );
  await sleep(1700);
  await vx.shot(name, arrange);
}

const screen = (vx) => vx.page.$eval('#app > .scr', (el) => el.dataset.screen);

// Waits for the toast to show text and returns it.
const toastSays = (vx, text) => toastOn(vx.page, text);

// The dial's look: on (connected), busy (spinning fast), and the status detail.
const dial = (vx) =>
  vx.page.evaluate(() => {
    const d = document.getElementById('dial');
    return {
      on: d.classList.contains('on'),
      busy: d.classList.contains('busy'),
      hint: d.querySelector('.dial-hint').textContent,
      sub: document.getElementById('sub').textContent,
      dot: document.querySelector('.cn-dot').classList.contains('on'),
    };
  });

async function waitDial(vx, on) {
  await vx.page.waitForFunction(
    (want) => {
      const d = document.getElementById('dial');
      return d && !d.classList.contains('busy') && d.classList.contains('on') === want;
    },
    on,
    { timeout: 40000 },
  );
}

// Every POST the page made to a local endpoint, with its body, in order.
function recordLocal(vx) {
  const seen = [];
  vx.page.on('request', (r) => {
    const m = /\/local\/(\w+)$/.exec(r.url());
    if (m && m[1] !== 'hb' && r.method() === 'POST') seen.push({ name: m[1], body: JSON.parse(r.postData() || '{}') });
  });
  return seen;
}

async function openList(vx) {
  await vx.page.click('#srvC');
  await waitScreen(vx.page, 'servers');
}

async function pickRow(vx, id) {
  await vx.page.click(`.sr[data-id="${id}"]`);
  await vx.page.waitForSelector(`.sr.chosen[data-id="${id}"]`);
}

async function back(vx) {
  await vx.page.click('#back');
  await waitScreen(vx.page, 'home');
}

// A signed-in page on home, with custom entries and a selection already stored.
async function homeWith(t, { custom, selected, vip_days = 0, machine } = {}) {
  const vx = await startVx(t, { config: QUIET, user: { ...USER, vip_days }, open: false, machine });
  const set = {};
  if (custom) set.custom = custom;
  if (selected) set.selected = selected;
  if (custom || selected) await vx.client.local('set', set);
  await openPage(vx);
  await waitScreen(vx.page, 'home');
  return vx;
}

test('the dial switches every adapter to the chosen server and back', async (t) => {
  const stop = await responders([{ ip: '127.77.13.1' }, { ip: '127.77.13.2' }]);
  t.after(stop);
  const custom = [{ name: 'سرور بازی', p: '127.77.13.1', s: '127.77.13.2' }];
  const vx = await homeWith(t, { custom, vip_days: 30 });
  const idle = { on: false, busy: false, hint: 'لمس برای اتصال', sub: 'سرور را انتخاب کن و وصل شو', dot: false };
  assert.deepEqual(await dial(vx), idle);
  assert.match(await vx.page.textContent('#proC'), /PRO فعال.*۳۰ روز مانده/s);
  await shoot(vx, 'connect-home-disconnected');

  await openList(vx);
  assert.equal(await vx.page.textContent('.sr[data-id="c0"] small'), '127.77.13.1 · 127.77.13.2');
  await pickRow(vx, 'c0');
  assert.deepEqual((await vx.client.state()).selected, ['c0']);
  await shoot(vx, 'connect-list');
  await back(vx);
  assert.match(await vx.page.textContent('#srvC'), /سرور بازی/);

  // A slow PowerShell keeps the connect running long enough to look at it, and to press the
  // dial again, which the running connect ignores.
  const sent = recordLocal(vx);
  vx.client.setFaults({ sleepMs: 3000 });
  await vx.page.click('#dial');
  await vx.page.waitForSelector('#dial.busy');
  assert.equal(await vx.page.textContent('#sub'), 'در حال اتصال…');
  await vx.page.click('#dial');
  await shoot(vx, 'connect-home-connecting');
  await toastSays(vx, MSG.done);
  await waitDial(vx, true);
  vx.client.setFaults({});
  assert.deepEqual(
    sent.filter((r) => r.name === 'connect' || r.name === 'disconnect'),
    [{ name: 'connect', body: { servers: ['127.77.13.1', '127.77.13.2'] } }],
  );
  assert.deepEqual(vx.client.resolvers(), [
    ['Ethernet', '127.77.13.1,127.77.13.2'],
    ['Wi-Fi', '127.77.13.1,127.77.13.2'],
  ]);
  const d = await dial(vx);
  assert.deepEqual([d.hint, d.sub, d.dot], ['متصل', 'سرور بازی', true]);
  assert.equal(await vx.page.textContent('.cn-status'), 'حالت بازی فعال است');
  await shoot(vx, 'connect-home-connected');

  await vx.page.click('#dial');
  await waitDial(vx, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
  assert.equal((await vx.client.state()).connected, false);
  assert.deepEqual(vx.errors, []);
});

test('home: avatar letter, version in Persian digits, unread dot, channel link', async (t) => {
  const vx = await startVx(t, { config: QUIET, user: USER, open: false });
  await vx.sim.admin('/admin/support/reply', { email: USER.email, body: 'سلام' });
  await openPage(vx);
  await waitScreen(vx.page, 'home');
  await vx.page.waitForSelector('#supT .cn-red');
  assert.equal(await vx.page.textContent('#av'), 'P');
  assert.equal(await vx.page.textContent('.cn-foot'), 'verdanox برای ویندوز · نسخه ۱.۴.۳');
  assert.match(await vx.page.textContent('#proC'), /اشتراک PRO.*برای باز کردن سرورهای PRO/s);
  await shoot(vx, 'connect-home-tiles', '#refC');
  await vx.page.click('#tgC');
  const calls = await until('the channel to open in the browser', () => vx.client.defaultBrowserCalls().length && vx.client.defaultBrowserCalls());
  assert.match(calls[0].at(-1), /^https:\/\//);
  // Reading the replies clears the dot at the next home draw.
  await vx.client.request('GET', '/api/support');
  await vx.page.click('#setT');
  await waitScreen(vx.page, 'settings');
  await back(vx);
  await vx.page.waitForSelector('#supT .cn-red', { state: 'detached' });
});

test('the PRO section: plans for a non-subscriber, a note when a subscriber has none', async (t) => {
  const vx = await homeWith(t);
  await openList(vx);
  assert.equal(await vx.page.$('.sr.pro'), null);
  await vx.page.click('#proInv');
  await waitScreen(vx.page, 'pro');
  await vx.close(); // one client at a time: the second would find the first one's lock

  const sub = await homeWith(t, { vip_days: 10 });
  await sub.sim.admin('/admin/dns', { servers: [] });
  await sub.page.reload();
  await waitScreen(sub.page, 'home');
  await openList(sub);
  assert.equal(await sub.page.$('#proInv'), null);
  assert.match(await sub.page.textContent('.cn-note'), /سرور PRO در دسترس نیست/);
});

test('a subscriber connects to a PRO server from the list; its addresses stay hidden', async (t) => {
  const stop = await responders([{ ip: '127.77.1.1' }, { ip: '127.77.1.2' }]);
  t.after(stop);
  const vx = await homeWith(t, { vip_days: 30 });
  await openList(vx);
  const pro = await vx.page.$$eval('.sr.pro', (rows) => rows.map((r) => [r.dataset.id, r.querySelector('small').textContent]));
  assert.deepEqual(pro, [
    ['p1', 'PRO · اختصاصی'],
    ['p2', 'PRO · اختصاصی'],
    ['p3', 'PRO · اختصاصی'],
  ]);
  assert.doesNotMatch(await vx.page.textContent('#app'), /127\.77\.1\./);
  await pickRow(vx, 'p1');
  assert.deepEqual((await vx.client.state()).selected, ['p1']);
  await shoot(vx, 'connect-list-pro');
  await back(vx);
  assert.match(await vx.page.textContent('#srvC'), /PRO تهران ۱/);
  await vx.page.click('#dial');
  await toastSays(vx, MSG.done);
  await waitDial(vx, true);
  assert.deepEqual(vx.client.resolvers(), [
    ['Ethernet', '127.77.1.1,127.77.1.2'],
    ['Wi-Fi', '127.77.1.1,127.77.1.2'],
  ]);
  assert.equal(await vx.page.textContent('#sub'), 'PRO تهران ۱');
  await vx.page.click('#dial');
  await waitDial(vx, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
});

test('the latency test measures 40 addresses; servers beyond them get no badge', async (t) => {
  // 8 ready-made + 3 PRO + 30 custom first resolvers: 41 distinct addresses.
  const custom = Array.from({ length: 30 }, (_, i) => ({ name: `n${i}`, p: `127.77.4.${i + 1}`, s: '' }));
  const vx = await homeWith(t, { custom, vip_days: 30 });
  const sent = recordLocal(vx);
  await vx.page.click('#pingT');
  await waitScreen(vx.page, 'servers');
  await vx.page.waitForSelector('.sr[data-id="c28"] .ms');
  assert.equal(sent.find((r) => r.name === 'ping').body.ips.length, 41);
  assert.equal(await vx.page.$('.sr[data-id="c29"] .ms'), null);
  assert.equal(await vx.page.$$eval('.sr .ms', (b) => b.length), 40);
});

test('custom entries: the dialog checks addresses, an empty secondary connects the primary only', async (t) => {
  const stop = await responders([{ ip: '127.77.2.1' }]);
  t.after(stop);
  const vx = await homeWith(t);
  const sent = recordLocal(vx);
  await openList(vx);
  assert.match(await vx.page.textContent('#app'), new RegExp(`هنوز ${DNS} دستی نساختی`));
  await vx.page.click('#addC');
  await vx.page.waitForSelector('.modal #cP');
  await vx.page.fill('#cName', 'خانه');
  await vx.page.fill('#cP', '1.1.1.1');
  await vx.page.fill('#cS', '256.1.1.1');
  await vx.page.click('#cSave');
  assert.equal(await vx.page.textContent('#cErr'), MSG.badIp);
  await shoot(vx, 'connect-dialog');
  assert.equal(sent.filter((r) => r.name === 'set').length, 0);
  assert.equal((await vx.client.state()).custom, null);

  await vx.page.fill('#cName', '<img src=x onerror="window.pwned=1">');
  await vx.page.fill('#cP', ' 127.77.2.1 ');
  await vx.page.fill('#cS', '');
  await vx.page.click('#cSave');
  await toastSays(vx, `${DNS} ذخیره شد`);
  await vx.page.waitForSelector('.modal', { state: 'detached' });
  assert.deepEqual((await vx.client.state()).custom, [
    { name: '<img src=x onerror="window.pwned=1">', p: '127.77.2.1', s: '' },
  ]);
  // The name is shown as text, never as markup.
  assert.equal(await vx.page.textContent('.sr[data-id="c0"] b'), '<img src=x onerror="window.pwned=1">');
  assert.equal(await vx.page.$('.sr img'), null);

  // An empty name gets the default one.
  await vx.page.click('#addC');
  await vx.page.fill('#cP', '127.77.2.9');
  await vx.page.click('#cSave');
  await vx.page.waitForSelector('.sr[data-id="c1"]');
  assert.equal((await vx.client.state()).custom[1].name, `${DNS} من`);

  await pickRow(vx, 'c0');
  await back(vx);
  await vx.page.click('#dial');
  await waitDial(vx, true);
  assert.deepEqual(sent.filter((r) => r.name === 'connect').map((r) => r.body), [{ servers: ['127.77.2.1'] }]);
  assert.deepEqual(vx.client.resolvers(), [
    ['Ethernet', '127.77.2.1'],
    ['Wi-Fi', '127.77.2.1'],
  ]);
  assert.equal(await vx.page.evaluate(() => window.pwned), undefined);
});

test('latency badges: no answer, fast, middling and slow', async (t) => {
  const stop = await responders([
    { ip: '127.77.3.1', delay: 0 },
    { ip: '127.77.3.2', delay: 95 },
    { ip: '127.77.3.3', delay: 260 },
  ]);
  t.after(stop);
  const custom = ['127.77.3.1', '127.77.3.2', '127.77.3.3', '127.77.3.4'].map((p, i) => ({ name: `r${i}`, p, s: '' }));
  const vx = await homeWith(t, { custom });
  await openList(vx);
  await vx.page.click('#pingL');
  await vx.page.waitForSelector('.sr[data-id="c3"] .ms', { timeout: 30000 });
  const badges = await vx.page.$$eval('.sr[data-id^="c"]:not([data-id="cf"])', (rows) =>
    rows.map((r) => {
      const b = r.querySelector('.ms');
      return [b.className, b.textContent];
    }),
  );
  assert.equal(badges[0][0], 'ms ok');
  assert.match(badges[0][1], /^[۰-۹]+ ms$/);
  assert.equal(badges[1][0], 'ms warn');
  assert.equal(badges[2][0], 'ms bad');
  assert.match(badges[2][1], /^[۰-۹]+ ms$/);
  assert.deepEqual(badges[3], ['ms bad', '—']);
  // The ready-made public resolvers cannot answer from inside the test's network.
  assert.equal(await vx.page.textContent('.sr[data-id="cf"] .ms'), '—');
  await shoot(vx, 'connect-list-badges', '.sr[data-id="google"]');
});

test('the latency test: medians, jitter and loss, the best server marked and picked in one tap', async (t) => {
  const stop = await responders([
    { ip: '127.77.31.1', delay: 5 }, // steady
    { ip: '127.77.31.2', delay: 1, dropEvery: 4 }, // fastest, but loses one probe in four
    { ip: '127.77.31.3', delays: [5, 125] }, // swings between 5 and 125 ms
  ]);
  t.after(stop);
  const names = ['ثابت', 'پرافت', 'پرنوسان', 'خاموش'];
  const custom = ['127.77.31.1', '127.77.31.2', '127.77.31.3', '127.77.31.4'].map((p, i) => ({ name: names[i], p, s: '' }));
  const vx = await homeWith(t, { custom });
  const sent = recordLocal(vx);
  await openList(vx);
  await vx.page.click('#pingL');
  // While it runs the rows say so, and a second press starts nothing.
  await vx.page.waitForSelector('.sr[data-id="c0"] .ms-wait');
  await vx.page.click('#pingL');
  await vx.page.waitForSelector('.sr[data-id="c3"] .ms', { timeout: 30000 });
  const pings = sent.filter((r) => r.name === 'ping');
  assert.equal(pings.length, 1);
  assert.equal(pings[0].body.n, 10);
  const rows = await vx.page.$$eval('.sr[data-id^="c"]:not([data-id="cf"])', (all) =>
    all.map((r) => ({
      id: r.dataset.id,
      badge: r.querySelector('.ms').textContent,
      cls: r.querySelector('.ms').className,
      note: r.querySelector('.ms-note')?.textContent ?? '',
      best: !!r.querySelector('.pill.best'),
    })),
  );
  const fa = (n) => String(n).replace(/\d/g, (d) => '۰۱۲۳۴۵۶۷۸۹'[d]);
  const num = (text) => Number(text.replace(/[۰-۹]/g, (d) => '۰۱۲۳۴۵۶۷۸۹'.indexOf(d)).replace(/\D/g, ''));
  const [steady, lossy, swinging, silent] = rows;
  assert.match(steady.badge, /^[۰-۹]+ ms$/);
  assert.equal(steady.cls, 'ms ok');
  assert.equal(steady.note, '');
  assert.equal(lossy.note, `افت ${fa(20)}٪`);
  assert.match(swinging.note, /^نوسان [۰-۹]+$/);
  assert.ok(num(swinging.note) >= 100 && num(swinging.note) <= 160, swinging.note);
  assert.ok(num(swinging.badge) >= 60 && num(swinging.badge) <= 110, swinging.badge); // median of 5 and 125
  assert.deepEqual([silent.badge, silent.note], ['—', '']);
  // The fastest server loses probes: the steady one is the best, and only it is marked.
  assert.deepEqual(rows.map((r) => r.best), [true, false, false, false]);
  assert.equal(await vx.page.$$eval('.pill.best', (b) => b.length), 1);
  await shoot(vx, 'connect-list-latency', '.sr[data-id="c0"]');

  await pickRow(vx, 'c0');
  await back(vx);
  assert.match(await vx.page.textContent('#srvC small'), /^ثابت · [۰-۹]+ ms$/);
  await vx.page.click('#dial');
  await waitDial(vx, true);
  assert.deepEqual(vx.client.resolvers(), [
    ['Ethernet', '127.77.31.1'],
    ['Wi-Fi', '127.77.31.1'],
  ]);
});

test('selection rules: cut to one on home, dial with none, deleting another entry clears it', async (t) => {
  const custom = [
    { name: 'a', p: '127.77.5.1', s: '' },
    { name: 'b', p: '127.77.5.2', s: '127.77.5.3' },
  ];
  const vx = await homeWith(t, { custom, selected: ['cf', 'google'] });
  await until('the cut selection to be saved', async () => (await vx.client.state()).selected?.length === 1);
  assert.deepEqual((await vx.client.state()).selected, ['cf']);
  assert.match(await vx.page.textContent('#srvC'), /کلادفلر/);
  assert.doesNotMatch(await vx.page.textContent('#srvC'), /گوگل/);

  // Clicking the chosen row clears the selection; the dial then sends the user to the list.
  await openList(vx);
  await vx.page.click('.sr[data-id="cf"]');
  await vx.page.waitForSelector('.sr.chosen', { state: 'detached' });
  assert.deepEqual((await vx.client.state()).selected, []);
  await back(vx);
  await vx.page.click('#dial');
  await toastSays(vx, MSG.pickFirst);
  assert.equal(await screen(vx), 'servers');

  // "cf" is ready-made and survives a delete; a custom id does not.
  await pickRow(vx, 'c1');
  await vx.page.click('.sr[data-id="c0"] .sr-del');
  await vx.page.waitForSelector('.sr[data-id="c1"]', { state: 'detached' });
  assert.equal(await vx.page.$('.sr.chosen'), null);
  const st = await vx.client.state();
  assert.deepEqual(st.selected, []);
  assert.deepEqual(st.custom, [custom[1]]);
  await pickRow(vx, 'cf');
  await vx.page.click('.sr[data-id="c0"] .sr-del');
  await vx.page.waitForSelector('.sr[data-id="c0"]', { state: 'detached' });
  assert.deepEqual((await vx.client.state()).selected, ['cf']);
  assert.equal(await vx.page.textContent('.sr.chosen b'), 'کلادفلر');
});

test('a 31st custom entry is refused in the dialog and nothing is sent', async (t) => {
  const custom = Array.from({ length: 30 }, (_, i) => ({ name: `n${i}`, p: `127.77.6.${i + 1}`, s: '' }));
  const vx = await homeWith(t, { custom });
  const sent = recordLocal(vx);
  await openList(vx);
  await vx.page.click('#addC');
  await vx.page.fill('#cP', '127.77.6.100');
  await vx.page.click('#cSave');
  assert.equal(await vx.page.textContent('#cErr'), MSG.full);
  assert.equal(await vx.page.$$eval('.sr .sr-del', (r) => r.length), 30);
  assert.deepEqual(sent, []);
  assert.equal((await vx.client.state()).custom.length, 30);
});

test('leaving the list while connected switches to the new choice, or back when none is left', async (t) => {
  const stop = await responders([{ ip: '127.77.7.1' }, { ip: '127.77.7.2' }]);
  t.after(stop);
  const custom = [
    { name: 'a', p: '127.77.7.1', s: '' },
    { name: 'b', p: '127.77.7.2', s: '' },
  ];
  const vx = await homeWith(t, { custom, selected: ['c0'] });
  await vx.page.click('#dial');
  await waitDial(vx, true);

  // Another server: leaving the list switches at once.
  await openList(vx);
  await pickRow(vx, 'c1');
  await vx.page.click('#back');
  await toastSays(vx, MSG.done);
  await waitDial(vx, true);
  assert.deepEqual(vx.client.resolvers(), [
    ['Ethernet', '127.77.7.2'],
    ['Wi-Fi', '127.77.7.2'],
  ]);

  // No server: the user's own resolvers come back and the dial says so.
  await openList(vx);
  await vx.page.click('.sr[data-id="c1"]');
  await vx.page.waitForSelector('.sr.chosen', { state: 'detached' });
  await vx.page.click('#back');
  await toastSays(vx, MSG.restored);
  await waitDial(vx, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
  assert.equal((await vx.client.state()).connected, false);
});

test('a stale selection while connected also restores the original resolvers on leaving the list', async (t) => {
  const stop = await responders([{ ip: '127.77.8.1' }]);
  t.after(stop);
  const vx = await homeWith(t, { custom: [{ name: 'a', p: '127.77.8.1', s: '' }], selected: ['c0'] });
  await vx.page.click('#dial');
  await waitDial(vx, true);
  // The selection now names an entry that no longer exists.
  await vx.client.local('set', { selected: ['c7'] });
  await vx.page.reload();
  await waitScreen(vx.page, 'home');
  await waitDial(vx, true);
  assert.match(await vx.page.textContent('#srvC'), /هنوز سروری انتخاب نشده/);
  await openList(vx);
  await vx.page.click('#back');
  await toastSays(vx, MSG.restored);
  await waitDial(vx, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
});

test('connect failures show their message and the disconnected dial', async (t) => {
  const vx = await homeWith(t, { custom: [{ name: 'a', p: '127.77.9.1', s: '' }], selected: ['c0'] });
  const cases = [
    { faults: { queryOutput: '[]\r\n' }, msg: MSG.noAdapter },
    { faults: { failInterfaces: [12] }, msg: MSG.failed },
  ];
  for (const c of cases) {
    vx.client.setFaults(c.faults);
    await vx.page.click('#dial');
    await toastSays(vx, c.msg);
    await waitDial(vx, false);
    assert.equal((await vx.client.state()).connected, false, c.msg);
    assert.equal(await vx.page.textContent('.cn-status'), `آماده${ZWNJ}ی بازی`);
  }
});

test('a server switch that fails to apply keeps the dial connected to the first server', async (t) => {
  const stop = await responders([{ ip: '127.77.10.1' }, { ip: '127.77.10.2' }]);
  t.after(stop);
  const custom = [
    { name: 'a', p: '127.77.10.1', s: '' },
    { name: 'b', p: '127.77.10.2', s: '' },
  ];
  const vx = await homeWith(t, { custom, selected: ['c0'] });
  await vx.page.click('#dial');
  await waitDial(vx, true);
  vx.client.setFaults({ failInterfaces: [12, 7] });
  await openList(vx);
  await pickRow(vx, 'c1');
  await vx.page.click('#back');
  await toastSays(vx, MSG.failed);
  await waitDial(vx, true);
  assert.equal((await vx.client.state()).connected, true);
  vx.client.setFaults({});
  await vx.page.click('#dial');
  await waitDial(vx, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
});

test('settings restores the original resolvers; a restore that cannot run keeps the dial on', async (t) => {
  const stop = await responders([{ ip: '127.77.11.1' }]);
  t.after(stop);
  const vx = await homeWith(t, { custom: [{ name: 'a', p: '127.77.11.1', s: '' }], selected: ['c0'] });
  await vx.page.click('#dial');
  await waitDial(vx, true);

  await vx.page.click('#setT');
  await waitScreen(vx.page, 'settings');
  assert.match(await vx.page.textContent('.cn-foot'), /نسخه ۱\.۴\.۳/);
  await shoot(vx, 'connect-settings');
  vx.client.setFaults({ exitCode: 1, stderr: 'Access is denied.' });
  await vx.page.click('#restore');
  await toastSays(vx, 'انجام نشد');
  assert.equal((await vx.client.state()).connected, true);
  await back(vx);
  await waitDial(vx, true);

  vx.client.setFaults({});
  await vx.page.click('#setT');
  await waitScreen(vx.page, 'settings');
  await vx.page.click('#restore');
  await toastSays(vx, MSG.restored);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
  await back(vx);
  await waitDial(vx, false);
});

test('resolution failing after the switch puts the adapters back: dns_unreachable', async (t) => {
  // Sign in against the simulator, then run the same data folder against a service host that
  // cannot be resolved, so the client's check after switching fails.
  const first = await startVx(t, { config: QUIET, user: USER, open: false });
  await first.client.local('set', { custom: [{ name: 'a', p: '127.77.12.1', s: '' }], selected: ['c0'] });
  await first.client.local('quit');
  await first.client.exited;
  const client = await startClient('http://vx-service.invalid', { appdata: first.client.appdata });
  t.after(() => client.stop());
  const vx = { client, sim: first.sim };
  await openPage(vx);
  t.after(() => vx.browser.close());
  await waitScreen(vx.page, 'home');
  await vx.page.click('#dial');
  await toastSays(vx, MSG.unreachable);
  await waitDial(vx, false);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL);
  assert.equal((await client.state()).connected, false);
});
