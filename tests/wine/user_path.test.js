'use strict';
// The Windows client, whole, under Wine: the real setup program installs it (its boxes answered
// with key presses on a virtual display), the installed Verdanox.exe serves its page to the
// host's Chromium, and a new user goes from the intro to home, switches the resolvers of ps-sim's
// machine and back, survives a forced end, quits from the page and uninstalls.
// Run it alone with scripts/test.d/wine-e2e.sh.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  MACHINE,
  ORIGINAL_RESOLVERS: ORIGINAL,
  SHOTS,
  startClient,
  launchBrowser,
  shot,
  waitScreen,
  until,
  sleep,
} = require('../browser/lib');
const { startWineWorld, answerBox, uninstallEntry, winExe } = require('./wine');

const QUIET = { announcements: [], update: {}, phone_login: false };
const USER = { email: 'wine.player@example.com', password: 'password123' };
// The server entry names the world's DNS responder on 127.0.0.1, the one loopback address that
// answers under Wine.
const SERVER = { name: 'سرور محلی', p: '127.0.0.1' };
const SWITCHED = MACHINE.adapters.map((a) => [a.name, SERVER.p]);
const WINDOW = { width: 500, height: 900 };

const adapters = (w) => w.machine().adapters.map((a) => [a.name, a.nameServer]);
const savedState = (w) => JSON.parse(fs.readFileSync(path.join(w.dataDir, 'state.json'), 'utf8'));
// The client's log lines without their date and time.
const logLines = (w) =>
  fs
    .readFileSync(path.join(w.dataDir, 'log.txt'), 'utf8')
    .split(/\r?\n/)
    .filter(Boolean)
    .map((l) => l.replace(/^\S+ \S+ /, ''));

// The installed client, started from the install folder, and the launch address it handed to
// the app-mode browser (the first one recorded after calls).
async function startInstalled(w) {
  const before = w.browserCalls().length;
  const exe = path.join(w.installDir, 'Verdanox.exe');
  const client = w.start([exe], { cwd: w.installDir });
  const app = await until(
    'the client to start its app window',
    () => {
      if (!client.running) throw new Error(`the client ended early: ${client.output()}`);
      return w.browserCalls().slice(before).find((a) => a[0]?.startsWith('--app='));
    },
    90000,
  );
  client.args = app;
  client.address = app[0].slice('--app='.length);
  const m = /^http:\/\/127\.0\.0\.1:(\d+)\/\?k=[0-9a-f]{32}$/.exec(client.address);
  assert.ok(m, `launch address ${client.address}`);
  client.origin = `http://127.0.0.1:${m[1]}`;
  return client;
}

// Opens the launch address in the host's Chromium, as the app window would.
async function openPage(browser, client) {
  const context = await browser.newContext({ viewport: WINDOW, locale: 'fa-IR' });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  // The launch address opens the page only until the page first reports: the secret is read
  // before the browser loads it.
  const html = await (await fetch(client.address)).text();
  page.secret = /SECRET="([^"]+)"/.exec(html)[1];
  await page.goto(client.address);
  return page;
}

// A local endpoint called from the page, with the page's own secret.
const local = (page, name, body = {}) =>
  page.evaluate(
    async ([n, b, secret]) => {
      const r = await fetch('/local/' + n, {
        method: n === 'state' ? 'GET' : 'POST',
        headers: { 'X-VX': secret, 'Content-Type': 'application/json' },
        body: n === 'state' ? undefined : JSON.stringify(b),
      });
      return r.json();
    },
    [name, body, page.secret],
  );

async function waitDial(page, on) {
  await page.waitForFunction(
    (want) => {
      const d = document.getElementById('dial');
      return d && !d.classList.contains('busy') && d.classList.contains('on') === want;
    },
    on,
    { timeout: 60000 },
  );
}

// Where two screenshots differ: the number of pixels, their bounding box [x0, y0, x1, y1] and
// the largest difference in any colour channel (0 to 255).
async function pixelDiff(page, a, b) {
  const url = (f) => 'data:image/png;base64,' + fs.readFileSync(f).toString('base64');
  return page.evaluate(
    async ([ua, ub]) => {
      const pixels = async (u) => {
        const img = new Image();
        img.src = u;
        await img.decode();
        const g = new OffscreenCanvas(img.width, img.height).getContext('2d');
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, img.width, img.height);
      };
      const [A, B] = [await pixels(ua), await pixels(ub)];
      if (A.width !== B.width || A.height !== B.height) return { size: [A.width, A.height, B.width, B.height] };
      const r = { pixels: 0, box: null, max: 0 };
      for (let i = 0; i < A.data.length; i += 4) {
        const d = Math.max(...[0, 1, 2].map((k) => Math.abs(A.data[i + k] - B.data[i + k])));
        if (!d) continue;
        const x = (i / 4) % A.width;
        const y = Math.floor(i / 4 / A.width);
        r.pixels++;
        r.max = Math.max(r.max, d);
        const b = r.box || [x, y, x, y];
        r.box = [Math.min(b[0], x), Math.min(b[1], y), Math.max(b[2], x), Math.max(b[3], y)];
      }
      return r;
    },
    [url(a), url(b)],
  );
}

// The page with this run's secret taken out, and the files it loads, as the client serves them.
async function servedFiles(client) {
  const html = await (await fetch(client.address)).text();
  const files = { page: html.replace(/SECRET="[^"]+"/, 'SECRET=""') };
  const paths = new Set(['/icon.png', '/rex.png', '/heartbeat.js', ...(html.match(/\/fonts\/[\w.-]+\.ttf/g) || [])]);
  for (const p of paths) {
    const r = await fetch(client.origin + p);
    files[p] = `${r.status} ${r.headers.get('content-type')} ${Buffer.from(await r.arrayBuffer()).toString('base64')}`;
  }
  return files;
}

async function headIs(page, head) {
  await page.waitForFunction((h) => document.querySelector('#app > .scr .hl')?.textContent === h, head, {
    timeout: 20000,
  });
}

// Screenshots of the screen from its top at both sizes, once the mascot has flown in and any
// toast has gone, with the pointer off the page (a hovered card is lighter).
async function shoot(page, name) {
  await page.mouse.move(0, 0);
  await sleep(1700);
  await page.waitForSelector('#toast.on', { state: 'detached', timeout: 15000 });
  return shot(page, name, (p) => p.$eval('#app > .scr', (el) => (el.scrollTop = 0)));
}

test('the Windows client from install to uninstall, driven through its page', { timeout: 15 * 60000 }, async (t) => {
  const { x, sim, w, stops } = await startWineWorld(t, { machine: MACHINE, config: QUIET });
  const browser = await launchBrowser();
  stops.push(() => browser.close());
  const shots = {};

  await t.test('the setup program installs, its boxes answered with keys', async () => {
    const setup = w.start([winExe('setup/VerdanoxSetup.exe')]);
    await answerBox(x.display, 'verdanox', ['Return']); // install? Yes
    await answerBox(x.display, 'verdanox', ['Tab', 'Return']); // start it now? No
    assert.equal(await setup.exited, 0);
    const carried = fs.readFileSync(winExe('client/Verdanox.exe'));
    assert.ok(carried.equals(fs.readFileSync(path.join(w.installDir, 'Verdanox.exe'))), 'the client, byte for byte');
    const uninstaller = fs.readFileSync(path.join(w.installDir, 'Uninstall.exe'));
    assert.ok(fs.readFileSync(winExe('setup/VerdanoxSetup.exe')).equals(uninstaller), 'a copy of the setup program');
    const entry = await uninstallEntry(w);
    assert.equal(entry?.DisplayName, 'verdanox');
    const folder = /^C:\\users\\[^\\]+\\AppData\\Local\\Programs\\Verdanox$/;
    assert.match(entry.InstallLocation, folder);
    assert.equal(entry.UninstallString, `"${entry.InstallLocation}\\Uninstall.exe" /uninstall`);
    assert.deepEqual(w.browserCalls(), [], 'answering No started nothing');
    assert.deepEqual(adapters(w), ORIGINAL);
  });

  let client;
  let page;
  await t.test('the installed client opens its page in the app-mode browser', async () => {
    client = await startInstalled(w);
    assert.deepEqual(client.args.slice(1), [
      '--window-size=470,880',
      `--user-data-dir=${client.args[2].slice('--user-data-dir='.length)}`,
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-features=Translate',
      '--lang=fa',
    ]);
    assert.match(client.args[2], /^--user-data-dir=C:\\users\\[^\\]+\\AppData\\Roaming\\Verdanox\\window$/);
    shots.served = await servedFiles(client);
    page = await openPage(browser, client);
    await page.waitForSelector('#intro:not([hidden]) .i-slide');
  });

  await t.test('a new user skips the intro, registers, verifies by e-mail and arrives home', async () => {
    await page.click('#intro:not([hidden]) #i-skip');
    await waitScreen(page, 'auth');
    const tab = await page.$eval('.ac-tab .on', (b) => b.dataset.k);
    if (tab !== 'register') await page.click('.ac-tab [data-k="register"]');
    await headIs(page, 'ساخت حساب جدید');
    await page.fill('#em', USER.email);
    await page.fill('#pw', USER.password);
    await page.click('#go');
    await headIs(page, 'ایمیلت رو تأیید کن');
    await page.fill('#code', '123456');
    await page.click('#go');
    await waitScreen(page, 'home');
    await page.click('.modal #wgo');
    await page.waitForSelector('.modal', { state: 'detached' });
    const state = await local(page, 'state');
    assert.equal(state.logged_in, true);
    assert.equal(state.intro_seen, true);
    // The relay under Wine reached the simulator with a solved challenge.
    const reg = sim.state.requests.find((r) => r.path === '/api/auth/register');
    assert.ok(JSON.parse(reg.body).captcha.n);
    shots.home = await shoot(page, 'wine-home');
  });

  await t.test('a server picked in the list and the dial switch every adapter, and back', async () => {
    await page.click('#srvC');
    await waitScreen(page, 'servers');
    await page.click('#addC');
    await page.waitForSelector('.modal #cP');
    await page.fill('#cName', SERVER.name);
    await page.fill('#cP', SERVER.p);
    await page.click('#cSave');
    await page.waitForSelector('.modal', { state: 'detached' });
    await page.click('.sr[data-id="c0"]');
    await page.waitForSelector('.sr.chosen[data-id="c0"]');
    shots.list = await shoot(page, 'wine-list');
    await page.click('#back');
    await waitScreen(page, 'home');
    await page.click('#dial');
    await waitDial(page, true);
    assert.deepEqual(adapters(w), SWITCHED);
    assert.equal((await local(page, 'state')).connected, true);
    shots.connected = await shoot(page, 'wine-home-connected');

    await page.click('#dial');
    await waitDial(page, false);
    assert.deepEqual(adapters(w), ORIGINAL);
    assert.equal((await local(page, 'state')).connected, false);
    assert.deepEqual(page.errors, []);
  });

  await t.test('after taskkill /f the next start puts the resolvers back before its page opens', async () => {
    await page.click('#dial');
    await waitDial(page, true);
    assert.deepEqual(adapters(w), SWITCHED);
    const killed = await w.wine(['taskkill', '/f', '/im', 'Verdanox.exe']);
    assert.equal(killed.code, 0, killed.stderr);
    await client.exited;
    await page.context().close();
    assert.deepEqual(adapters(w), SWITCHED, 'a forced end cannot restore');
    assert.equal(savedState(w).connected, true);
    assert.notEqual(logLines(w).at(-1), 'shutdown', 'a forced end has no orderly shutdown');

    client = await startInstalled(w);
    // The launch address is handed over only after the restore.
    assert.deepEqual(adapters(w), ORIGINAL);
    const again = savedState(w);
    assert.equal(again.connected, false);
    assert.equal(again.prev ?? null, null);
    page = await openPage(browser, client);
    await waitScreen(page, 'home');
    assert.equal((await local(page, 'state')).logged_in, true, 'the sign-in survived the forced end');
  });

  await t.test('quitting from the page ends the client with exit code 0', async () => {
    assert.deepEqual(await local(page, 'quit'), { ok: true });
    assert.equal(await client.exited, 0);
    // Wine's user may open the raw disk, so the client counts as elevated there. The prefix has
    // no WebView2 runtime: the loader is not found (0x80070002), and the client took the
    // app-mode browser.
    const lines = logLines(w);
    assert.equal(lines.at(-1), 'shutdown');
    const last = lines.findLastIndex((l) => l.startsWith('start '));
    assert.match(lines[last], /^start v1\.4\.3 port=\d+ admin=true$/);
    assert.equal(lines[last + 1], 'webview2 unavailable: environment-start 80070002');
    await page.context().close();
  });

  await t.test('uninstall through the registered command removes everything and restores', async () => {
    client = await startInstalled(w);
    page = await openPage(browser, client);
    await waitScreen(page, 'home');
    await page.click('#dial');
    await waitDial(page, true);
    assert.deepEqual(adapters(w), SWITCHED);

    const entry = await uninstallEntry(w);
    const m = /^"([^"]+)" (\/uninstall)$/.exec(entry.UninstallString);
    const uninstall = w.start([m[1], m[2]]);
    await answerBox(x.display, 'verdanox', ['Return']); // remove? Yes
    await answerBox(x.display, 'verdanox', ['Return']); // removed: OK
    assert.equal(await uninstall.exited, 0);
    await client.exited;
    await page.context().close();
    await until('the install folder to go', () => !fs.existsSync(w.installDir), 30000);
    assert.equal(await uninstallEntry(w), null);
    assert.deepEqual(adapters(w), ORIGINAL);
    // The uninstaller put them back from the forced-ended client's record and cleared it.
    assert.equal(savedState(w).connected, false);
    assert.equal(savedState(w).prev ?? null, null);
  });

  await t.test('the page looks the same served by the Linux client', async () => {
    // The same account and entry on the Linux client, in the same browser.
    const linux = await startClient(sim.baseUrl);
    stops.push(async () => {
      await linux.stop();
      fs.rmSync(linux.dir, { recursive: true, force: true });
    });
    // Both clients carry the same page, fonts and pictures, byte for byte.
    const served = await servedFiles(linux);
    assert.deepEqual(Object.keys(served).sort(), Object.keys(shots.served).sort());
    for (const [p, body] of Object.entries(shots.served)) assert.ok(served[p] === body, `${p} differs`);
    await linux.local('set', { intro_seen: true, custom: [{ ...SERVER, s: '' }] });
    const login = await linux.request('POST', '/api/auth/login', USER);
    assert.equal(login.logged_in, true);
    const lp = await openPage(browser, linux);
    await waitScreen(lp, 'home');
    const linuxHome = await shoot(lp, 'wine-linux-home');
    await lp.click('#srvC');
    await waitScreen(lp, 'servers');
    await lp.click('.sr[data-id="c0"]');
    await lp.waitForSelector('.sr.chosen[data-id="c0"]');
    const linuxList = await shoot(lp, 'wine-linux-list');
    await lp.click('#back');
    await waitScreen(lp, 'home');
    await lp.click('#dial');
    await waitDial(lp, true);
    const linuxConnected = await shoot(lp, 'wine-linux-home-connected');
    await lp.click('#dial');
    await waitDial(lp, false);
    for (const [win, lin] of [
      [shots.home, linuxHome],
      [shots.list, linuxList],
      [shots.connected, linuxConnected],
    ]) {
      for (let i = 0; i < win.length; i++) {
        const d = await pixelDiff(lp, win[i], lin[i]);
        t.diagnostic(`${path.basename(win[i])} vs ${path.basename(lin[i])}: ${JSON.stringify(d)}`);
        assert.deepEqual(d, { pixels: 0, box: null, max: 0 }, `${win[i]} and ${lin[i]} differ`);
      }
    }
    assert.deepEqual(lp.errors, []);
    t.diagnostic(`shots under ${SHOTS}`);
  });
});
