'use strict';
// Service text is text: every field the page shows from the service (and from the client's
// state) carries markup here, answered in the page's place by a route in the browser, and on
// every screen no element is made from it, no script runs and the literal text shows.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startVx, waitScreen, sleep } = require('./lib');

// Markup that would make elements and run a script if it were taken as markup; its apostrophe
// and ampersand would show as "&#۳۹;" or "&amp;" if digits were converted after escaping or
// text were escaped twice.
const P = `<img src=x class="pwn" onerror="window.__pwned=1"><b class="pwn">X</b>'&1`;
const LITERAL = `<b class="pwn">X</b>'&`;

const USER = { email: 'player@example.com', password: 'password123', vip_days: 20 };
const NOW = '2026-03-01T10:20:00Z';

// What the page asks the relay for, answered with markup in every text field.
function replies() {
  const plans = [
    { sku: 'm1', title: P, price_toman: 0, price: P, badge: P, days: P },
    // Floating-point noise from the service shows as whole toman.
    { sku: 'm3', title: P, price_toman: 119200.00000000001, badge: P },
  ];
  return {
    '/api/app/config': {
      phone_login: true,
      support_phone: P,
      announcements: [{ id: 99, title: P, body: P, url: '' }],
      update: { available: true, latest: P, notes: P },
    },
    '/api/me': { vip: true, days_left: 5, total_days: 30, email: P, has_email: true, phone: P, expires_at: NOW },
    '/api/pay/status': { enabled: true },
    '/api/c2c/status': { enabled: true },
    '/api/dns': { servers: [{ id: 1, name: P, primary_dns: '127.77.50.1', secondary_dns: '' }] },
    '/api/support/unread': { unread: 1 },
    '/api/support': { messages: [{ id: 1, from_admin: true, body: P, created_at: P }, { id: 2, from_admin: false, body: P, created_at: NOW }] },
    '/api/plans': { hero: { title: P, subtitle: P, features: [P, P] }, plans },
    '/api/seller/me': { enabled: true, bound: true, code: P, discount: P, plans: [{ sku: 'm3', discount_price_toman: 107280.4999 }] },
    '/api/c2c/order': { id: 7, status: 'new', title: P, days: P, amount_toman: 300123, card: P, holder: P },
    '/api/referral': {
      enabled: true,
      code: P,
      hours: P,
      invited: P,
      rewarded: P,
      earned_hours: P,
      can_apply: false,
      referred: true,
      share_text: P,
    },
    '/api/seller/app': sellerApp('active'),
  };
}

function sellerApp(status) {
  return {
    enabled: true,
    phone: P,
    terms: P,
    settings: { discount: P, rate: P },
    dash: {
      seller: { status, platform: P, verify_token: P, note: P, code: P, rate: P, sheba: P },
      stats: { buyers: P, sales: P, pending: P, available: P, in_payout: P, paid: P },
      settings: { discount: P, tier_n: 3, tier_rate: P, hold_days: P, min_payout: P },
      sales: [{ created_at: P, sku: P, commission: P, status: P }],
      payouts: [{ created_at: NOW, amount: P, status: 'paid', ref: P }],
    },
  };
}

// Answers the relay's paths from table (the current one each time) with status 200.
async function answer(page, table) {
  await page.route(
    (u) => u.pathname.startsWith('/api/'),
    (route) => {
      const path = new URL(route.request().url()).pathname;
      const body = table.now[path];
      if (!body) return route.continue();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ _status: 200, ...body }) });
    },
  );
}

// What the page made of the markup so far: elements made from it, whether its script ran, and
// how often the literal text shows in the screen and the overlays.
function damage(page) {
  return page.evaluate((literal) => {
    const roots = [document.querySelector('#app'), ...document.querySelectorAll('.modal-bg, .ann')];
    const text = roots.map((r) => r.innerText).join('\n');
    return {
      made: document.querySelectorAll('.pwn').length,
      ran: window.__pwned === 1,
      shown: text.split(literal).length - 1,
      entities: /&(#|amp;|lt;|gt;|quot;)/.test(text),
    };
  }, LITERAL);
}

// Back to home by the close and back buttons.
async function toHome(page) {
  for (let i = 0; i < 4 && (await waitScreen(page)) !== 'home'; i++) {
    await page.click('#close, #back');
    await sleep(300);
  }
  await waitScreen(page, 'home');
}

async function check(page, where, atLeast = 1) {
  await sleep(700);
  const d = await damage(page);
  assert.equal(d.made, 0, `${where}: elements made from service text`);
  assert.equal(d.ran, false, `${where}: a script from service text ran`);
  assert.equal(d.entities, false, `${where}: an entity shows as text`);
  assert.ok(d.shown >= atLeast, `${where}: the literal text shows ${d.shown} times, want ${atLeast} or more`);
}

test('markup in every service text shows as text on every screen', async (t) => {
  const table = { now: replies() };
  const vx = await startVx(t, {
    user: USER,
    beforeOpen: async (page, world) => {
      // The PRO server is chosen, so home names it.
      await world.client.local('set', { selected: ['p1'] });
      await answer(page, table);
    },
  });
  const { page } = vx;
  await page.waitForSelector('.ann');
  await check(page, 'announcement', 2);
  await page.click('#ann-close');
  await waitScreen(page, 'home');
  await check(page, 'home');

  const visits = [
    ['servers', '#srvC', 1],
    ['account', '#av', 2],
    ['pro', '#proC', 5],
    ['support', '#supT', 3],
    ['referral', '#refC', 1],
  ];
  for (const [name, sel, n] of visits) {
    await page.click(sel);
    await waitScreen(page, name);
    await check(page, name, n);
    await page.click('#back, #close');
    await waitScreen(page, 'home');
  }
  // Card-to-card from the plans screen; on the way, the prices in whole toman.
  await page.click('#proC');
  await page.waitForSelector('.pl-plan[data-i="1"]');
  assert.equal(await page.textContent('.pl-plan[data-i="1"] .pl-price'), '۱۱۹,۲۰۰ ۱۰۷,۲۸۰');
  await page.waitForSelector('#c2c');
  await page.click('#c2c');
  await page.waitForSelector('#copy');
  await check(page, 'card-to-card', 2);

  // The seller programme in each of its states.
  for (const status of ['active', 'pending', 'rejected', 'suspended']) {
    table.now['/api/seller/app'] = sellerApp(status);
    await toHome(page);
    await page.click('#av');
    await page.click('[data-m="seller"]');
    await page.waitForSelector('.sp-terms');
    await check(page, `seller ${status}`, 3);
  }
  table.now['/api/seller/app'] = { enabled: true, phone: P, terms: P, settings: { discount: P, rate: P } };
  await page.click('#back');
  await page.click('[data-m="seller"]');
  await page.waitForSelector('#sl-go');
  await check(page, 'seller form', 2);

  // The forced update, with its notes, from a 426 on the next request.
  table.now['/api/seller/app'] = { _status: 426, url: P, notes: P };
  await page.click('#back');
  await page.click('[data-m="seller"]');
  await waitScreen(page, 'update');
  await check(page, 'update');
  assert.deepEqual(vx.errors, []);
});

test('markup in the update offer, the client version and an error shows as text', async (t) => {
  const table = {
    now: { ...replies(), '/api/app/config': { announcements: [], update: { available: true, latest: P, notes: P } } },
  };
  const vx = await startVx(t, {
    user: USER,
    beforeOpen: async (page) => {
      await answer(page, table);
      await page.route(
        (u) => u.pathname === '/local/state',
        async (route) => {
          const r = await route.fetch();
          const st = await r.json();
          return route.fulfill({ response: r, body: JSON.stringify({ ...st, version: P, email: P }) });
        },
      );
    },
  });
  const { page } = vx;
  await page.waitForSelector('.modal #upd-go');
  await check(page, 'update offer');
  await page.click('#upd-later');
  await check(page, 'home footer');
  await page.click('#setT');
  await waitScreen(page, 'settings');
  await check(page, 'settings footer');
});
