'use strict';
// App configuration, the PRO resolver list, plans, online payment with a local gateway page,
// card-to-card orders with receipt review, and partner (seller) codes.

const crypto = require('node:crypto');
const { HttpError } = require('./errors');
const { grantDays, meRecord } = require('./accounts');
const data = require('./data');

const RECEIPT_TYPES = ['image/jpeg', 'image/png', 'image/webp'];
const MAX_RECEIPT = 6 * 1024 * 1024;

function findPlan(state, sku) {
  const plan = state.plans.find((p) => p.sku === sku);
  if (!plan) throw new HttpError(400, 'bad_sku');
  return plan;
}

function sellerOf(state, user) {
  return user.sellerCode ? state.sellers.find((s) => s.code === user.sellerCode) : null;
}

// Whether a partner's discount covers a plan: every plan, unless the partner names its skus.
function covers(seller, plan) {
  return !!seller && (!Array.isArray(seller.skus) || seller.skus.includes(plan.sku));
}

// What the user pays for a plan, with the partner discount when a code is attached.
function priceFor(state, user, plan) {
  const seller = sellerOf(state, user);
  return covers(seller, plan) ? Math.round((plan.price_toman * (100 - seller.discount)) / 100) : plan.price_toman;
}

// A purchase completed: PRO days, and the referral gift for both sides on the first one.
function completePurchase(state, user, plan) {
  grantDays(user, plan.days);
  if (!user.bought && user.referredBy) {
    const friend = state.users.find((u) => u.refCode === user.referredBy);
    if (friend) {
      grantDays(friend, 1);
      grantDays(user, 1);
      friend.rewarded++;
      friend.earnedHours += 24;
    }
  }
  user.bought = true;
}

function plansReply({ state }) {
  return { hero: state.hero, plans: state.plans };
}

function sellerMe({ state, user }) {
  const seller = sellerOf(state, user);
  if (!state.switches.seller_code) return { enabled: false };
  return {
    enabled: true,
    bound: !!seller,
    code: seller?.code ?? '',
    discount: seller?.discount ?? 0,
    plans: state.plans
      .filter((p) => !seller || covers(seller, p))
      .map((p) => ({ sku: p.sku, discount_price_toman: priceFor(state, user, p) })),
  };
}

function sellerCode({ state, user, body }) {
  if (!state.switches.seller_code) throw new HttpError(400, 'disabled');
  const code = String(body.code ?? '').trim().toUpperCase();
  const seller = state.sellers.find((s) => s.code === code);
  if (!seller) throw new HttpError(404, 'not_found');
  if (seller.ownerEmail && seller.ownerEmail === user.email) throw new HttpError(400, 'own_code');
  if (user.sellerCode === code) throw new HttpError(409, 'already_this');
  if (user.sellerCode) throw new HttpError(409, 'already_other');
  user.sellerCode = code;
  return { ok: true, discount: seller.discount };
}

function payStart({ sim, state, user, body }) {
  if (!state.switches.pay) throw new HttpError(400, 'pay_disabled');
  const plan = findPlan(state, body.sku);
  const payment = {
    id: crypto.randomBytes(8).toString('hex'),
    userId: user.id,
    sku: plan.sku,
    amount: priceFor(state, user, plan),
    paid: false,
  };
  state.payments.push(payment);
  return { url: `${sim.baseUrl}/gateway/${payment.id}`, id: payment.id };
}

function page(title, body) {
  return `<!doctype html><html lang="fa" dir="rtl"><meta charset="utf-8"><title>${title}</title>
<body style="font-family:sans-serif;max-width:420px;margin:60px auto;text-align:center">${body}</body></html>`;
}

// The local payment gateway: GET shows the order, POST .../pay marks it paid.
async function gateway(sim, req, res, url, readBody) {
  await readBody(req, 64 * 1024);
  const m = /^\/gateway\/([0-9a-f]+)(\/pay)?$/.exec(url.pathname);
  const payment = m && sim.state.payments.find((p) => p.id === m[1]);
  const html = (status, text) => {
    res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(text);
  };
  if (!payment) return html(404, page('Not found', '<p>پرداخت پیدا نشد.</p>'));
  if (m[2] && req.method === 'POST') {
    if (!payment.paid) {
      payment.paid = true;
      const user = sim.state.users.find((u) => u.id === payment.userId);
      completePurchase(sim.state, user, findPlan(sim.state, payment.sku));
    }
    return html(200, page('Paid', '<h2>پرداخت انجام شد</h2><p>به برنامه برگرد.</p>'));
  }
  const amount = payment.amount.toLocaleString('fa-IR');
  return html(
    200,
    page(
      'Gateway',
      `<h2>درگاه آزمایشی</h2><p>${payment.sku} — ${amount} تومان</p>` +
        `<form method="post" action="/gateway/${payment.id}/pay"><button id="pay">پرداخت</button></form>`,
    ),
  );
}

function orderView(order) {
  const { userId, receipt, ...view } = order;
  return view;
}

function c2cOrder({ sim, state, user, body }) {
  if (!state.switches.c2c) throw new HttpError(400, 'c2c_disabled');
  // An order whose receipt is under review blocks new ones; an order still waiting for its
  // receipt is given again for the same plan, and replaced by an order for another plan.
  const review = state.orders.find((o) => o.userId === user.id && o.status === 'review');
  if (review) throw new HttpError(409, 'order_open', { id: review.id });
  const plan = findPlan(state, body.sku);
  const pending = state.orders.find((o) => o.userId === user.id && o.status === 'pending');
  if (pending && pending.sku === plan.sku) return orderView(pending);
  if (pending) pending.status = 'cancelled';
  const id = sim.newId();
  // The last three digits of the amount name the order, so the transfer can be matched.
  const amount = Math.floor(priceFor(state, user, plan) / 1000) * 1000 + (id % 1000);
  const order = {
    id,
    userId: user.id,
    sku: plan.sku,
    status: 'pending',
    title: plan.title,
    days: plan.days,
    amount_toman: amount,
    card: data.card.number,
    holder: data.card.holder,
  };
  state.orders.push(order);
  return orderView(order);
}

function ownOrder(state, user, id) {
  const order = state.orders.find((o) => o.id === Number(id) && o.userId === user.id);
  if (!order) throw new HttpError(404, 'not_found');
  return order;
}

function receipt({ state, user, req, raw, params }) {
  const order = ownOrder(state, user, params[0]);
  const type = req.headers['content-type'] || '';
  if (!RECEIPT_TYPES.includes(type)) throw new HttpError(400, 'bad_image');
  if (raw.over || raw.size > MAX_RECEIPT) throw new HttpError(413, 'too_big');
  if (order.status !== 'pending') throw new HttpError(409, 'receipt_exists');
  order.receipt = { type, size: raw.size };
  order.status = 'review';
  return { ok: true, status: order.status };
}

// Review decisions, made through the admin endpoints.
function decide(state, id, approve, note = '') {
  const order = state.orders.find((o) => o.id === Number(id));
  if (!order) return null;
  const user = state.users.find((u) => u.id === order.userId);
  order.status = approve ? 'approved' : 'rejected';
  if (approve) completePurchase(state, user, findPlan(state, order.sku));
  const text = approve
    ? `پرداخت سفارش ${order.id} تأیید شد؛ اشتراکت فعال است.`
    : `پرداخت سفارش ${order.id} تأیید نشد. ${note}`.trim();
  user.support.push({ id: 0, from_admin: true, body: text, created_at: new Date().toISOString(), read: false });
  renumber(state);
  return orderView(order);
}

// Support message ids increase across the whole service.
function renumber(state) {
  for (const u of state.users) for (const m of u.support) if (!m.id) m.id = ++state.nextId;
}

const routes = [
  { method: 'GET', re: /^\/api\/app\/config$/, run: ({ state }) => {
      const { min_version, ...cfg } = state.config;
      return cfg;
    } },
  { method: 'GET', re: /^\/api\/dns$/, auth: true, run: ({ state, user }) => ({
      servers: meRecord(user).vip ? state.proServers : [],
    }) },
  { method: 'GET', re: /^\/api\/plans$/, run: plansReply },
  { method: 'GET', re: /^\/api\/pay\/status$/, run: ({ state }) => ({ enabled: state.switches.pay }) },
  { method: 'GET', re: /^\/api\/c2c\/status$/, run: ({ state }) => ({ enabled: state.switches.c2c }) },
  { method: 'POST', re: /^\/api\/pay\/start$/, auth: true, run: payStart },
  { method: 'POST', re: /^\/api\/c2c\/order$/, auth: true, run: c2cOrder },
  { method: 'POST', re: /^\/api\/c2c\/order\/(\d+)\/receipt$/, auth: true, run: receipt },
  { method: 'GET', re: /^\/api\/c2c\/order\/(\d+)$/, auth: true, run: ({ state, user, params }) =>
      orderView(ownOrder(state, user, params[0])) },
  { method: 'GET', re: /^\/api\/seller\/me$/, auth: true, run: sellerMe },
  { method: 'POST', re: /^\/api\/seller\/code$/, auth: true, run: sellerCode },
];

module.exports = { routes, gateway, decide, renumber };
