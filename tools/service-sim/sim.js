'use strict';
// A stand-in for the remote service: the JSON contract the client's relay and page speak,
// with in-memory accounts, payments, support and partner data, plus admin endpoints under
// /admin/ through which tests and demos set scenarios. Node's standard library only.

const http = require('node:http');
const crypto = require('node:crypto');
const { URL } = require('node:url');

const data = require('./data');
const accounts = require('./accounts');
const shop = require('./shop');
const social = require('./social');
const admin = require('./admin');
const { HttpError, Answer } = require('./errors');

const MAX_JSON = 1024 * 1024;
const MAX_RECEIPT_READ = 7 * 1024 * 1024;

// The service's whole memory. reset() starts it over.
function freshState(options) {
  return {
    config: data.appConfig(),
    captchaBits: options.bits ?? 8,
    challenges: new Map(), // c -> { used, expires }
    fixedCodes: !!options.fixedCodes,
    users: [], // see accounts.newUser
    sessions: new Map(), // token -> user id
    codes: new Map(), // "email:x" | "phone:x" -> { code, purpose, at }
    phoneSends: new Map(), // phone -> time of the last code sent
    smsCount: new Map(), // phone -> texts sent to it
    // The text-message gateway: texts allowed per number, whether delivery works, the seconds
    // between two codes and whether answers name them in retry_after.
    sms: { quota: 10, gateway: true, retry: accounts.PHONE_RETRY, sendRetryAfter: true },
    orders: [],
    payments: [],
    switches: { pay: true, c2c: true, sms: true, referral: true, seller_code: true, seller_app: true },
    plans: data.plans(),
    hero: data.hero(),
    proServers: data.proServers(),
    sellers: data.sellers(), // partner codes that exist
    rules: [], // forced answers, delays and drops
    requests: [], // log of every /api/ request, for tests
    nextId: 1000,
  };
}

function createSim(options = {}) {
  const sim = {
    options,
    state: freshState(options),
    reset() {
      this.state = freshState(options);
    },
    newId() {
      return ++this.state.nextId;
    },
    code(len) {
      if (this.state.fixedCodes) return len === 6 ? '123456' : '12345';
      let s = '';
      for (let i = 0; i < len; i++) s += crypto.randomInt(10);
      return s;
    },
    baseUrl: '',
  };
  const routes = [...accounts.routes, ...shop.routes, ...social.routes];
  sim.server = http.createServer((req, res) => {
    handle(sim, routes, req, res).catch((e) => {
      if (!res.headersSent) send(res, 500, { error: 'internal', detail: String(e) });
    });
  });
  sim.listen = (port = 0, host = '127.0.0.1') =>
    new Promise((resolve) => {
      sim.server.listen(port, host, () => {
        sim.port = sim.server.address().port;
        sim.baseUrl = `http://${host}:${sim.port}`;
        resolve(sim);
      });
    });
  sim.close = () =>
    new Promise((resolve) => {
      sim.server.closeAllConnections?.();
      sim.server.close(() => resolve());
    });
  return sim;
}

function send(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(text),
    ...headers,
  });
  res.end(text);
}

function readBody(req, limit) {
  return new Promise((resolve) => {
    const parts = [];
    let size = 0;
    let over = false;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) over = true;
      else parts.push(chunk);
    });
    req.on('end', () => resolve({ bytes: Buffer.concat(parts), size, over }));
    req.on('error', () => resolve({ bytes: Buffer.concat(parts), size, over: true }));
  });
}

function parseJson(bytes) {
  if (bytes.length === 0) return {};
  try {
    const v = JSON.parse(bytes.toString('utf8'));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

// The first rule that matches the request: exact path, or a prefix when it ends in "*".
function findRule(state, method, path) {
  for (const rule of state.rules) {
    if (rule.method && rule.method !== method) continue;
    const hit = rule.path.endsWith('*') ? path.startsWith(rule.path.slice(0, -1)) : path === rule.path;
    if (!hit) continue;
    if (rule.times !== undefined && rule.times <= 0) continue;
    if (rule.times !== undefined) rule.times--;
    return rule;
  }
  return null;
}

// Checks the identification headers that every client request carries.
function checkClient(req) {
  const device = req.headers['x-device-id'] || '';
  if (!/^[0-9a-f]{64}$/.test(device)) throw new HttpError(400, 'bad_device');
  if (req.headers['x-app-platform'] !== 'windows') throw new HttpError(400, 'bad_platform');
}

function minVersionFails(state, req) {
  const min = state.config.min_version;
  if (!min) return false;
  const m = /Verdanox-Windows\/([0-9.]+)/.exec(req.headers['user-agent'] || '');
  if (!m) return true;
  const a = m[1].split('.').map(Number);
  const b = min.split('.').map(Number);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if ((a[i] || 0) !== (b[i] || 0)) return (a[i] || 0) < (b[i] || 0);
  }
  return false;
}

async function handle(sim, routes, req, res) {
  const url = new URL(req.url, 'http://sim');
  const path = url.pathname;
  if (path.startsWith('/admin/')) return admin.handle(sim, req, res, url, { readBody, parseJson, send });
  if (path.startsWith('/gateway/')) return shop.gateway(sim, req, res, url, readBody);

  const state = sim.state;
  const isReceipt = /^\/api\/c2c\/order\/\d+\/receipt$/.test(path) && req.method === 'POST';
  const raw = await readBody(req, isReceipt ? MAX_RECEIPT_READ : MAX_JSON);
  const entry = {
    method: req.method,
    path,
    query: url.search.slice(1),
    headers: req.headers,
    body: isReceipt ? `<${raw.size} bytes>` : raw.bytes.toString('utf8'),
  };
  state.requests.push(entry);

  const rule = findRule(state, req.method, path);
  if (rule?.delayMs) await new Promise((r) => setTimeout(r, rule.delayMs));
  if (rule?.drop) {
    req.socket.destroy();
    return;
  }
  if (rule?.status) return send(res, rule.status, rule.body ?? {});

  try {
    checkClient(req);
    if (minVersionFails(state, req)) {
      const u = state.config.update;
      throw new HttpError(426, 'update_required', { url: u.url, notes: u.notes, latest: u.latest });
    }
    const route = routes.find((r) => r.method === req.method && r.re.test(path));
    if (!route) throw new HttpError(404, 'not_found');
    const ctx = {
      sim,
      state,
      req,
      url,
      params: path.match(route.re).slice(1),
      raw,
      body: isReceipt ? null : parseJson(raw.bytes),
      user: null,
    };
    if (!isReceipt && ctx.body === null) throw new HttpError(400, 'bad_json');
    if (route.pow) accounts.checkCaptcha(state, ctx.body);
    if (route.auth) ctx.user = accounts.requireUser(state, req);
    const out = await route.run(ctx);
    if (out instanceof Answer) send(res, out.status, out.body);
    else send(res, 200, out ?? {});
  } catch (e) {
    if (e instanceof HttpError) send(res, e.status, e.body);
    else throw e;
  }
}

module.exports = { createSim, HttpError };
