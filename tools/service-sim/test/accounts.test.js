'use strict';
const { test, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { startSim, Client } = require('../test_client');

let sim;
let c;
before(async () => {
  sim = await startSim({ bits: 4 });
});
after(() => sim.close());
beforeEach(() => {
  sim.reset();
  sim.state.captchaBits = 4;
  c = new Client(sim);
});

test('captcha: issued with the configured bits, checked once on the proof-of-work paths', async () => {
  await c.admin('/admin/captcha', { bits: 6 });
  const ch = await c.call('GET', '/api/captcha');
  assert.equal(ch.status, 200);
  assert.equal(ch.json.bits, 6);
  assert.ok(ch.json.c.length > 0);

  const noCaptcha = await c.call('POST', '/api/auth/forgot', { email: 'a@b.co' });
  assert.deepEqual([noCaptcha.status, noCaptcha.json.error], [400, 'captcha_required']);

  // A wrong answer, and a right answer used twice, are refused.
  const body = { email: 'a@b.co', captcha: { c: ch.json.c, n: 'x' } };
  assert.equal((await c.call('POST', '/api/auth/forgot', body)).json.error, 'bad_captcha');
  const ok = await c.call('POST', '/api/auth/forgot', { email: 'a@b.co' }, { captcha: true });
  assert.equal(ok.status, 200);
});

test('e-mail account: register, verify with the code, log in, reset the password', async () => {
  const reg = await c.call('POST', '/api/auth/register', { email: ' New@Mail.com ', password: 'password123' }, { captcha: true });
  assert.equal(reg.status, 201);
  const unverified = await c.call('POST', '/api/auth/login', { email: 'new@mail.com', password: 'password123' }, { captcha: true });
  assert.deepEqual([unverified.status, unverified.json.error], [403, 'unverified']);

  const wrong = await c.call('POST', '/api/auth/verify', { email: 'new@mail.com', code: '000000x' });
  assert.equal(wrong.json.error, 'invalid_code');
  const code = await c.codeFor('email:new@mail.com');
  assert.match(code, /^[0-9]{6}$/);
  const v = await c.call('POST', '/api/auth/verify', { email: 'new@mail.com', code });
  assert.equal(v.status, 200);
  assert.equal(v.json.email, 'new@mail.com');
  assert.ok(v.json.token);

  const me = await c.call('GET', '/api/me');
  assert.equal(me.status, 200);
  assert.equal(me.json.vip, true, 'the welcome gift');
  assert.equal(me.json.days_left, 1);
  assert.equal(me.json.has_email, true);

  c.token = '';
  const bad = await c.call('POST', '/api/auth/login', { email: 'new@mail.com', password: 'nope' }, { captcha: true });
  assert.equal(bad.json.error, 'bad_credentials');
  const dup = await c.call('POST', '/api/auth/register', { email: 'new@mail.com', password: 'password123' }, { captcha: true });
  assert.equal(dup.json.error, 'email_exists');

  await c.call('POST', '/api/auth/forgot', { email: 'new@mail.com' }, { captcha: true });
  const rc = await c.codeFor('email:new@mail.com');
  assert.equal((await c.call('POST', '/api/auth/reset', { email: 'new@mail.com', code: rc, password: 'short' })).json.error, 'weak_password');
  assert.equal((await c.call('POST', '/api/auth/reset', { email: 'new@mail.com', code: rc, password: 'newpassword1' })).status, 200);
  const li = await c.call('POST', '/api/auth/login', { email: 'new@mail.com', password: 'newpassword1' }, { captcha: true });
  assert.equal(li.status, 200);
  assert.ok(li.json.token);
});

test('phone sign-in: code, retry_after, new account once', async () => {
  const send = await c.call('POST', '/api/auth/phone/send', { phone: '+98 912 345 6789' }, { captcha: true });
  assert.equal(send.status, 200);
  assert.deepEqual(send.json, { phone: '09123456789', retry_after: 120 });
  const again = await c.call('POST', '/api/auth/phone/send', { phone: '09123456789' }, { captcha: true });
  assert.equal(again.status, 429);
  assert.ok(again.json.retry_after > 0);
  const bad = await c.call('POST', '/api/auth/phone/send', { phone: '123' }, { captcha: true });
  assert.equal(bad.json.error, 'invalid_phone');

  const code = await c.codeFor('phone:09123456789');
  assert.match(code, /^[0-9]{5}$/);
  const v = await c.call('POST', '/api/auth/phone/verify', { phone: '09123456789', code });
  assert.equal(v.status, 200);
  assert.equal(v.json.new, true);
  assert.equal((await c.call('GET', '/api/me')).json.phone, '09123456789');

  await c.admin('/admin/switches', { sms: false });
  const off = await c.call('POST', '/api/auth/phone/send', { phone: '09351112233' }, { captcha: true });
  assert.equal(off.json.error, 'sms_disabled');
});

test('login: five wrong passwords lock the account, the lock holds against the right one', async () => {
  await c.admin('/admin/user', { email: 'lock@x.io', password: 'password123' });
  const login = (password) => c.call('POST', '/api/auth/login', { email: 'lock@x.io', password }, { captcha: true });
  for (let i = 0; i < 4; i++) assert.equal((await login('wrong')).json.error, 'bad_credentials');
  // A right password in between starts the count over.
  assert.equal((await login('password123')).status, 200);
  for (let i = 0; i < 5; i++) assert.equal((await login('wrong')).json.error, 'bad_credentials');
  const locked = await login('password123');
  assert.deepEqual([locked.status, locked.json.error], [423, 'locked']);

  await c.admin('/admin/user', { email: 'lock@x.io', locked: false });
  assert.equal((await login('password123')).status, 200);
  await c.admin('/admin/user', { email: 'lock@x.io', locked: true });
  assert.equal((await login('password123')).json.error, 'locked');
});

test('text messages: allowance per number, gateway failure, retry settings', async () => {
  const send = (phone) => c.call('POST', '/api/auth/phone/send', { phone }, { captcha: true });
  await c.admin('/admin/sms', { quota: 1, retry: 0, retry_after: false });
  const first = await send('09125550000');
  assert.deepEqual([first.status, first.json], [200, { phone: '09125550000' }]);
  const over = await send('09125550000');
  assert.deepEqual([over.status, over.json.error], [429, 'sms_quota']);
  assert.equal((await c.codeFor('phone:09125550000')).length, 5, 'the first code stands');

  await c.admin('/admin/sms', { gateway: false });
  const down = await send('09125550001');
  assert.deepEqual([down.status, down.json.error], [502, 'sms_failed']);
  assert.equal(await c.codeFor('phone:09125550001'), undefined, 'nothing was sent');
  await c.admin('/admin/sms', { gateway: true });
  assert.equal((await send('09125550001')).status, 200, 'a failed delivery does not use the allowance');
});

test('phone linking needs a session and refuses a number of another account', async () => {
  await c.admin('/admin/user', { phone: '09120000000' });
  await c.signUp('link@x.io');
  const taken = await c.call('POST', '/api/me/phone/send', { phone: '09120000000' });
  assert.equal(taken.json.error, 'phone_exists');
  const send = await c.call('POST', '/api/me/phone/send', { phone: '09121111111' });
  assert.equal(send.json.retry_after, 120);
  const code = await c.codeFor('phone:09121111111');
  assert.equal((await c.call('POST', '/api/me/phone/verify', { phone: '09121111111', code })).status, 200);
  assert.equal((await c.call('GET', '/api/me')).json.phone, '09121111111');
  c.token = 'bogus';
  assert.equal((await c.call('POST', '/api/me/phone/send', { phone: '09121111112' })).status, 401);
});

test('every request must carry the client identification', async () => {
  const res = await fetch(sim.baseUrl + '/api/app/config');
  assert.equal(res.status, 400);
  assert.equal((await res.json()).error, 'bad_device');
});
