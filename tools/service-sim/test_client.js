'use strict';
// A client that speaks to the simulator the way the desktop client's relay does.

const crypto = require('node:crypto');
const { createSim } = require('./sim');
const { leadingZeroBits } = require('./accounts');

const DEVICE = 'a'.repeat(64);

async function startSim(options = { bits: 4 }) {
  const sim = createSim(options);
  await sim.listen(0);
  return sim;
}

function solve(c, bits) {
  for (let n = 0; ; n++) {
    const d = crypto.createHash('sha256').update(`${c}:${n}`).digest();
    if (leadingZeroBits(d) >= bits) return n;
  }
}

class Client {
  constructor(sim) {
    this.sim = sim;
    this.token = '';
  }

  async call(method, path, body, { type = 'application/json', raw = null, captcha = false } = {}) {
    const headers = {
      Accept: 'application/json',
      'User-Agent': 'Verdanox-Windows/1.4.3',
      'X-App-Platform': 'windows',
      'X-Device-Id': DEVICE,
    };
    if (type) headers['Content-Type'] = type;
    if (this.token) headers.Authorization = `Bearer ${this.token}`;
    let payload = raw;
    if (!raw && body !== undefined) {
      if (captcha) {
        const ch = await this.call('GET', '/api/captcha');
        body = { ...body, captcha: { c: ch.json.c, n: String(solve(ch.json.c, ch.json.bits)) } };
      }
      payload = JSON.stringify(body);
    }
    const res = await fetch(this.sim.baseUrl + path, { method, headers, body: payload });
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {}
    if (json && typeof json.token === 'string') this.token = json.token;
    return { status: res.status, json, text };
  }

  admin(path, body) {
    return fetch(this.sim.baseUrl + path, {
      method: body === undefined ? 'GET' : 'POST',
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then(async (r) => ({ status: r.status, json: await r.json() }));
  }

  async codeFor(key) {
    const codes = (await this.admin('/admin/codes')).json;
    return codes[key]?.code;
  }

  // Registers and verifies an e-mail account, leaving this client signed in.
  async signUp(email, password = 'password123') {
    await this.call('POST', '/api/auth/register', { email, password }, { captcha: true });
    const code = await this.codeFor('email:' + email);
    return this.call('POST', '/api/auth/verify', { email, code });
  }
}

module.exports = { startSim, Client, solve, DEVICE };
