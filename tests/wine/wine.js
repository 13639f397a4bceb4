'use strict';
// What the user's path needs from Wine: a virtual display, a prefix of its own with ps-sim as
// its PowerShell and a recording stand-in at the app-mode browser's path, the Windows
// executables started there, and message boxes answered with key presses.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFile } = require('node:child_process');
const { ROOT, until, sleep } = require('../browser/lib');

const WIN_BUILD = process.env.VX_WIN_BUILD_DIR || path.join(ROOT, 'build/windows');
const PREFIX = process.env.VX_E2E_WINEPREFIX || path.join(WIN_BUILD, 'e2e-wineprefix');
const WINE_RUN = path.join(ROOT, 'cmake/wine-run.sh');
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\verdanox';

function winExe(rel) {
  const p = path.join(WIN_BUILD, rel);
  if (!fs.existsSync(p)) throw new Error(`${p} is missing; build the windows preset first`);
  return p;
}

// The Windows name of a host path, through Wine's Z: drive.
const zPath = (p) => 'Z:' + path.resolve(p).replace(/\//g, '\\');

function run(cmd, args, opts = {}) {
  return new Promise((resolve) => {
    execFile(cmd, args, { maxBuffer: 1 << 22, ...opts }, (err, stdout, stderr) =>
      resolve({ code: err ? (typeof err.code === 'number' ? err.code : -1) : 0, stdout, stderr }),
    );
  });
}

// An X server of our own; -displayfd picks a free display number.
async function startDisplay() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let text = '';
  proc.stdio[3].on('data', (d) => (text += d));
  const n = await until('Xvfb to report its display', () => /\d+\n/.test(text) && text.trim(), 20000);
  return { display: `:${n}`, stop: () => proc.kill() };
}

// A Wine world: the prefix's session on the given display, with ps-sim as the system
// PowerShell over a machine file, and the browser stand-in at Edge's path.
async function startWine({ display, api, machine }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-wine-e2e-'));
  const machineFile = path.join(dir, 'machine.json');
  const browserLog = path.join(dir, 'browser.log');
  fs.writeFileSync(machineFile, JSON.stringify(machine, null, 2));
  const env = {
    ...process.env,
    WINEPREFIX: PREFIX,
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
    DISPLAY: display,
    VERDANOX_API: api,
    VX_PS_SIM_STATE: zPath(machineFile),
    VX_FAKE_BROWSER_LOG: zPath(browserLog),
  };
  const started = await run(WINE_RUN, ['--start-session', PREFIX], { env });
  if (started.code !== 0) throw new Error(`the Wine session did not start: ${started.stderr}`);
  const driveC = path.join(PREFIX, 'drive_c');
  const user = fs.readdirSync(path.join(driveC, 'users')).find((n) => n !== 'Public');
  const home = path.join(driveC, 'users', user);
  const w = wineOf({
    dir,
    env,
    machineFile,
    installDir: path.join(home, 'AppData/Local/Programs/Verdanox'),
    dataDir: path.join(home, 'AppData/Roaming/Verdanox'),
    machine: () => JSON.parse(fs.readFileSync(machineFile, 'utf8')),
    browserCalls: () =>
      (fs.existsSync(browserLog) ? fs.readFileSync(browserLog, 'utf8') : '')
        .split('\n')
        .filter((l) => l !== '')
        .map((l) => l.split('\t')),
  });
  // A clean start in a kept prefix: nothing installed, no data, no uninstall entry.
  fs.rmSync(w.installDir, { recursive: true, force: true });
  fs.rmSync(w.dataDir, { recursive: true, force: true });
  await w.wine(['reg', 'delete', UNINSTALL_KEY, '/f']);
  const psDir = path.join(driveC, 'windows/system32/WindowsPowerShell/v1.0');
  fs.mkdirSync(psDir, { recursive: true });
  fs.copyFileSync(winExe('tools/ps-sim/powershell.exe'), path.join(psDir, 'powershell.exe'));
  const edgeDir = path.join(driveC, 'Program Files (x86)/Microsoft/Edge/Application');
  fs.mkdirSync(edgeDir, { recursive: true });
  fs.copyFileSync(winExe('tools/standins/fake_browser.exe'), path.join(edgeDir, 'msedge.exe'));
  return w;
}

function wineOf(w) {
  // A Windows program run to its end: {code, stdout, stderr}.
  w.wine = (args) => run('wine', args, { env: w.env });
  // A Windows program started and left running, with env added to the world's; exited
  // resolves to its exit code.
  w.start = (args, { cwd, env } = {}) => {
    const proc = spawn('wine', args, { env: { ...w.env, ...env }, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    proc.stdout.on('data', (d) => (output += d));
    proc.stderr.on('data', (d) => (output += d));
    const p = { proc, running: true, output: () => output };
    p.exited = new Promise((resolve) =>
      proc.on('exit', (code, signal) => {
        p.running = false;
        resolve(signal ? signal : code);
      }),
    );
    return p;
  };
  w.end = async () => {
    await run(WINE_RUN, ['--end-session', PREFIX], { env: w.env });
    fs.rmSync(w.dir, { recursive: true, force: true });
  };
  return w;
}

// The top-level windows captioned title, as X window ids.
async function windowsNamed(display, title) {
  const r = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], {
    env: { ...process.env, DISPLAY: display },
  });
  return r.stdout.split('\n').filter(Boolean);
}

// Waits for a message box captioned title, gives it the focus and presses keys, the way a
// person answers it. Returns once the box has gone.
async function answerBox(display, title, keys) {
  const env = { ...process.env, DISPLAY: display };
  const [id] = await until(`a box captioned "${title}"`, async () => {
    const ids = await windowsNamed(display, title);
    return ids.length ? ids : null;
  }, 60000);
  // Wine maps the box a moment before it takes input.
  await sleep(500);
  await run('xdotool', ['windowfocus', id], { env });
  await sleep(200);
  await run('xdotool', ['key', '--clearmodifiers', ...keys], { env });
  await until(`the box "${title}" to close`, async () => !(await windowsNamed(display, title)).includes(id), 20000);
}

// The uninstall entry's values, or null when the key is missing.
async function uninstallEntry(w) {
  const r = await w.wine(['reg', 'query', UNINSTALL_KEY]);
  if (r.code !== 0) return null;
  const values = {};
  for (const line of r.stdout.split(/\r?\n/)) {
    const m = /^\s+(\S+)\s+REG_SZ\s+(.*)$/.exec(line);
    if (m) values[m[1]] = m[2];
  }
  return values;
}

// Everything a Wine test of the client runs against, torn down after t: a display, the service
// simulator (with config, if given), a DNS responder on 127.0.0.1 (under Wine only that loopback
// address answers) and the Wine world over machine. Returns {x, sim, w}.
async function startWineWorld(t, { machine, config } = {}) {
  const { startSim, dnsResponders } = require('../browser/lib');
  const stops = [];
  t.after(async () => {
    for (const stop of stops.reverse()) await stop();
  });
  const x = await startDisplay();
  stops.push(x.stop);
  const sim = await startSim();
  stops.push(() => sim.close());
  if (config) await sim.admin('/admin/config', config);
  stops.push(await dnsResponders([{ ip: '127.0.0.1' }]));
  const w = await startWine({ display: x.display, api: sim.baseUrl, machine });
  stops.push(w.end);
  return { x, sim, w, stops };
}

module.exports = {
  startWineWorld, PREFIX, WINE_RUN, WIN_BUILD, run, winExe, zPath, startDisplay, startWine, answerBox, windowsNamed, uninstallEntry };
