'use strict';
// The release client short of file descriptors. Two kinds of case:
//   - started under a limit (nofile 9 and 12): too small to bind ends in the fatal start error
//     (exit 1); otherwise the client must come up;
//   - a running client holding 200 idle connections gets a new limit (11, 16, 64, 140, 200),
//     connected or not: it must stay up and answer; connected, it tries a switch of servers and
//     ends while still short, and must either put the resolvers back or leave Connected true for
//     the next start, which then does.
// Prints one row per case and exits 1 when a case breaks those rules. Run it through
// bench/descriptors.sh (release build, loopback-only namespace).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { execFileSync, spawn } = require('node:child_process');

process.env.VX_BUILD_DIR = process.env.VX_BUILD_DIR || path.resolve(__dirname, '../build/release');
const { BUILD, MACHINE, ORIGINAL_RESOLVERS, startSim, startClient, until, sleep, dnsResponders } = require('../tests/browser/lib');

const SERVER = '127.0.53.77';
const HELD = 200;

const openCount = (pid) => {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).length;
  } catch {
    return -1;
  }
};

async function tryCall(client, fn) {
  try {
    const r = await Promise.race([fn(), sleep(20000).then(() => ({ timeout: true }))]);
    return r && !r.timeout && r._http === undefined ? r : null;
  } catch {
    return null;
  }
}

// Holds n idle connections to port; returns their closer.
async function hold(port, n) {
  const socks = [];
  for (let i = 0; i < n; i++) {
    const s = net.connect(port, '127.0.0.1');
    s.on('error', () => {});
    socks.push(s);
  }
  await sleep(500);
  return () => socks.forEach((s) => s.destroy());
}

// Starts the client under limit with a fake browser and ps-sim, as the tests do, and reports
// whether it ended (and how) or is still up two seconds later.
async function startUnderLimit(sim, limit) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vx-fd-'));
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  fs.mkdirSync(path.join(dir, 'appdata'));
  fs.copyFileSync(path.join(BUILD, 'tools/standins/fake_browser'), path.join(bin, 'chromium'));
  fs.chmodSync(path.join(bin, 'chromium'), 0o755);
  fs.writeFileSync(path.join(dir, 'machine.json'), JSON.stringify(MACHINE));
  const env = {
    ...process.env,
    AppData: path.join(dir, 'appdata'),
    PATH: [bin, path.join(BUILD, 'tools/ps-sim'), process.env.PATH].join(':'),
    BROWSER: path.join(bin, 'chromium'),
    VX_FAKE_BROWSER_LOG: path.join(dir, 'browser.log'),
    VX_PS_SIM_STATE: path.join(dir, 'machine.json'),
    VERDANOX_API: sim.baseUrl,
  };
  const proc = spawn('prlimit', [`--nofile=${limit}:${limit}`, '--', path.join(BUILD, 'client/Verdanox')], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  proc.stderr.on('data', (d) => (err += d));
  const ended = new Promise((r) => proc.on('exit', (code) => r({ code })));
  const exit = await Promise.race([ended, sleep(2000)]);
  let row;
  let ok;
  if (exit) {
    ok = exit.code === 1 && /پورت محلی باز نشد/.test(err);
    row = `ended with exit ${exit.code}${ok ? ', the fatal start error' : `: ${err.slice(0, 200)}`}`;
  } else {
    ok = true;
    row = `up after 2 s, window ${fs.existsSync(env.VX_FAKE_BROWSER_LOG) ? 'opened' : 'not opened'}`;
    proc.kill('SIGTERM');
    await ended;
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return { ok, row: `started under nofile ${limit}: ${row}` };
}

// A running client that holds HELD idle connections is cut to limit. Connected first when
// withConnect: then it tries a switch while short and ends while still short, and must put the
// resolvers back or keep its record. Otherwise the connections close and it must answer again.
async function runningCase(sim, limit, withConnect) {
  const client = await startClient(sim.baseUrl, { machine: MACHINE });
  const pid = client.proc.pid;
  const beats = setInterval(() => client.local('hb').catch(() => {}), 4000);
  const out = { limit, connected: withConnect };
  try {
    await client.local('hb');
    if (withConnect) out.connect = (await client.local('connect', { servers: [SERVER] })).ok ? 'ok' : 'failed';
    const release = await hold(client.port, HELD);
    out.fds = openCount(pid);
    execFileSync('prlimit', ['--pid', String(pid), `--nofile=${limit}:${limit}`]);
    out.stateShort = (await tryCall(client, () => client.state())) ? 'ok' : 'failed';
    if (withConnect) {
      const r = await tryCall(client, () => client.local('connect', { servers: [SERVER] }));
      out.switchShort = r ? (r.ok ? 'ok' : r.error) : 'failed';
    } else {
      release();
      await sleep(1500);
      out.stateFreed = (await tryCall(client, () => client.state())) ? 'ok' : 'failed';
    }
    out.up = client.running;
    // The end: the page's quit, or a termination signal when even that cannot be asked.
    const quit = out.up ? await tryCall(client, () => client.local('quit')) : null;
    out.endBy = quit ? 'quit' : 'SIGTERM';
    if (!quit && client.running) client.proc.kill('SIGTERM');
    const exit = await Promise.race([client.exited, sleep(30000).then(() => null)]);
    out.exit = exit ? (exit.signal ? exit.signal : exit.code) : 'still running';
    release();
    if (!exit) await client.stop();
  } finally {
    clearInterval(beats);
  }
  const machine = client.resolvers();
  const state = (() => {
    try {
      return JSON.parse(fs.readFileSync(path.join(client.dataDir, 'state.json'), 'utf8'));
    } catch {
      return {};
    }
  })();
  out.restored = JSON.stringify(machine) === JSON.stringify(ORIGINAL_RESOLVERS);
  out.recorded = state.connected === true;
  // Nothing restored: the record must be there, and the next start must repair the machine.
  if (!out.restored) {
    const next = await startClient(sim.baseUrl, { appdata: client.appdata, machine: client.machine() });
    const fixed = await until('the next start to repair', () => JSON.stringify(next.resolvers()) === JSON.stringify(ORIGINAL_RESOLVERS), 30000).catch(() => false);
    out.repairedByNextStart = Boolean(fixed);
    await next.stop();
  }
  const answered = out.stateShort === 'ok' && (withConnect || out.stateFreed === 'ok');
  const ok = answered && out.up && (out.restored || (out.recorded && out.repairedByNextStart));
  return { ok, row: JSON.stringify(out) };
}

async function main() {
  const sim = await startSim();
  const stopDns = await dnsResponders([{ ip: SERVER }]);
  let failed = false;
  try {
    for (const limit of [9, 12]) {
      const r = await startUnderLimit(sim, limit);
      console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.row}`);
      failed ||= !r.ok;
    }
    for (const limit of [11, 16, 64, 140, 200]) {
      for (const withConnect of [false, true]) {
        const r = await runningCase(sim, limit, withConnect);
        console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.row}`);
        failed ||= !r.ok;
      }
    }
  } finally {
    stopDns();
    await sim.close();
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
