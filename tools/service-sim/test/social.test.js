'use strict';
const { test, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { startSim, Client } = require('../test_client');

let sim;
let c;
before(async () => {
  sim = await startSim({ bits: 2 });
});
after(() => sim.close());
beforeEach(async () => {
  sim.reset();
  sim.state.captchaBits = 2;
  c = new Client(sim);
  await c.signUp('user@x.io');
});

test('support: messages after an id, unread counts from staff replies', async () => {
  assert.equal((await c.call('POST', '/api/support', { body: '' })).json.error, 'bad_body');
  assert.equal((await c.call('POST', '/api/support', { body: 'x'.repeat(1001) })).json.error, 'bad_body');
  const sent = await c.call('POST', '/api/support', { body: 'سلام' });
  assert.equal(sent.status, 200);
  assert.equal((await c.call('GET', '/api/support/unread')).json.unread, 0);
  await c.admin('/admin/support/reply', { email: 'user@x.io', body: 'در خدمتیم' });
  assert.equal((await c.call('GET', '/api/support/unread')).json.unread, 1);

  const all = (await c.call('GET', '/api/support?after=0')).json.messages;
  assert.deepEqual(all.map((m) => [m.from_admin, m.body]), [[false, 'سلام'], [true, 'در خدمتیم']]);
  assert.ok(all[1].id > all[0].id);
  assert.ok(!Number.isNaN(Date.parse(all[0].created_at)));
  assert.equal((await c.call('GET', '/api/support/unread')).json.unread, 0, 'reading clears the badge');
  const later = (await c.call('GET', `/api/support?after=${all[0].id}`)).json.messages;
  assert.deepEqual(later.map((m) => m.id), [all[1].id]);
});

test('referral: own code, friend code, once, before the first purchase', async () => {
  const mine = (await c.call('GET', '/api/referral')).json;
  assert.equal(mine.enabled, true);
  assert.equal(mine.can_apply, true);
  assert.ok(mine.share_text.includes(mine.code));
  assert.equal((await c.call('POST', '/api/referral/apply', { code: mine.code })).json.error, 'own_code');
  assert.equal((await c.call('POST', '/api/referral/apply', { code: 'ZZZZ' })).json.error, 'not_found');
  for (const code of ['ZZ1', 'R-12345', 'A'.repeat(13), '']) {
    const r = await c.call('POST', '/api/referral/apply', { code });
    assert.deepEqual([r.status, r.json.error], [400, 'bad_code'], code);
  }

  const friend = new Client(sim);
  await friend.signUp('friend@x.io');
  const friendCode = (await friend.call('GET', '/api/referral')).json.code;
  assert.equal((await c.call('POST', '/api/referral/apply', { code: friendCode.toLowerCase() })).status, 200);
  assert.equal((await c.call('POST', '/api/referral/apply', { code: friendCode })).json.error, 'already_referred');
  assert.equal((await friend.call('POST', '/api/referral/apply', { code: mine.code })).json.error, 'mutual');
  const after = (await c.call('GET', '/api/referral')).json;
  assert.deepEqual([after.can_apply, after.referred], [false, true]);
  assert.equal((await friend.call('GET', '/api/referral')).json.invited, 1);
});

test('seller programme: needs a phone, validates the application, shows the dashboard', async () => {
  const form = {
    name: 'Ali Gamer',
    platform: 'youtube',
    channel: 'https://youtube.com/@aligamer',
    followers: '12000',
    sheba: 'IR123456789012345678901234',
    sheba_name: 'Ali Gamer',
    wish: '',
    agree: true,
  };
  const app = (await c.call('GET', '/api/seller/app')).json;
  assert.equal(app.enabled, true);
  assert.equal(app.phone, '');
  assert.ok(app.terms.length > 0);
  assert.equal((await c.call('POST', '/api/seller/app/apply', form)).json.error, 'no_phone');

  await c.admin('/admin/user', { email: 'user@x.io', set_phone: '09127770000' });
  assert.equal((await c.call('GET', '/api/seller/app')).json.phone, '09127770000');
  for (const [field, value, error] of [
    ['name', 'Ali', 'bad_name'],
    ['platform', 'tiktok', 'bad_platform'],
    ['channel', 'youtube', 'bad_channel'],
    ['sheba', 'IR12', 'bad_sheba'],
    ['sheba_name', ' ', 'bad_sheba_name'],
    ['agree', false, 'agree'],
  ]) {
    const r = await c.call('POST', '/api/seller/app/apply', { ...form, [field]: value });
    assert.equal(r.json.error, error, field);
  }
  assert.equal((await c.call('POST', '/api/seller/app/apply', form)).status, 200);
  assert.equal((await c.call('POST', '/api/seller/app/apply', form)).json.error, 'already_applied');
  const pending = (await c.call('GET', '/api/seller/app')).json.dash;
  assert.equal(pending.seller.status, 'pending');
  assert.match(pending.seller.verify_token, /^VX-/);

  await c.admin('/admin/seller', { email: 'user@x.io', status: 'active' });
  const active = (await c.call('GET', '/api/seller/app')).json.dash;
  assert.ok(active.seller.code);
  assert.ok(active.sales.length > 0);
  assert.ok(active.payouts.length > 0);
  assert.equal(typeof active.stats.available, 'number');
  assert.equal(typeof active.settings.tier_n, 'number');
});

test('admin: a reply with a given date, and a dashboard with given figures', async () => {
  await c.admin('/admin/support/reply', { email: 'user@x.io', body: 'x', created_at: 'not a date' });
  const [m] = (await c.call('GET', '/api/support?after=0')).json.messages;
  assert.equal(m.created_at, 'not a date');

  await c.admin('/admin/user', { email: 'user@x.io', set_phone: '09127770001' });
  const form = { name: 'Ali Gamer', platform: 'telegram', channel: 'https://t.me/ali', followers: '1',
    sheba: 'IR123456789012345678901234', sheba_name: 'Ali', wish: '', agree: true };
  assert.equal((await c.call('POST', '/api/seller/app/apply', form)).status, 200);
  const sales = Array.from({ length: 3 }, (_, i) => ({ created_at: 'x', sku: 's' + i, commission: i, status: 'void' }));
  await c.admin('/admin/seller', { email: 'user@x.io', status: 'active', settings: { tier_n: 0, discount: 5 }, sales, payouts: [] });
  const dash = (await c.call('GET', '/api/seller/app')).json.dash;
  assert.equal(dash.settings.tier_n, 0);
  assert.equal(dash.settings.discount, 5);
  assert.equal(dash.settings.hold_days, 14, 'the rest of the settings stay');
  assert.deepEqual(dash.sales, sales);
  assert.deepEqual(dash.payouts, []);
  assert.ok(dash.seller.code, 'still made active with a code');
});
