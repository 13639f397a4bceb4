'use strict';
// The page's frame against the real client: boot, the forced update, announcements, the update
// offer, the heartbeat and the failure modal.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startVx, openPage, waitScreen, until, sleep } = require('./lib');

const DOWNLOAD_URL = 'https://verdanox.app/download';
const USER = { email: 'player@example.com', password: 'password123' };
const QUIET = { announcements: [], update: {} };

const text = (page, sel) => page.$eval(sel, (el) => el.textContent.replace(/\s+/g, ' ').trim());

test('a signed-out first boot beats the heart at once and opens the sign-in flow', async (t) => {
  const vx = await startVx(t, {
    config: { phone_login: false },
    beforeOpen(page, vx) {
      vx.hb = [];
      page.on('request', (r) => {
        if (r.url().endsWith('/local/hb')) vx.hb.push({ at: Date.now(), headers: r.headers(), body: r.postData() });
      });
    },
  });
  assert.equal(await waitScreen(vx.page, 'auth'), 'auth');
  await until('a heartbeat', () => vx.hb.length > 0);
  const hb = vx.hb[0];
  assert.equal(hb.headers['x-vx'], vx.client.secret);
  assert.equal(hb.body, null, 'the heartbeat has no body');
  assert.equal(hb.headers['content-type'], undefined);
  const dir = await vx.page.evaluate(() => [document.documentElement.lang, document.documentElement.dir, document.title]);
  assert.deepEqual(dir, ['fa', 'rtl', 'verdanox']);
  // The document itself never scrolls, whatever the window size.
  assert.deepEqual(
    await vx.page.evaluate(() => [getComputedStyle(document.body).overflow, getComputedStyle(document.body).userSelect]),
    ['hidden', 'none'],
  );
  // Vazir from the client's own font files.
  const faces = await vx.page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.family === 'Vazir' && f.status === 'loaded').map((f) => f.weight);
  });
  assert.ok(faces.includes('400') && faces.includes('500'), `loaded faces: ${faces}`);
  await vx.shot('shell-signed-out');
  // In a wide window the column stays 520 px and centred over the full-window glow.
  await vx.page.setViewportSize({ width: 1000, height: 700 });
  const [col, glow] = await vx.page.evaluate(() =>
    ['#app', '.glow'].map((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return [r.left, r.width];
    }),
  );
  assert.deepEqual(col, [240, 520]);
  assert.deepEqual(glow, [0, 1000]);
  assert.deepEqual(vx.errors, []);
});

test('signed out, boot ends at the sign-in flow and schedules no configuration refresh', async (t) => {
  const vx = await startVx(t, {
    config: QUIET,
    clock: true,
  });
  await waitScreen(vx.page, 'auth');
  await vx.page.clock.fastForward('16:00');
  await sleep(500);
  const paths = (await vx.sim.admin('/admin/requests')).requests.map((r) => r.path);
  assert.deepEqual(paths, ['/api/app/config']);
});

test('signed in, the configuration comes again every 15 minutes and home checks for news', async (t) => {
  const vx = await startVx(t, {
    user: USER,
    config: QUIET,
    clock: true,
  });
  await waitScreen(vx.page, 'home');
  await vx.sim.admin('/admin/config', { announcements: [{ id: 9, title: 'تازه', body: 'متن' }] });
  await vx.page.clock.fastForward('15:01');
  await vx.page.waitForSelector('.ann');
  assert.equal(await text(vx.page, '.ann-t'), 'تازه');
});

test('a pending welcome shows home with the gift instead of news, and is cleared', async (t) => {
  const vx = await startVx(t, {
    user: USER,
    config: { announcements: [{ id: 2, title: 'خبر', body: '' }], update: {} },
    open: false,
  });
  await vx.client.local('set', { welcome: true });
  await openPage(vx);
  await waitScreen(vx.page, 'home');
  await until('welcome cleared', async () => (await vx.client.state()).welcome === false);
  await sleep(500);
  assert.equal(await vx.page.$$eval('.ann', (n) => n.length), 0, 'no announcement check this time');
});

test('a forced update in the configuration shows only the update screen', async (t) => {
  const update = { force: true, url: 'http://example.com/setup.exe', notes: 'خط اول\n<b>خط دوم</b>' };
  const vx = await startVx(t, { introSeen: false, config: { update } });
  await waitScreen(vx.page, 'update');
  await sleep(1500);
  // Neither the intro nor any sign-in screen ever came up, and the state was left alone.
  assert.equal(await vx.page.$$eval('#app > .scr', (s) => s.map((e) => e.dataset.screen).join()), 'update');
  assert.equal(await vx.page.$eval('#intro', (el) => el.hidden), true);
  assert.equal((await vx.client.state()).intro_seen, false);
  assert.equal(await text(vx.page, '.hl'), 'برنامه را به‌روز کن');
  assert.equal(
    await text(vx.page, '.upd .sub'),
    'این نسخه‌ی verdanox دیگر پشتیبانی نمی‌شود. نسخه‌ی جدید را نصب کن؛ حساب و اشتراکت سر جایش می‌ماند.',
  );
  // Notes keep their line breaks and show markup as text.
  assert.equal(await vx.page.$eval('.upd-notes', (el) => el.innerText), 'خط اول\n<b>خط دوم</b>');
  assert.equal(await vx.page.$$eval('.upd-notes b', (b) => b.length), 0);
  assert.equal(await text(vx.page, '.upd .foot'), 'نسخه‌ی فعلی: ۱.۴.۳');
  await vx.shot('shell-update-forced');

  // Not https: the built-in download page is handed to the default browser instead.
  await vx.page.click('#dl');
  const calls = await until('the default browser to be started', () => {
    const c = vx.client.defaultBrowserCalls();
    return c.length ? c : null;
  });
  assert.deepEqual(calls, [[DOWNLOAD_URL]]);
});

test('a 426 on a later request replaces the screen with that reply’s update record', async (t) => {
  const vx = await startVx(t, {
    user: USER,
    config: QUIET,
    clock: true,
  });
  await waitScreen(vx.page, 'home');
  await vx.sim.admin('/admin/rule', {
    path: '/api/app/config',
    status: 426,
    body: { error: 'update_required', url: 'https://example.com/v2/setup.exe', notes: 'نسخه‌ی ۲' },
  });
  // The configuration is loaded again every 15 minutes.
  await vx.page.clock.fastForward('14:50');
  await sleep(300);
  assert.equal(await waitScreen(vx.page), 'home');
  await vx.page.clock.fastForward('00:15');
  await waitScreen(vx.page, 'update');
  assert.equal(await text(vx.page, '.upd-notes'), 'نسخه‌ی ۲');
  await vx.shot('shell-update-426');
  await vx.page.click('#dl');
  await until('the default browser', () => vx.client.defaultBrowserCalls().length > 0);
  assert.deepEqual(vx.client.defaultBrowserCalls(), [['https://example.com/v2/setup.exe']]);
});

test('a 426 while boot loads the account ends boot on the update screen', async (t) => {
  const vx = await startVx(t, {
    user: USER,
    config: QUIET,
    async beforeOpen(page, world) {
      await world.sim.admin('/admin/rule', { path: '/api/me', status: 426, body: { url: 'https://example.com/new' } });
    },
  });
  await waitScreen(vx.page, 'update');
  await sleep(1000);
  assert.equal(await waitScreen(vx.page), 'update', 'home never replaces it');
  assert.equal(await vx.page.$$eval('.upd-notes', (n) => n.length), 0, 'no notes, no card');
});

test('of announcements 3, 5 and 7 after 4, only 7 is shown, escaped, and 5 never later', async (t) => {
  const announcements = [
    { id: 3, title: 'سه', body: 'سه' },
    { id: 7, title: '<img src=x onerror="window.pwned=1">هفت', body: 'خط یک\n<script>window.pwned=2</script>', url: 'https://example.com/news/7' },
    { id: 5, title: 'پنج', body: 'پنج' },
  ];
  const vx = await startVx(t, { user: USER, config: { announcements, update: {} }, storage: { ann_seen: '4' } });
  await vx.page.waitForSelector('.ann');
  assert.equal(await text(vx.page, '.ann-lbl'), 'اطلاعیه');
  assert.equal(await text(vx.page, '.ann-t'), '<img src=x onerror="window.pwned=1">هفت');
  assert.equal(await vx.page.$eval('.ann-b', (el) => el.innerText), 'خط یک\n<script>window.pwned=2</script>');
  assert.equal(await vx.page.$$eval('.ann img, .ann script', (n) => n.length), 0);
  assert.equal(await vx.page.evaluate(() => window.pwned), undefined);
  assert.equal(await vx.page.evaluate(() => localStorage.getItem('ann_seen')), '7');
  assert.equal(await text(vx.page, '#ann-go'), 'مشاهده');
  assert.equal(await text(vx.page, '#ann-close'), 'بستن');
  await vx.shot('shell-announcement');
  await vx.page.click('#ann-go');
  assert.equal(await vx.page.$$eval('.ann', (n) => n.length), 0, 'the view closes');
  await until('the default browser', () => vx.client.defaultBrowserCalls().length > 0);
  assert.deepEqual(vx.client.defaultBrowserCalls(), [['https://example.com/news/7']]);

  // A new boot finds nothing unseen: 5 was skipped for good.
  await vx.page.reload();
  await waitScreen(vx.page, 'home');
  await sleep(1000);
  assert.equal(await vx.page.$$eval('.ann, .modal-bg', (n) => n.length), 0);
});

test('an announcement without an https link has one button, and every button closes it', async (t) => {
  const announcements = [{ id: 1, title: 'بدون لینک', body: 'متن', url: 'http://example.com' }];
  const vx = await startVx(t, { user: USER, config: { announcements, update: {} } });
  for (const close of ['#ann-close', '#ann-x']) {
    await vx.page.waitForSelector('.ann');
    assert.equal(await vx.page.$$eval('.ann .btn', (b) => b.map((x) => x.textContent.trim()).join('|')), 'متوجه شدم');
    await vx.page.click(close);
    assert.equal(await vx.page.$$eval('.ann', (n) => n.length), 0);
    await vx.page.evaluate(() => localStorage.removeItem('ann_seen'));
    await vx.page.reload();
  }
  assert.deepEqual(vx.client.defaultBrowserCalls(), []);
});

test('an update offer is shown once for its version', async (t) => {
  const update = { available: true, latest: '1.5.0', url: 'ftp://example.com/x', notes: '' };
  const vx = await startVx(t, { user: USER, config: { announcements: [], update } });
  await vx.page.waitForSelector('.modal-bg');
  assert.equal(await text(vx.page, '.modal .m-h'), 'نسخه‌ی جدید verdanox آمده');
  assert.equal(await text(vx.page, '.modal .m-p'), 'برای امکانات جدید و رفع اشکال‌ها، برنامه را به‌روز کن.');
  await vx.shot('shell-update-offer');
  await vx.page.click('#upd-go');
  assert.equal(await vx.page.$$eval('.modal-bg', (n) => n.length), 0);
  await until('the default browser', () => vx.client.defaultBrowserCalls().length > 0);
  assert.deepEqual(vx.client.defaultBrowserCalls(), [[DOWNLOAD_URL]]);

  await vx.page.reload();
  await waitScreen(vx.page, 'home');
  await sleep(1000);
  assert.equal(await vx.page.$$eval('.modal-bg', (n) => n.length), 0, 'not offered twice');
  // A newer version is offered again; "later" only closes.
  await vx.sim.admin('/admin/config', { update: { ...update, latest: '1.6.0', notes: 'تغییرات <i>تازه</i>' } });
  await vx.page.reload();
  await vx.page.waitForSelector('.modal-bg');
  assert.equal(await text(vx.page, '.modal .m-p'), 'تغییرات <i>تازه</i>');
  await vx.page.click('#upd-later');
  assert.equal(await vx.page.$$eval('.modal-bg', (n) => n.length), 0);
  assert.equal(vx.client.defaultBrowserCalls().length, 1);
});

test('the heartbeat keeps the client alive; it ends 12 to 15 s after the page closes', async (t) => {
  const vx = await startVx(t, {
    config: QUIET,
    beforeOpen(page, vx) {
      vx.lastHb = 0;
      page.on('response', (r) => {
        if (r.url().endsWith('/local/hb')) vx.lastHb = Date.now();
      });
    },
  });
  await waitScreen(vx.page, 'auth');
  await sleep(20000);
  assert.equal(vx.client.running, true, 'alive 20 s on, well past the 12 s limit');
  await vx.context.close();
  const exit = await vx.client.exited;
  const after = (exit.at - vx.lastHb) / 1000;
  t.diagnostic(`the client ended ${after.toFixed(1)} s after the last heartbeat`);
  assert.ok(after >= 12 && after <= 16, `ended ${after.toFixed(1)} s after the last heartbeat`);
  assert.equal(exit.code, 0);
});

test('boot shows the "خطا" modal when the client stops answering', async (t) => {
  const vx = await startVx(t, {
    async beforeOpen(page, vx) {
      // The client dies just as the page asks for its state.
      await page.route('**/local/state', async (route) => {
        await vx.client.stop();
        await route.continue();
      });
    },
  });
  await vx.page.waitForSelector('.modal-bg');
  assert.equal(await text(vx.page, '.modal .m-h'), 'خطا');
  assert.notEqual(await text(vx.page, '.modal .m-p'), '');
  await vx.shot('shell-boot-error');
});
