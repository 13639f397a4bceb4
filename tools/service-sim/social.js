'use strict';
// Support messages with unread counts, referral codes, and the seller programme's application
// and dashboard.

const crypto = require('node:crypto');
const { HttpError } = require('./errors');
const data = require('./data');
const { renumber } = require('./shop');

function supportList({ user, url }) {
  const after = Number(url.searchParams.get('after') || 0) || 0;
  const messages = user.support.filter((m) => m.id > after);
  for (const m of messages) m.read = true;
  return { messages: messages.map(({ read, ...m }) => m) };
}

function supportSend({ state, user, body }) {
  const text = typeof body.body === 'string' ? body.body : '';
  if (text.trim().length === 0 || [...text].length > 1000) throw new HttpError(400, 'bad_body');
  const msg = { id: 0, from_admin: false, body: text, created_at: new Date().toISOString(), read: true };
  user.support.push(msg);
  renumber(state);
  const { read, ...out } = msg;
  return { ok: true, message: out };
}

function referral({ state, user }) {
  if (!state.switches.referral) return { enabled: false };
  return {
    enabled: true,
    code: user.refCode,
    hours: 24,
    invited: user.invited,
    rewarded: user.rewarded,
    earned_hours: user.earnedHours,
    can_apply: !user.bought && !user.referredBy,
    referred: !!user.referredBy,
    share_text: `با کد ${user.refCode} در Verdanox ثبت‌نام کن و بعد از اولین خرید، هر دو یک روز PRO هدیه بگیریم.`,
  };
}

function referralApply({ state, user, body }) {
  if (!state.switches.referral) throw new HttpError(400, 'disabled');
  const code = String(body.code ?? '').trim().toUpperCase();
  if (!/^[A-Z0-9]{4,12}$/.test(code)) throw new HttpError(400, 'bad_code');
  if (code === user.refCode) throw new HttpError(400, 'own_code');
  const friend = state.users.find((u) => u.refCode === code);
  if (!friend) throw new HttpError(404, 'not_found');
  if (user.bought) throw new HttpError(409, 'already_bought');
  if (user.referredBy) throw new HttpError(409, 'already_referred');
  if (friend.referredBy === user.refCode) throw new HttpError(409, 'mutual');
  user.referredBy = code;
  friend.invited++;
  return { ok: true };
}

function sellerApp({ state, user }) {
  const out = {
    enabled: state.switches.seller_app,
    phone: user.phone,
    terms: data.sellerTerms,
    settings: { discount: data.sellerSettings.discount, rate: data.sellerSettings.rate },
  };
  const app = user.sellerApp;
  if (app) {
    out.dash = {
      seller: {
        status: app.status,
        platform: app.platform,
        verify_token: app.verifyToken,
        note: app.note,
        code: app.code,
        rate: data.sellerSettings.rate,
        sheba: app.sheba,
      },
      stats: { ...app.stats },
      settings: { ...data.sellerSettings, ...app.settings },
      sales: app.sales,
      payouts: app.payouts,
    };
  }
  return out;
}

const PLATFORMS = ['youtube', 'instagram', 'telegram'];
const CHANNEL_RE = /^https?:\/\/(www\.)?(youtube\.com|youtu\.be|instagram\.com|t\.me|telegram\.me)\/\S+$/i;

function sellerApply({ state, user, body }) {
  if (!state.switches.seller_app) throw new HttpError(400, 'disabled');
  if (!user.phone) throw new HttpError(400, 'no_phone');
  if (user.sellerApp) throw new HttpError(409, 'already_applied');
  const str = (k) => (typeof body[k] === 'string' ? body[k].trim() : '');
  if (str('name').split(/\s+/).length < 2) throw new HttpError(400, 'bad_name');
  if (!PLATFORMS.includes(str('platform').toLowerCase())) throw new HttpError(400, 'bad_platform');
  if (!CHANNEL_RE.test(str('channel'))) throw new HttpError(400, 'bad_channel');
  if (!/^IR[0-9]{24}$/i.test(str('sheba').replace(/\s/g, ''))) throw new HttpError(400, 'bad_sheba');
  if (!str('sheba_name')) throw new HttpError(400, 'bad_sheba_name');
  if (body.agree !== true) throw new HttpError(400, 'agree');
  user.sellerApp = {
    status: 'pending',
    platform: str('platform'),
    verifyToken: 'VX-' + crypto.randomBytes(3).toString('hex').toUpperCase(),
    note: '',
    code: '',
    sheba: str('sheba').toUpperCase(),
    stats: { buyers: 0, sales: 0, pending: 0, available: 0, in_payout: 0, paid: 0 },
    settings: {},
    sales: [],
    payouts: [],
  };
  return { ok: true };
}

// Admin: decides a seller application; an active partner gets a code and sample figures, which
// `given` may replace (stats, settings, sales, payouts) to show other dashboards.
function decideSeller(state, user, status, note = '', given = {}) {
  const app = user.sellerApp;
  if (!app) return false;
  app.status = status;
  app.note = note;
  if (status === 'active') {
    app.code = app.code || 'P' + crypto.randomBytes(2).toString('hex').toUpperCase();
    if (!state.sellers.some((s) => s.code === app.code))
      state.sellers.push({ code: app.code, discount: data.sellerSettings.discount, ownerEmail: user.email });
    app.stats = { buyers: 12, sales: 15, pending: 420000, available: 310000, in_payout: 0, paid: 1250000 };
    const day = 24 * 3600 * 1000;
    app.sales = [
      { created_at: new Date(Date.now() - day).toISOString(), sku: 'pro_90', commission: 71820, status: 'pending' },
      { created_at: new Date(Date.now() - 20 * day).toISOString(), sku: 'pro_30', commission: 26820, status: 'available' },
      { created_at: new Date(Date.now() - 45 * day).toISOString(), sku: 'pro_365', commission: 232200, status: 'paid' },
    ];
    app.payouts = [{ created_at: new Date(Date.now() - 30 * day).toISOString(), amount: 1250000, status: 'paid', ref: '40512' }];
  }
  if (given.stats && typeof given.stats === 'object') app.stats = { ...given.stats };
  if (given.settings && typeof given.settings === 'object') app.settings = { ...given.settings };
  if (Array.isArray(given.sales)) app.sales = given.sales;
  if (Array.isArray(given.payouts)) app.payouts = given.payouts;
  return true;
}

const routes = [
  { method: 'GET', re: /^\/api\/support$/, auth: true, run: supportList },
  { method: 'POST', re: /^\/api\/support$/, auth: true, run: supportSend },
  { method: 'GET', re: /^\/api\/support\/unread$/, auth: true, run: ({ user }) => ({
      unread: user.support.filter((m) => m.from_admin && !m.read).length,
    }) },
  { method: 'GET', re: /^\/api\/referral$/, auth: true, run: referral },
  { method: 'POST', re: /^\/api\/referral\/apply$/, auth: true, run: referralApply },
  { method: 'GET', re: /^\/api\/seller\/app$/, auth: true, run: sellerApp },
  { method: 'POST', re: /^\/api\/seller\/app\/apply$/, auth: true, run: sellerApply },
];

module.exports = { routes, decideSeller };
