'use strict';
// The release client short of file descriptors. Two kinds of case:
//   - started under a limit (nofile 9 and 12): too small to bind ends in the fatal start error
//     (exit 1); otherwise the client must come up;
//   - a running client holding 200 idle connections gets a new limit (11, 16, 64, 140, 200),
//     with or without a connect while it is short: it must stay up, answer once the 200 are
//     closed, and any end must either put the resolvers back or leave Connected true for the
//     next start, which then does.
// Prints one row per case and exits 1 when a case breaks those rules. Run it through
// bench/descriptors.sh (release build, loopback-only namespace).

const path = require('node:path');
const net = require('node:net');
const { execFileSync } = require('node:child_process');

process.env.VX_BUILD_DIR = process.env.VX_BUILD_DIR || path.resolve(__dirname, '../build/release');
const { MACHINE, ORIGINAL_RESOLVERS, startSim, startClient, until, sleep, dnsResponders } = require('../e2e/lib');

const SERVER = '127.0.53.77';
const HELD = 200;

const openCount = (pid) => {
  try {
    return require('node:fs').readdirSync(`/proc/${pid}/fd`).length;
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

async function startUnderLimit(sim, limit) {
  const started = Date.now();
  try {
    const client = await startClient(sim.baseUrl, { wrap: ['prlimit', `--nofile=${limit}:${limit}`, '--'] });
    const state = await tryCall(client, () => client.state());
    await client.stop();
    return { ok: true, row: `started under nofile ${limit}: up, state ${state ? 'answered' : 'failed'}` };
  } catch (e) {
    await sleep(200);
    const fatal = /پورت محلی باز نشد/.test(String(e.message));
    const row = `started under nofile ${limit}: ended in ${Date.now() - started} ms${fatal ? ' with the fatal start error' : ''}`;
    return { ok: fatal, row, detail: fatal ? '' : String(e.message).slice(0, 300) };
  }
}

async function runningCase(sim, limit, withConnect) {
  const client = await startClient(sim.baseUrl, { machine: MACHINE });
  const pid = client.proc.pid;
  const beats = setInterval(() => client.local('hb').catch(() => {}), 4000);
  const out = { limit, withConnect };
  try {
    await client.local('hb');
    const release = await hold(client.port, HELD);
    out.fdsHeld = openCount(pid);
    execFileSync('prlimit', ['--pid', String(pid), `--nofile=${limit}:${limit}`]);
    out.stateShort = (await tryCall(client, () => client.state())) ? 'ok' : 'failed';
    if (withConnect) {
      const r = await tryCall(client, () => client.local('connect', { servers: [SERVER] }));
      out.connectShort = r ? (r.ok ? 'ok' : r.error) : 'failed';
    }
    release();
    await sleep(1500);
    out.up = client.running;
    out.stateAfter = out.up && (await tryCall(client, () => client.state())) ? 'ok' : 'failed';
    out.connected = out.up ? (await tryCall(client, () => client.state()))?.connected : undefined;
    // The end: the page's quit, or a termination signal when even that cannot be asked.
    const quit = out.up ? await tryCall(client, () => client.local('quit')) : null;
    if (!quit && client.running) client.proc.kill('SIGTERM');
    const exit = await Promise.race([client.exited, sleep(30000).then(() => null)]);
    out.exit = exit ? (exit.signal ? exit.signal : exit.code) : 'still running';
    if (!exit) await client.stop();
  } finally {
    clearInterval(beats);
  }
  const machine = client.resolvers();
  const state = (() => {
    try {
      return JSON.parse(require('node:fs').readFileSync(path.join(client.dataDir, 'state.json'), 'utf8'));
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
  const ok = out.stateAfter === 'ok' && out.up && (out.restored || (out.recorded && out.repairedByNextStart));
  return { ok, row: JSON.stringify(out) };
}

async function main() {
  const sim = await startSim();
  const stopDns = await dnsResponders([{ ip: SERVER }]);
  let failed = false;
  try {
    for (const limit of [9, 12]) {
      const r = await startUnderLimit(sim, limit);
      console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.row}${r.detail ? `\n     ${r.detail}` : ''}`);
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
