'use strict';
// Scenario controls for tests and demos. All take and give JSON.
//
//   POST /admin/reset                         start over with the sample data
//   POST /admin/rule {path, method?, status?, body?, delayMs?, drop?, times?}
//                                             force an answer (426, 401, 403, 429, any error
//                                             code), delay it or drop the connection; a path
//                                             ending in "*" is a prefix
//   POST /admin/rules/clear                   remove every rule
//   POST /admin/captcha {bits}                difficulty of new challenges
//   POST /admin/config {...}                  merge into the app configuration (phone_login,
//                                             announcements, update, support_phone, min_version)
//   POST /admin/switches {pay, c2c, sms, referral, seller_code, seller_app}
//   POST /admin/dns {servers}                 replace the PRO resolvers that subscribers get
//                                             ([{id, name, primary_dns, secondary_dns}])
//   POST /admin/sms {quota?, gateway?, retry?, retry_after?}
//                                             text messages: allowance per number (then
//                                             "sms_quota"), gateway up (down gives
//                                             "sms_failed"), seconds between codes, and
//                                             whether send answers carry retry_after
//   GET  /admin/codes                         the verification codes last sent, by e-mail/phone
//   POST /admin/user {email|phone, password?, verified?, vip_days?, disabled?, locked?,
//                     referred_by?, set_phone?}
//                                             create or change an account (set_phone gives
//                                             an account found by e-mail a phone); locked shuts
//                                             sign-in for ten minutes ("locked"), as five
//                                             wrong passwords in a row do
//   POST /admin/plans {plans?, hero?}         replace the plans ([{sku, title, price_toman,
//                                             price, days, badge?}]) or the hero
//   POST /admin/sellers {code, discount, skus?, email?}
//                                             add or change a partner code; skus limits the
//                                             plans its discount covers, email is its owner
//   GET  /admin/orders                        card-to-card orders
//   POST /admin/orders/{id}/approve | /reject {note?}
//   POST /admin/support/reply {email|phone, body, created_at?}
//                                             a staff reply; created_at is sent as given
//   POST /admin/seller {email|phone, status, note?, stats?, settings?, sales?, payouts?}
//                                             decide a seller application; the optional parts
//                                             replace the dashboard's figures and lists
//   GET  /admin/requests                      every /api/ request received, in order
//   POST /admin/requests/clear

const accounts = require('./accounts');
const shop = require('./shop');
const social = require('./social');

function findUser(state, body) {
  if (body.email) return state.users.find((u) => u.email === String(body.email).toLowerCase());
  if (body.phone) return state.users.find((u) => u.phone === accounts.cleanPhone(String(body.phone)));
  return null;
}

function upsertUser(sim, body) {
  let user = findUser(sim.state, body);
  if (!user) {
    const fields = { verified: true };
    if (body.email) fields.email = String(body.email).toLowerCase();
    if (body.phone) fields.phone = accounts.cleanPhone(String(body.phone));
    user = accounts.newUser(sim, fields);
  }
  if (typeof body.password === 'string') user.password = body.password;
  if (typeof body.verified === 'boolean') user.verified = body.verified;
  if (typeof body.disabled === 'boolean') user.disabled = body.disabled;
  if (typeof body.locked === 'boolean') user.lockedUntil = body.locked ? Date.now() + accounts.LOCK_MS : 0;
  if (typeof body.set_phone === 'string') user.phone = body.set_phone ? accounts.cleanPhone(body.set_phone) : '';
  if (typeof body.referred_by === 'string') user.referredBy = body.referred_by.trim().toUpperCase();
  if (typeof body.vip_days === 'number') {
    user.vipUntil = 0;
    if (body.vip_days > 0) accounts.grantDays(user, body.vip_days);
  }
  return { id: user.id, me: accounts.meRecord(user), ref_code: user.refCode };
}

async function handle(sim, req, res, url, { readBody, parseJson, send }) {
  const state = sim.state;
  const raw = await readBody(req, 1024 * 1024);
  const body = parseJson(raw.bytes) ?? {};
  const path = url.pathname;
  const ok = (out = { ok: true }) => send(res, 200, out);
  const fail = (status, error) => send(res, status, { error });
  const get = req.method === 'GET';

  if (path === '/admin/reset') {
    sim.reset();
    return ok();
  }
  if (path === '/admin/rule') {
    if (typeof body.path !== 'string') return fail(400, 'path');
    state.rules.unshift({ ...body });
    return ok();
  }
  if (path === '/admin/rules/clear') {
    state.rules = [];
    return ok();
  }
  if (path === '/admin/captcha') {
    if (!Number.isInteger(body.bits)) return fail(400, 'bits');
    state.captchaBits = body.bits;
    return ok();
  }
  if (path === '/admin/config') {
    Object.assign(state.config, body);
    return ok(state.config);
  }
  if (path === '/admin/switches') {
    for (const k of Object.keys(state.switches)) if (typeof body[k] === 'boolean') state.switches[k] = body[k];
    return ok(state.switches);
  }
  if (path === '/admin/dns') {
    if (!Array.isArray(body.servers)) return fail(400, 'servers');
    state.proServers = body.servers;
    return ok({ servers: state.proServers });
  }
  if (path === '/admin/sms') {
    const sms = state.sms;
    if (Number.isInteger(body.quota)) sms.quota = body.quota;
    if (typeof body.gateway === 'boolean') sms.gateway = body.gateway;
    if (Number.isInteger(body.retry)) sms.retry = body.retry;
    if (typeof body.retry_after === 'boolean') sms.sendRetryAfter = body.retry_after;
    return ok(sms);
  }
  if (path === '/admin/codes' && get) return ok(Object.fromEntries(state.codes));
  if (path === '/admin/user') return ok(upsertUser(sim, body));
  if (path === '/admin/plans') {
    if (body.plans !== undefined && !Array.isArray(body.plans)) return fail(400, 'plans');
    if (body.plans) state.plans = body.plans;
    if (body.hero !== undefined) state.hero = body.hero;
    return ok({ hero: state.hero, plans: state.plans });
  }
  if (path === '/admin/sellers') {
    if (typeof body.code !== 'string' || !Number.isFinite(body.discount)) return fail(400, 'seller');
    const code = body.code.trim().toUpperCase();
    const seller = { code, discount: body.discount, ownerEmail: body.email ? String(body.email).toLowerCase() : '' };
    if (Array.isArray(body.skus)) seller.skus = body.skus;
    state.sellers = state.sellers.filter((s) => s.code !== code).concat(seller);
    return ok(seller);
  }
  if (path === '/admin/orders' && get) return ok({ orders: state.orders });
  let m = /^\/admin\/orders\/(\d+)\/(approve|reject)$/.exec(path);
  if (m) {
    const view = shop.decide(state, m[1], m[2] === 'approve', body.note);
    return view ? ok(view) : fail(404, 'not_found');
  }
  if (path === '/admin/support/reply') {
    const user = findUser(state, body);
    if (!user || typeof body.body !== 'string') return fail(404, 'not_found');
    const at = body.created_at !== undefined ? body.created_at : new Date().toISOString();
    user.support.push({ id: 0, from_admin: true, body: body.body, created_at: at, read: false });
    shop.renumber(state);
    return ok({ id: user.support.at(-1).id });
  }
  if (path === '/admin/seller') {
    const user = findUser(state, body);
    if (!user || !social.decideSeller(state, user, String(body.status), body.note, body)) return fail(404, 'not_found');
    return ok();
  }
  if (path === '/admin/requests' && get) return ok({ requests: state.requests });
  if (path === '/admin/requests/clear') {
    state.requests = [];
    return ok();
  }
  return fail(404, 'no_such_admin_endpoint');
}

module.exports = { handle };
