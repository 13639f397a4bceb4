'use strict';
// A page the user cannot see: a background tab stands in for a minimised window or one under a
// full-screen game. Chromium runs as a user's would (headful, its own profile), but with the
// grace before it slows a hidden page's timers to once a minute cut from five minutes to ten
// seconds, so that the slowdown shows within the test.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ORIGINAL_RESOLVERS, startVx, until, sleep, dnsResponders } = require('./lib');
const { startChromium, SHORT_GRACE } = require('./lib/cdp');

const SERVER = '127.77.26.1';
const CONNECTED = [
  ['Ethernet', SERVER],
  ['Wi-Fi', SERVER],
];

test('a hidden page keeps the client connected; closing it ends the client and restores', async (t) => {
  if (!process.env.DISPLAY) {
    t.skip('needs a display: scripts/test.d/e2e.sh gives it one');
    return;
  }
  t.after(await dnsResponders([{ ip: SERVER }]));
  const vx = await startVx(t, {
    open: false,
    config: { announcements: [] },
    user: { email: 'player@example.com', password: 'password123' },
  });
  await vx.client.local('set', { custom: [{ name: 'بازی', p: SERVER, s: '' }], selected: ['c0'] });
  const browser = startChromium(vx.client.address, { args: [SHORT_GRACE] });
  t.after(() => browser.close());
  const [target] = await until(
    'the page target',
    async () => (await browser.pages()).filter((p) => p.url.includes('?k=')),
    30000,
  );
  const page = await browser.attach(target.targetId);
  const onScreen = (name) =>
    until(`the ${name} screen`, () =>
      page.evaluate(`document.querySelector('#app > .scr')?.dataset.screen === '${name}'`).catch(() => false),
    );
  // A press counts once the dial has stopped spinning: while it spins (the page still reading
  // the client's state back after a change) a press is ignored.
  const pressDial = async () => {
    await until('the dial to be idle', () =>
      page.evaluate(`!document.getElementById('dial').classList.contains('busy')`).catch(() => false),
    );
    await page.evaluate(`document.getElementById('dial').click()`);
  };
  const connected = async () => (await vx.client.state()).connected;
  await onScreen('home');
  await pressDial();
  await until('the connect', connected);
  assert.deepEqual(vx.client.resolvers(), CONNECTED);

  const { targetId: front } = await browser.send('Target.createTarget', { url: 'about:blank' });
  assert.equal(await page.evaluate('document.visibilityState'), 'hidden');
  const hiddenFor = 150;
  for (let waited = 0; waited < hiddenFor && vx.client.running; waited++) await sleep(1000);
  assert.ok(vx.client.running, `the client ended ${vx.client.exit && vx.client.exit.code} while its page was hidden`);
  assert.deepEqual(vx.client.resolvers(), CONNECTED, 'the resolvers stay as the user set them');
  assert.equal(await connected(), true);

  // Shown again, the dial works both ways.
  await browser.send('Target.activateTarget', { targetId: target.targetId });
  await until('the page to be visible', async () => (await page.evaluate('document.visibilityState')) === 'visible');
  await pressDial();
  await until('the disconnect', async () => !(await connected()));
  assert.deepEqual(vx.client.resolvers(), ORIGINAL_RESOLVERS);
  await pressDial();
  await until('the connect again', connected);
  assert.deepEqual(vx.client.resolvers(), CONNECTED);

  // Hidden and then closed: the client ends and puts the resolvers back.
  await browser.send('Target.activateTarget', { targetId: front });
  await until('the page to be hidden', async () => (await page.evaluate('document.visibilityState')) === 'hidden');
  await browser.send('Target.closeTarget', { targetId: target.targetId });
  const exit = await Promise.race([vx.client.exited, sleep(60000).then(() => null)]);
  assert.ok(exit, 'the client did not end within a minute of its hidden page closing');
  assert.equal(exit.code, 0);
  assert.deepEqual(vx.client.resolvers(), ORIGINAL_RESOLVERS);
  const saved = JSON.parse(fs.readFileSync(path.join(vx.client.dataDir, 'state.json'), 'utf8'));
  assert.equal(saved.connected, false);
  assert.match(vx.client.log(), /shutdown\n$/);
});
