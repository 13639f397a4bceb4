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
  await c.signUp('buyer@x.io');
});

test('app config carries announcements and the update record, without internal keys', async () => {
  await c.admin('/admin/config', { update: { force: false, available: true, latest: '1.5.0', url: 'u', notes: 'n' } });
  const cfg = await c.call('GET', '/api/app/config');
  assert.equal(cfg.status, 200);
  assert.equal(cfg.json.phone_login, true);
  assert.ok(cfg.json.announcements.length > 0);
  assert.equal(cfg.json.update.latest, '1.5.0');
  assert.equal('min_version' in cfg.json, false);
});

test('a minimum version answers 426 with the update record', async () => {
  await c.admin('/admin/config', { min_version: '1.5.0' });
  const r = await c.call('GET', '/api/me');
  assert.equal(r.status, 426);
  assert.ok(r.json.url);
  assert.ok('notes' in r.json);
  await c.admin('/admin/config', { min_version: '1.4.3' });
  assert.equal((await c.call('GET', '/api/me')).status, 200);
});

test('online payment: the gateway page marks the payment paid and extends PRO', async () => {
  const plans = await c.call('GET', '/api/plans');
  assert.ok(plans.json.hero.features.length > 0);
  const sku = plans.json.plans.at(-1).sku;
  const start = await c.call('POST', '/api/pay/start', { sku });
  assert.equal(start.status, 200);
  assert.ok(start.json.url.startsWith(sim.baseUrl + '/gateway/'));
  const page = await fetch(start.json.url);
  assert.match(await page.text(), /<form method="post"/);
  const before = (await c.call('GET', '/api/me')).json.days_left;
  assert.equal((await fetch(start.json.url + '/pay', { method: 'POST' })).status, 200);
  const me = (await c.call('GET', '/api/me')).json;
  assert.equal(me.vip, true);
  assert.equal(me.days_left, before + 365);
  assert.equal((await c.call('GET', '/api/dns')).json.servers.length, 3);

  await c.admin('/admin/switches', { pay: false });
  assert.equal((await c.call('GET', '/api/pay/status')).json.enabled, false);
  assert.equal((await c.call('POST', '/api/pay/start', { sku })).json.error, 'pay_disabled');
});

test('PRO resolvers: loopback addresses for subscribers only, replaceable by a test', async () => {
  await c.admin('/admin/user', { email: 'buyer@x.io', vip_days: 0 });
  assert.deepEqual((await c.call('GET', '/api/dns')).json.servers, []);
  await c.admin('/admin/user', { email: 'buyer@x.io', vip_days: 30 });
  const servers = (await c.call('GET', '/api/dns')).json.servers;
  assert.ok(servers.length > 0);
  for (const s of servers) {
    for (const ip of [s.primary_dns, s.secondary_dns].filter(Boolean)) {
      assert.match(ip, /^127\./, `${s.name} ${ip}`);
      assert.notEqual(ip, '127.0.0.53');
    }
  }
  const mine = [{ id: 42, name: 'x', primary_dns: '127.77.9.9', secondary_dns: '' }];
  await c.admin('/admin/dns', { servers: mine });
  assert.deepEqual((await c.call('GET', '/api/dns')).json.servers, mine);
  await c.admin('/admin/dns', { servers: [] });
  assert.deepEqual((await c.call('GET', '/api/dns')).json.servers, []);
  assert.equal((await c.admin('/admin/dns', { servers: 'no' })).status, 400);
});

test('card-to-card: order, receipt, review approved or rejected', async () => {
  const order = await c.call('POST', '/api/c2c/order', { sku: 'pro_30' });
  assert.equal(order.status, 200);
  assert.equal(order.json.status, 'pending');
  assert.equal(order.json.amount_toman % 1000, order.json.id % 1000);
  assert.match(order.json.card, /^[0-9]{16}$/);
  // Before its receipt the same order comes again; once under review, it blocks new ones.
  const again = await c.call('POST', '/api/c2c/order', { sku: 'pro_30' });
  assert.deepEqual([again.status, again.json.id, again.json.amount_toman], [200, order.json.id, order.json.amount_toman]);

  const path = `/api/c2c/order/${order.json.id}/receipt`;
  const gif = await c.call('POST', path, undefined, { type: 'image/gif', raw: Buffer.from('GIF89a') });
  assert.equal(gif.json.error, 'bad_image');
  const big = await c.call('POST', path, undefined, { type: 'image/png', raw: Buffer.alloc(6 * 1024 * 1024 + 1) });
  assert.equal(big.status, 413);
  const up = await c.call('POST', path, undefined, { type: 'image/png', raw: Buffer.alloc(6 * 1024 * 1024) });
  assert.equal(up.status, 200);
  assert.equal((await c.call('POST', path, undefined, { type: 'image/png', raw: Buffer.from('x') })).status, 409);
  assert.equal((await c.call('GET', `/api/c2c/order/${order.json.id}`)).json.status, 'review');
  const blocked = await c.call('POST', '/api/c2c/order', { sku: 'pro_90' });
  assert.deepEqual([blocked.status, blocked.json.id], [409, order.json.id]);

  await c.admin(`/admin/orders/${order.json.id}/approve`, {});
  assert.equal((await c.call('GET', `/api/c2c/order/${order.json.id}`)).json.status, 'approved');
  assert.equal((await c.call('GET', '/api/me')).json.days_left, 31);
  assert.equal((await c.call('GET', '/api/support/unread')).json.unread, 1);

  const second = await c.call('POST', '/api/c2c/order', { sku: 'pro_90' });
  await c.admin(`/admin/orders/${second.json.id}/reject`, { note: 'مبلغ نرسید' });
  assert.equal((await c.call('GET', `/api/c2c/order/${second.json.id}`)).json.status, 'rejected');
});

test('partner codes give a discount once', async () => {
  const none = (await c.call('GET', '/api/seller/me')).json;
  assert.deepEqual([none.enabled, none.bound], [true, false]);
  assert.equal((await c.call('POST', '/api/seller/code', { code: 'nope' })).json.error, 'not_found');
  assert.equal((await c.call('POST', '/api/seller/code', { code: 'gamer10' })).status, 200);
  const me = (await c.call('GET', '/api/seller/me')).json;
  assert.equal(me.bound, true);
  assert.equal(me.discount, 10);
  assert.equal(me.plans.find((p) => p.sku === 'pro_30').discount_price_toman, 134100);
  assert.equal((await c.call('POST', '/api/seller/code', { code: 'GAMER10' })).json.error, 'already_this');
});

test('scenario rules force statuses, delay and drop answers', async () => {
  await c.admin('/admin/rule', { path: '/api/me', status: 401, body: { error: 'unauthorized' }, times: 1 });
  assert.equal((await c.call('GET', '/api/me')).status, 401);
  assert.equal((await c.call('GET', '/api/me')).status, 200, 'times: 1 applies once');
  await c.admin('/admin/rule', { path: '/api/auth/*', status: 429, body: { error: 'too_many' } });
  assert.equal((await c.call('POST', '/api/auth/login', { email: 'a@b.co', password: 'x' })).status, 429);
  await c.admin('/admin/rule', { path: '/api/plans', drop: true });
  await assert.rejects(c.call('GET', '/api/plans'));
  await c.admin('/admin/rules/clear', {});
  await c.admin('/admin/rule', { path: '/api/plans', delayMs: 300 });
  const t0 = Date.now();
  assert.equal((await c.call('GET', '/api/plans')).status, 200);
  assert.ok(Date.now() - t0 >= 290);
  const log = (await c.admin('/admin/requests')).json.requests;
  assert.equal(log.at(-1).path, '/api/plans');
  assert.equal(log.at(-1).headers['x-app-platform'], 'windows');
});

test('an order waiting for its receipt is replaced by an order for another plan', async () => {
  const first = await c.call('POST', '/api/c2c/order', { sku: 'pro_30' });
  const other = await c.call('POST', '/api/c2c/order', { sku: 'pro_90' });
  assert.equal(other.status, 200);
  assert.notEqual(other.json.id, first.json.id);
  assert.equal((await c.call('GET', `/api/c2c/order/${first.json.id}`)).json.status, 'cancelled');
  const path = `/api/c2c/order/${first.json.id}/receipt`;
  assert.equal((await c.call('POST', path, undefined, { type: 'image/png', raw: Buffer.from('x') })).status, 409);
});

test('a partner code limited to some plans discounts only those', async () => {
  await c.admin('/admin/sellers', { code: 'one90', discount: 20, skus: ['pro_90'] });
  assert.equal((await c.call('POST', '/api/seller/code', { code: 'ONE90' })).status, 200);
  const me = (await c.call('GET', '/api/seller/me')).json;
  assert.deepEqual(me.plans, [{ sku: 'pro_90', discount_price_toman: 319200 }]);
  const cheap = await c.call('POST', '/api/c2c/order', { sku: 'pro_90' });
  assert.equal(Math.floor(cheap.json.amount_toman / 1000), 319);
  const full = await c.call('POST', '/api/c2c/order', { sku: 'pro_30' });
  assert.equal(Math.floor(full.json.amount_toman / 1000), 149);
});

test('plans and hero can be replaced', async () => {
  const plans = [{ sku: 'x', title: 'X', price_toman: 0, price: 'رایگان', days: 7 }];
  await c.admin('/admin/plans', { plans, hero: {} });
  assert.deepEqual((await c.call('GET', '/api/plans')).json, { hero: {}, plans });
  assert.equal((await c.admin('/admin/plans', { plans: 'no' })).status, 400);
});
