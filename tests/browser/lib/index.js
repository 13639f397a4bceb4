'use strict';
// Browser tests of the real client: each test gets a fresh service simulator, the real Linux
// client started as a user's machine would start it (temporary AppData, ps-sim as PowerShell,
// a fake app-mode browser that records the launch address), and a Chromium page driven by
// Playwright that opens that launch address. See README.md beside this file.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { chromium } = require('playwright-core');
const { createSim } = require('../../../tools/service-sim/sim');

const ROOT = path.resolve(__dirname, '../../..');
const BUILD = process.env.VX_BUILD_DIR || path.join(ROOT, 'build/linux');
const SHOTS = process.env.VX_SHOTS_DIR || path.join(ROOT, 'build/e2e-shots');
const CHROMIUM = process.env.VX_CHROMIUM || '/usr/bin/chromium';
const SIZES = [
  { width: 380, height: 640 },
  { width: 500, height: 900 },
];
const WINDOW = SIZES[1];

// The simulated Windows machine: Ethernet (automatic resolvers) and Wi-Fi (hand-set), both up.
const MACHINE = {
  adapters: [
    { ifIndex: 12, name: 'Ethernet', guid: '{00000000-0000-0000-0000-100000000012}', status: 'Up', nameServer: '' },
    { ifIndex: 7, name: 'Wi-Fi', guid: '{00000000-0000-0000-0000-100000000007}', status: 'Up', nameServer: '192.168.1.1,8.8.4.4' },
  ],
  routes: [
    { ifIndex: 12, metric: 25 },
    { ifIndex: 7, metric: 35 },
  ],
  faults: {},
  flushes: 0,
  runs: [],
};

// Each adapter's name and resolvers as [name, nameServer], in the machine file's order.
const resolversOf = (machine) => machine.adapters.map((a) => [a.name, a.nameServer]);
// The default machine's resolvers, which a disconnect puts back.
const ORIGINAL_RESOLVERS = resolversOf(MACHINE);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, pred, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await pred();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// --- the service simulator ---------------------------------------------------------------

async function startSim() {
  const sim = createSim({ bits: 4, fixedCodes: true });
  await sim.listen(0);
  // POST with a body, GET without one; the admin endpoints are listed in tools/service-sim.
  sim.admin = async (p, body) => {
    const r = await fetch(sim.baseUrl + p, {
      method: body === undefined ? 'GET' : 'POST',
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (r.status !== 200) throw new Error(`sim admin ${p}: ${r.status} ${JSON.stringify(json)}`);
    return json;
  };
  return sim;
}

// --- the client ------------------------------------------------------------------------------

function exe(rel) {
  const p = path.join(BUILD, rel);
  if (!fs.existsSync(p)) throw new Error(`${p} is missing; build the linux preset first`);
  return p;
}

function readCalls(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  return text
    .split('\n')
    .filter((l) => l !== '')
    .map((l) => l.split('\t'));
}

// wrap, if given, is a command line the client is started under (e.g. prlimit and its options).
async function startClient(api, { machine = MACHINE, appdata: keep, wrap = [] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-e2e-'));
  const bin = path.join(dir, 'bin');
  // A given AppData folder carries a previous client's state (its sign-in, say) into this one.
  const appdata = keep || path.join(dir, 'appdata');
  fs.mkdirSync(bin);
  if (!keep) fs.mkdirSync(appdata);
  const fake = exe('tools/standins/fake_browser');
  for (const name of ['chromium', 'default-browser']) {
    fs.copyFileSync(fake, path.join(bin, name));
    fs.chmodSync(path.join(bin, name), 0o755);
  }
  const machineFile = path.join(dir, 'machine.json');
  fs.writeFileSync(machineFile, JSON.stringify(machine, null, 2));
  const browserLog = path.join(dir, 'browser.log');
  const logFile = path.join(dir, 'client.out');
  const out = fs.openSync(logFile, 'w');
  const env = {
    ...process.env,
    AppData: appdata,
    PATH: [bin, path.dirname(exe('tools/ps-sim/powershell')), process.env.PATH].join(':'),
    BROWSER: path.join(bin, 'default-browser'),
    VX_FAKE_BROWSER_LOG: browserLog,
    VX_PS_SIM_STATE: machineFile,
    VERDANOX_API: api,
  };
  const command = [...wrap, exe('client/Verdanox')];
  const proc = spawn(command[0], command.slice(1), { env, stdio: ['ignore', out, out] });
  fs.closeSync(out);
  const client = {
    proc,
    dir,
    appdata,
    dataDir: path.join(appdata, 'Verdanox'),
    machineFile,
    running: true,
    exit: null, // {code, signal, at} once it has ended
  };
  client.exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => {
      client.running = false;
      client.exit = { code, signal, at: Date.now() };
      resolve(client.exit);
    });
  });
  // Every browser start: app-mode starts begin with --app=, the default browser gets the address.
  client.browserCalls = () => readCalls(browserLog);
  client.defaultBrowserCalls = () => readCalls(browserLog).filter((a) => !a[0]?.startsWith('--app='));
  client.output = () => fs.readFileSync(logFile, 'utf8');
  client.log = () => {
    try {
      return fs.readFileSync(path.join(client.dataDir, 'log.txt'), 'utf8');
    } catch {
      return '';
    }
  };
  client.machine = () => JSON.parse(fs.readFileSync(machineFile, 'utf8'));
  // Switches ps-sim's faults (tools/ps-sim/README.md), e.g. {sleepMs: 3000} for slow runs.
  client.setFaults = (faults) => {
    const m = client.machine();
    m.faults = faults;
    fs.writeFileSync(machineFile, JSON.stringify(m, null, 2));
  };
  client.resolvers = () => resolversOf(client.machine());

  try {
    const app = await until(
      'the client to start its app window',
      () => {
        if (!client.running) throw new Error(`the client ended early: ${client.output()}`);
        return client.browserCalls().find((a) => a[0]?.startsWith('--app='));
      },
      60000,
    );
    client.appArgs = app;
    client.address = app[0].slice('--app='.length);
    const m = /^http:\/\/127\.0\.0\.1:(\d+)\/\?k=(\w+)$/.exec(client.address);
    if (!m) throw new Error(`unexpected launch address ${client.address}`);
    client.port = Number(m[1]);
    client.token = m[2];
    client.origin = `http://127.0.0.1:${client.port}`;
    // The page as served carries this run's secret, as the page's own script would read it.
    const html = await (await fetch(client.address)).text();
    const s = /SECRET="([^"]+)"/.exec(html);
    if (!s) throw new Error('the served page holds no secret');
    client.secret = s[1];
  } catch (e) {
    proc.kill('SIGKILL');
    throw e;
  }

  // A request to the client with the page's secret, as the page makes them.
  client.request = async (method, p, body) => {
    const headers = { 'X-VX': client.secret };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const r = await fetch(client.origin + p, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await r.text();
    try {
      return JSON.parse(text);
    } catch {
      return { _http: r.status, _text: text };
    }
  };
  client.local = (name, body = {}) => client.request('POST', '/local/' + name, body);
  client.state = () => client.request('GET', '/local/state');
  client.stop = async () => {
    if (client.running) {
      proc.kill('SIGKILL');
      await client.exited;
    }
  };
  return client;
}

// Signs a user in through the client's relay, as the page's login form does: creates the
// account in the simulator, then POST /api/auth/login with X-VX. The client keeps the token.
async function signIn(vx, { email = 'player@example.com', password = 'password123', vip_days } = {}) {
  const user = { email, password, verified: true };
  if (vip_days !== undefined) user.vip_days = vip_days;
  await vx.sim.admin('/admin/user', user);
  const r = await vx.client.request('POST', '/api/auth/login', { email, password });
  if (r._status !== 200 || r.logged_in !== true) throw new Error(`sign-in failed: ${JSON.stringify(r)}`);
  return r;
}

// --- the browser -----------------------------------------------------------------------------

async function launchBrowser() {
  const args = [];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args });
}

// Saves the page as it is now at 380 x 640 and at 500 x 900 under build/e2e-shots/, as
// <name>-380x640.png and <name>-500x900.png, then puts the window size back. arrange(page), if
// given, runs after each resize (to scroll something into view at that size, say).
async function shot(page, name, arrange) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const before = page.viewportSize();
  const files = [];
  for (const size of SIZES) {
    await page.setViewportSize(size);
    if (arrange) await arrange(page);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const file = path.join(SHOTS, `${name}-${size.width}x${size.height}.png`);
    await page.screenshot({ path: file, animations: 'disabled' });
    files.push(file);
  }
  if (before) await page.setViewportSize(before);
  return files;
}

// --- one test's world ------------------------------------------------------------------------

// Starts a simulator and a client and, unless open is false, a browser page at the launch
// address. Everything is torn down after the test t. Options:
//   introSeen (true)  mark the intro as seen before the page opens
//   user              {email, password, vip_days}: sign this user in before the page opens
//   config            merged into the simulator's app configuration first
//   storage           {key: value} put into the page origin's local storage first
//   machine           the simulated Windows machine (see tools/ps-sim/README.md)
//   clock (false)     install Playwright's clock in the page before it opens
//   beforeOpen(page)  runs before the launch address is opened (routes, listeners)
//   open (true)       open the page
async function startVx(t, opts = {}) {
  const vx = { shot: (name, arrange) => shot(vx.page, name, arrange) };
  let closed = false;
  vx.close = async () => {
    if (closed) return;
    closed = true;
    if (vx.browser) await vx.browser.close().catch(() => {});
    if (vx.client) await vx.client.stop();
    if (vx.sim) await vx.sim.close();
    if (vx.client) fs.rmSync(vx.client.dir, { recursive: true, force: true });
  };
  if (t && t.after) t.after(vx.close);
  try {
    vx.sim = await startSim();
    if (opts.config) await vx.sim.admin('/admin/config', opts.config);
    vx.client = await startClient(vx.sim.baseUrl, opts);
    if (opts.introSeen !== false) await vx.client.local('set', { intro_seen: true });
    if (opts.user) await signIn(vx, opts.user);
    if (opts.open !== false) await openPage(vx, opts);
  } catch (e) {
    await vx.close();
    throw e;
  }
  return vx;
}

// Opens the launch address in a new browser window, as the app window would.
async function openPage(vx, { storage, clock, beforeOpen } = {}) {
  vx.browser = vx.browser || (await launchBrowser());
  vx.context = await vx.browser.newContext({ viewport: WINDOW, locale: 'fa-IR' });
  const page = await vx.context.newPage();
  vx.page = page;
  vx.errors = [];
  page.on('pageerror', (e) => vx.errors.push(e));
  if (storage) {
    // The picture is served without the secret on the page's own origin; its storage is the
    // page's storage.
    await page.goto(vx.client.origin + '/icon.png');
    await page.evaluate((s) => {
      for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    }, storage);
  }
  if (clock) await page.clock.install();
  if (process.env.VX_PAGE_HTML) {
    // Another build of the page in place of the client's own (see README.md).
    const other = fs.readFileSync(process.env.VX_PAGE_HTML, 'utf8').replace('__GMOSVK__', () => vx.client.secret);
    await page.route(
      (u) => u.pathname === '/',
      (route) => route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: other }),
    );
  }
  if (beforeOpen) await beforeOpen(page, vx);
  await page.goto(vx.client.address);
  return page;
}

// The name of the screen in the column once one named name (or any, without a name) is up.
async function waitScreen(page, name, timeout = 20000) {
  const sel = name ? `#app > .scr[data-screen="${name}"]` : '#app > .scr';
  await page.waitForSelector(sel, { timeout });
  return page.$eval('#app > .scr', (el) => el.dataset.screen);
}

// Waits until the toast is showing exactly text. It polls from here in real time rather than in
// the page, whose timers and frames a paused page clock would hold back.
async function toastSays(page, text, ms = 30000) {
  const showing = () =>
    page
      .evaluate(() => {
        const el = document.getElementById('toast');
        return el && el.classList.contains('on') ? el.textContent : null;
      })
      .catch(() => null); // a page between two documents shows none
  await until(`the toast "${text}"`, async () => (await showing()) === text, ms);
}

// --- DNS responders ----------------------------------------------------------------------------

// Loopback DNS responders: each answers every query after its delay in ms by echoing it back
// with the response flag set, which is all the client's probe looks at. An entry may instead give
// delays, used in turn by probe number (the query's second byte, from 1), and dropEvery: probe
// numbers that are multiples of it get no answer. They run in a process of their own, so that
// the browser traffic of this one cannot delay them.
const RESPONDER = `
const specs = JSON.parse(process.argv[1]);
let left = specs.length;
for (const { ip, delay = 0, delays, dropEvery } of specs) {
  const s = dgram.createSocket('udp4');
  s.on('message', (msg, from) => {
    const k = msg.length > 1 ? msg[1] : 1;
    if (dropEvery && k % dropEvery === 0) return;
    const wait = delays ? delays[(k - 1 + delays.length) % delays.length] : delay;
    const reply = Buffer.from(msg);
    if (reply.length > 2) reply[2] |= 0x80;
    setTimeout(() => s.send(reply, from.port, from.address), wait);
  });
  s.bind(53, ip, () => {
    if (--left === 0) console.log('ready');
  });
}`;

// Starts responders for specs [{ip, delay, delays, dropEvery}] on port 53 and returns once all
// are bound; the function returned stops them.
async function dnsResponders(specs) {
  const child = spawn(process.execPath, ['-e', RESPONDER, JSON.stringify(specs)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`responders ended: ${code}`)));
  });
  return () => {
    child.kill();
  };
}

module.exports = {
  ROOT,
  BUILD,
  SHOTS,
  MACHINE,
  ORIGINAL_RESOLVERS,
  startVx,
  startSim,
  startClient,
  openPage,
  signIn,
  shot,
  waitScreen,
  launchBrowser,
  until,
  sleep,
  toastSays,
  dnsResponders,
};
