'use strict';
// Accounts: e-mail registration with a verification code, sign-in, code resend, password
// reset, phone sign-in and phone linking, the account record and the proof-of-work check.

const crypto = require('node:crypto');
const { HttpError, Answer } = require('./errors');

const DAY = 24 * 3600 * 1000;
const PHONE_RETRY = 120; // seconds between two texted codes
const LOGIN_TRIES = 5; // wrong passwords in a row before an account is locked
const LOCK_MS = 10 * 60 * 1000;
const CHALLENGE_TTL = 10 * 60 * 1000;

function leadingZeroBits(digest) {
  let z = 0;
  for (const b of digest) {
    if (b === 0) {
      z += 8;
      continue;
    }
    z += Math.clz32(b) - 24;
    break;
  }
  return z;
}

function issueChallenge(state) {
  const c = crypto.randomBytes(12).toString('hex');
  state.challenges.set(c, { bits: state.captchaBits, expires: Date.now() + CHALLENGE_TTL });
  return { c, bits: state.captchaBits };
}

// The body's "captcha" must answer a challenge this service issued, once.
function checkCaptcha(state, body) {
  const cap = body.captcha;
  if (!cap || typeof cap.c !== 'string' || typeof cap.n !== 'string')
    throw new HttpError(400, 'captcha_required');
  const ch = state.challenges.get(cap.c);
  if (!ch || ch.expires < Date.now()) throw new HttpError(400, 'bad_captcha');
  state.challenges.delete(cap.c);
  if (!/^(0|[1-9][0-9]*)$/.test(cap.n)) throw new HttpError(400, 'bad_captcha');
  const digest = crypto.createHash('sha256').update(`${cap.c}:${cap.n}`).digest();
  if (leadingZeroBits(digest) < ch.bits) throw new HttpError(400, 'bad_captcha');
}

function newUser(sim, fields) {
  const user = {
    id: sim.newId(),
    email: '',
    password: '',
    verified: false,
    phone: '',
    vipUntil: 0,
    totalDays: 0,
    disabled: false,
    badLogins: 0,
    lockedUntil: 0,
    bought: false,
    refCode: 'R' + crypto.randomBytes(3).toString('hex').toUpperCase(),
    referredBy: '',
    invited: 0,
    rewarded: 0,
    earnedHours: 0,
    sellerCode: '',
    sellerApp: null,
    support: [],
    ...fields,
  };
  sim.state.users.push(user);
  return user;
}

function openSession(state, user) {
  const token = crypto.randomBytes(24).toString('hex');
  state.sessions.set(token, user.id);
  return token;
}

function requireUser(state, req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization || '');
  const id = m && state.sessions.get(m[1]);
  const user = id && state.users.find((u) => u.id === id);
  if (!user) throw new HttpError(401, 'unauthorized');
  if (user.disabled) throw new HttpError(403, 'disabled');
  return user;
}

// Adds days of PRO on top of what is left.
function grantDays(user, days) {
  const now = Date.now();
  const from = Math.max(now, user.vipUntil);
  user.vipUntil = from + days * DAY;
  user.totalDays = Math.round((user.vipUntil - now) / DAY);
}

function meRecord(user) {
  const now = Date.now();
  const vip = user.vipUntil > now;
  return {
    id: user.id,
    email: user.email,
    has_email: !!user.email,
    phone: user.phone,
    vip,
    days_left: vip ? Math.ceil((user.vipUntil - now) / DAY) : 0,
    total_days: vip ? user.totalDays : 0,
    expires_at: vip ? new Date(user.vipUntil).toISOString() : null,
  };
}

const emailRe = /^\S+@\S+\.\S+$/;

function cleanEmail(v) {
  return typeof v === 'string' ? v.trim().toLowerCase() : '';
}

// Iranian mobile numbers in any common spelling become 09xxxxxxxxx.
function cleanPhone(v) {
  if (typeof v !== 'string') return '';
  let d = v.replace(/[^0-9+]/g, '');
  if (d.startsWith('+98')) d = '0' + d.slice(3);
  else if (d.startsWith('0098')) d = '0' + d.slice(4);
  else if (d.startsWith('98') && d.length === 12) d = '0' + d.slice(2);
  else if (d.startsWith('9') && d.length === 10) d = '0' + d;
  return /^09[0-9]{9}$/.test(d) ? d : '';
}

function sendCode(sim, key, len, purpose) {
  const code = sim.code(len);
  sim.state.codes.set(key, { code, purpose, at: Date.now() });
  return code;
}

function takeCode(state, key, code, purpose) {
  const entry = state.codes.get(key);
  if (!entry || entry.purpose !== purpose || String(code ?? '').trim() !== entry.code) return false;
  state.codes.delete(key);
  return true;
}

function findByEmail(state, email) {
  return state.users.find((u) => u.email === email);
}

function register({ sim, state, body }) {
  const email = cleanEmail(body.email);
  if (!emailRe.test(email)) throw new HttpError(400, 'invalid_email');
  if (typeof body.password !== 'string' || body.password.length < 8)
    throw new HttpError(400, 'weak_password');
  let user = findByEmail(state, email);
  if (user?.verified) throw new HttpError(409, 'email_exists');
  if (!user) user = newUser(sim, { email });
  user.password = body.password;
  if (typeof body.ref === 'string') user.pendingRef = body.ref.trim().toUpperCase();
  sendCode(sim, 'email:' + email, 6, 'verify');
  return new Answer(201, { ok: true, email });
}

function login({ sim, state, body }) {
  const email = cleanEmail(body.email);
  if (!emailRe.test(email)) throw new HttpError(400, 'invalid_email');
  const user = findByEmail(state, email);
  if (user && user.lockedUntil > Date.now()) throw new HttpError(423, 'locked');
  if (!user || user.password !== body.password) {
    if (user && ++user.badLogins >= LOGIN_TRIES) {
      user.badLogins = 0;
      user.lockedUntil = Date.now() + LOCK_MS;
    }
    throw new HttpError(400, 'bad_credentials');
  }
  user.badLogins = 0;
  if (user.disabled) throw new HttpError(403, 'disabled');
  if (!user.verified) {
    sendCode(sim, 'email:' + email, 6, 'verify');
    throw new HttpError(403, 'unverified');
  }
  return { token: openSession(state, user), email: user.email };
}

function verify({ state, body }) {
  const email = cleanEmail(body.email);
  const user = findByEmail(state, email);
  if (!user || !takeCode(state, 'email:' + email, body.code, 'verify'))
    throw new HttpError(400, 'invalid_code');
  const first = !user.verified;
  user.verified = true;
  if (first) grantDays(user, 1); // the welcome gift
  return { token: openSession(state, user), email: user.email, new: first };
}

function resend({ sim, state, body }) {
  const email = cleanEmail(body.email);
  const user = findByEmail(state, email);
  if (user && !user.verified) sendCode(sim, 'email:' + email, 6, 'verify');
  return { ok: true };
}

function forgot({ sim, state, body }) {
  const email = cleanEmail(body.email);
  if (!emailRe.test(email)) throw new HttpError(400, 'invalid_email');
  if (findByEmail(state, email)) sendCode(sim, 'email:' + email, 6, 'reset');
  return { ok: true }; // the same answer either way, so that accounts cannot be probed
}

function reset({ state, body }) {
  const email = cleanEmail(body.email);
  const user = findByEmail(state, email);
  if (typeof body.password !== 'string' || body.password.length < 8)
    throw new HttpError(400, 'weak_password');
  if (!user || !takeCode(state, 'email:' + email, body.code, 'reset'))
    throw new HttpError(400, 'invalid_code');
  user.password = body.password;
  user.verified = true;
  return { ok: true };
}

function phoneSend(sim, body, purpose) {
  const state = sim.state;
  if (!state.switches.sms) throw new HttpError(400, 'sms_disabled');
  const phone = cleanPhone(body.phone);
  if (!phone) throw new HttpError(400, 'invalid_phone');
  const last = state.phoneSends.get(phone) ?? 0;
  const wait = Math.ceil((last + state.sms.retry * 1000 - Date.now()) / 1000);
  if (wait > 0) throw new HttpError(429, 'too_many', { retry_after: wait });
  // The text-message gateway: a per-number allowance, then delivery that may fail.
  const sent = state.smsCount.get(phone) ?? 0;
  if (sent >= state.sms.quota) throw new HttpError(429, 'sms_quota');
  if (!state.sms.gateway) throw new HttpError(502, 'sms_failed');
  state.smsCount.set(phone, sent + 1);
  state.phoneSends.set(phone, Date.now());
  sendCode(sim, 'phone:' + phone, 5, purpose);
  const out = { phone };
  if (state.sms.sendRetryAfter) out.retry_after = state.sms.retry;
  return out;
}

function phoneSignIn({ sim, state, body }) {
  const phone = cleanPhone(body.phone);
  if (!phone || !takeCode(state, 'phone:' + phone, body.code, 'signin'))
    throw new HttpError(400, 'invalid_code');
  let user = state.users.find((u) => u.phone === phone);
  const isNew = !user;
  if (isNew) {
    user = newUser(sim, { phone, verified: true });
    grantDays(user, 1);
  }
  if (user.disabled) throw new HttpError(403, 'disabled');
  const out = { token: openSession(state, user), new: isNew, phone };
  if (user.email) out.email = user.email;
  return out;
}

function phoneLinkSend(ctx) {
  const phone = cleanPhone(ctx.body.phone);
  if (phone && ctx.state.users.some((u) => u.phone === phone && u !== ctx.user))
    throw new HttpError(409, 'phone_exists');
  return phoneSend(ctx.sim, ctx.body, 'link:' + ctx.user.id);
}

function phoneLinkVerify({ state, body, user }) {
  const phone = cleanPhone(body.phone);
  if (!phone || !takeCode(state, 'phone:' + phone, body.code, 'link:' + user.id))
    throw new HttpError(400, 'invalid_code');
  if (state.users.some((u) => u.phone === phone && u !== user)) throw new HttpError(409, 'phone_exists');
  user.phone = phone;
  return { ok: true, phone };
}

const routes = [
  { method: 'GET', re: /^\/api\/captcha$/, run: ({ state }) => issueChallenge(state) },
  { method: 'POST', re: /^\/api\/auth\/register$/, pow: true, run: register },
  { method: 'POST', re: /^\/api\/auth\/login$/, pow: true, run: login },
  { method: 'POST', re: /^\/api\/auth\/verify$/, run: verify },
  { method: 'POST', re: /^\/api\/auth\/resend$/, pow: true, run: resend },
  { method: 'POST', re: /^\/api\/auth\/forgot$/, pow: true, run: forgot },
  { method: 'POST', re: /^\/api\/auth\/reset$/, run: reset },
  { method: 'POST', re: /^\/api\/auth\/phone\/send$/, pow: true, run: ({ sim, body }) => phoneSend(sim, body, 'signin') },
  { method: 'POST', re: /^\/api\/auth\/phone\/verify$/, run: phoneSignIn },
  { method: 'GET', re: /^\/api\/me$/, auth: true, run: ({ user }) => meRecord(user) },
  { method: 'POST', re: /^\/api\/me\/phone\/send$/, auth: true, run: phoneLinkSend },
  { method: 'POST', re: /^\/api\/me\/phone\/verify$/, auth: true, run: phoneLinkVerify },
];

module.exports = {
  routes,
  checkCaptcha,
  requireUser,
  newUser,
  grantDays,
  meRecord,
  leadingZeroBits,
  cleanPhone,
  DAY,
  PHONE_RETRY,
  LOCK_MS,
};
