'use strict';
// The user's session ends (log-off, restart, shut-down) while the Windows client is connected.
// Under Wine, `wineboot --end-session --shutdown` in the test's own Wine session sends the
// session-end messages to every window and then ends the programs; the client must have put the
// resolvers back by then. Once with the embedded window (the stand-in WebView2 runtime beside the
// client), once in browser mode, where only the client's hidden window hears the messages.
// Wine's shutdown block reason is a stub: only the messages and the restore show here.
// Run it with scripts/test.d/wine-e2e.sh.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { MACHINE, ORIGINAL_RESOLVERS: ORIGINAL, until, sleep } = require('../browser/lib');
const { PREFIX, WINE_RUN, run, startWineWorld, winExe, zPath } = require('./wine');

const SERVER = '127.0.0.1'; // the world's DNS responder: under Wine only that address answers
const SWITCHED = MACHINE.adapters.map((a) => [a.name, SERVER]);

const adapters = (w) => w.machine().adapters.map((a) => [a.name, a.nameServer]);
const logLines = (w) =>
  fs
    .readFileSync(path.join(w.dataDir, 'log.txt'), 'utf8')
    .split(/\r?\n/)
    .filter(Boolean)
    .map((l) => l.replace(/^\S+ \S+ /, ''));

// The launch address the client handed to its window: the stand-in web view's navigation, or the
// app-mode browser's --app argument.
async function launchAddress(w, client, standinLog) {
  return until(
    'the client to open its window',
    () => {
      if (!client.running) throw new Error(`the client ended early: ${client.output()}`);
      if (standinLog) {
        const text = fs.existsSync(standinLog) ? fs.readFileSync(standinLog, 'utf8') : '';
        const nav = text.split(/\r?\n/).find((l) => l.startsWith('navigate='));
        return nav && nav.slice('navigate='.length);
      }
      const app = w.browserCalls().find((a) => a[0]?.startsWith('--app='));
      return app && app[0].slice('--app='.length);
    },
    90000,
  );
}

test('the end of the session puts the resolvers back, in both window modes', { timeout: 10 * 60000 }, async (t) => {
  const { w } = await startWineWorld(t, { machine: MACHINE });

  for (const embedded of [true, false]) {
    await t.test(embedded ? 'embedded window' : 'browser mode', async () => {
      // A fresh start: the session (ended by the last case), the machine, the data folder.
      const started = await run(WINE_RUN, ['--start-session', PREFIX], { env: w.env });
      assert.equal(started.code, 0, started.stderr);
      fs.writeFileSync(w.machineFile, JSON.stringify(MACHINE, null, 2));
      fs.rmSync(w.dataDir, { recursive: true, force: true });
      fs.rmSync(w.installDir, { recursive: true, force: true });
      fs.mkdirSync(w.installDir, { recursive: true });
      const exe = path.join(w.installDir, 'Verdanox.exe');
      fs.copyFileSync(winExe('client/Verdanox.exe'), exe);
      const standinLog = embedded ? path.join(w.dir, `standin-${Date.now()}.log`) : null;
      const env = {};
      if (embedded) {
        fs.copyFileSync(winExe('tools/standins/webview/WebView2Loader.dll'), path.join(w.installDir, 'WebView2Loader.dll'));
        Object.assign(env, { VX_STANDIN_MODE: 'ok', VX_STANDIN_LOG: zPath(standinLog) });
      }
      const client = w.start([exe], { cwd: w.installDir, env });
      const address = await launchAddress(w, client, standinLog);
      const origin = new URL(address).origin;
      const html = await (await fetch(address)).text();
      const secret = /SECRET="([^"]+)"/.exec(html)[1];
      const call = (name, body) =>
        fetch(`${origin}/local/${name}`, {
          method: 'POST',
          headers: { 'X-VX': secret, 'Content-Type': 'application/json' },
          body: JSON.stringify(body || {}),
        }).then((r) => r.json());
      // In browser mode the page's heartbeats keep the client; the test stands in for them.
      assert.deepEqual(await call('hb'), { ok: true });
      const beats = setInterval(() => call('hb').catch(() => {}), 4000);
      try {
        assert.deepEqual(await call('connect', { servers: [SERVER] }), { ok: true });
        assert.deepEqual(adapters(w), SWITCHED);
        const ended = await run('wine', ['wineboot', '--end-session', '--shutdown'], { env: w.env });
        assert.equal(ended.code, 0, ended.stderr);
        await Promise.race([client.exited, sleep(60000)]);
        assert.equal(client.running, false, 'the client outlived the session');
      } finally {
        clearInterval(beats);
      }
      assert.deepEqual(adapters(w), ORIGINAL, 'the resolvers came back');
      const lines = logLines(w);
      assert.ok(lines.includes('session ending'), lines.join('\n'));
      assert.equal(lines.at(-1), 'shutdown');
      const saved = JSON.parse(fs.readFileSync(path.join(w.dataDir, 'state.json'), 'utf8'));
      assert.equal(saved.connected, false);
    });
  }
});
