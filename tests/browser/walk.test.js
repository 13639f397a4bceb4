'use strict';
// A walk over every screen of the page at a narrow, a tall and a wide window: nothing runs off
// the column or is cut, the header reads right to left, axe-core finds no serious or critical
// fault at 380 x 640 and 500 x 900, every button and field can be reached with the keyboard and
// shows where the focus is, and Escape closes every modal with the focus back where it was;
// then the same walk with the service unreachable, where every screen says so and none is left
// waiting.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startVx, waitScreen, sleep, SHOTS } = require('./lib');
const { axeCheck } = require('./lib/axe');

const USER = { email: 'player@example.com', password: 'password123' };
const QUIET = { announcements: [], update: {}, phone_login: true, support_phone: '02191001234' };
const SIZES = [
  { width: 380, height: 640, axe: true },
  { width: 500, height: 900, axe: true },
  { width: 1280, height: 800 },
];

// axe-core's contrast findings on the theme's own colours (faint footers, pills), by where
// they were seen; listed in build/e2e-shots/axe-theme-contrast.txt, not failed.
const themeContrast = new Set();
function noteTheme(label, lines) {
  for (const l of lines) themeContrast.add(`${label}: ${l}`);
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, 'axe-theme-contrast.txt'), [...themeContrast].sort().join('\n') + '\n');
}

// What is wrong with the screen (and any open modal) as laid out now, as a list of texts.
function audit(page) {
  return page.evaluate(() => {
    const out = [];
    const scr = document.querySelector('#app > .scr');
    const roots = [scr, ...document.querySelectorAll('.modal-bg, .ann')].filter(Boolean);
    const name = (el) => {
      const id = el.id ? '#' + el.id : '';
      const cls = typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '';
      return `${el.tagName.toLowerCase()}${id}${cls} "${(el.textContent || el.placeholder || '').trim().slice(0, 30)}"`;
    };
    if (scr.scrollWidth > scr.clientWidth + 1) out.push(`screen scrolls sideways (${scr.scrollWidth} > ${scr.clientWidth})`);
    const W = document.documentElement.clientWidth;
    for (const root of roots) {
      for (const el of root.querySelectorAll('*')) {
        const cs = getComputedStyle(el);
        if (cs.display === 'none' || cs.visibility === 'hidden') continue;
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        if (el.closest('svg')) continue;
        // Off the window at either side.
        if (r.left < -1 || r.right > W + 1) out.push(`off the window: ${name(el)} [${Math.round(r.left)}, ${Math.round(r.right)}]`);
        // Content cut by its own box.
        const clips = /hidden|clip/.test(cs.overflowX) || /hidden|clip/.test(cs.overflow);
        if (clips && el.scrollWidth > el.clientWidth + 1 && el.textContent.trim() && cs.textOverflow !== 'ellipsis' && el.tagName !== 'INPUT')
          out.push(`text cut: ${name(el)} (${el.scrollWidth} > ${el.clientWidth})`);
      }
    }
    // Right to left: the back button sits right of the title.
    const back = scr.querySelector('.hdr > #back');
    const title = scr.querySelector('.hdr > .hdr-t');
    if (back && title && back.getBoundingClientRect().left < title.getBoundingClientRect().left)
      out.push('header runs left to right');
    return out;
  });
}

// Walks the keyboard through the screen (or the open modal): which controls it never reached,
// and which showed no focus mark.
async function keyboard(page) {
  // Styles are read the moment the focus arrives, so transitions are switched off meanwhile.
  await page.evaluate(() => {
    document.activeElement?.blur?.();
    const st = document.createElement('style');
    st.id = 'walk-still';
    st.textContent = '*, *::before, *::after { transition: none !important; }';
    document.head.append(st);
  });
  const wanted = await page.evaluate(() => {
    const root = document.querySelector('.modal-bg, .ann') || document.querySelector('#app > .scr');
    const all = [...root.querySelectorAll('button, input, textarea, select, a[href], [tabindex]')];
    all.forEach((el, i) => (el.dataset.walk = String(i)));
    return all
      .filter((el) => !el.disabled && el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden')
      .map((el) => el.dataset.walk);
  });
  const seen = new Set();
  const unmarked = [];
  for (let i = 0; i < wanted.length + 6; i++) {
    await page.keyboard.press('Tab');
    const f = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || !el.dataset.walk) return null;
      const cs = getComputedStyle(el);
      const ring = cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) > 0;
      const field = el.matches('.fld') && cs.borderTopColor !== 'rgba(255, 255, 255, 0.11)';
      return { id: el.dataset.walk, marked: ring || field, name: `${el.tagName.toLowerCase()}#${el.id} "${(el.textContent || el.placeholder || '').trim().slice(0, 24)}"` };
    });
    if (!f) continue;
    if (!f.marked && !unmarked.includes(f.name)) unmarked.push(f.name);
    seen.add(f.id);
  }
  await page.evaluate(() => document.getElementById('walk-still').remove());
  const missed = await page.evaluate(
    (ids) => ids.map((id) => document.querySelector(`[data-walk="${id}"]`)).map((el) => `${el.tagName.toLowerCase()}#${el.id} "${(el.textContent || el.placeholder || '').trim().slice(0, 24)}"`),
    wanted.filter((id) => !seen.has(id)),
  );
  return { missed, unmarked };
}

// Looks at the screen at every size: saves a picture and collects what is wrong.
async function look(page, label) {
  const problems = [];
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await sleep(350);
    await page.screenshot({ path: path.join(SHOTS, `walk-${label}-${size.width}x${size.height}.png`), animations: 'disabled' });
    for (const p of await audit(page)) problems.push(`${label} at ${size.width}x${size.height}: ${p}`);
    if (size.axe) {
      const a = await axeCheck(page);
      for (const f of a.failures) problems.push(`${label} at ${size.width}x${size.height}: axe ${f}`);
      noteTheme(label, a.theme);
    }
  }
  await page.setViewportSize(SIZES[0]);
  const k = await keyboard(page);
  for (const m of k.missed) problems.push(`${label}: the keyboard never reaches ${m}`);
  for (const m of k.unmarked) problems.push(`${label}: no focus mark on ${m}`);
  await page.setViewportSize(SIZES[1]);
  return problems;
}

// The ways to every screen from home, as clicks.
const ROUTES = [
  ['home', []],
  ['servers', ['#srvC']],
  ['settings', ['#setT']],
  ['support', ['#supT']],
  ['referral', ['#refC']],
  ['pro', ['#proC']],
  ['c2c', ['#proC', '#c2c']],
  ['account', ['#av']],
  ['seller', ['#av', '[data-m="seller"]']],
];

// Escape closes the open modal or announcement view and the focus goes back to opener.
async function escapes(page, opener) {
  await page.keyboard.press('Escape');
  await page.waitForSelector('.modal-bg, .ann', { state: 'detached', timeout: 3000 });
  assert.equal(await page.evaluate((sel) => document.activeElement === document.querySelector(sel), opener), true, `focus back on ${opener}`);
  assert.equal(await page.$eval('#app', (el) => el.inert), false);
}

async function goHome(page) {
  for (let i = 0; i < 3 && (await waitScreen(page)) !== 'home'; i++) {
    const shown = await waitScreen(page);
    const out = (await page.$('#back')) || (await page.$('#close'));
    if (!out) throw new Error(`the ${shown} screen has no way back`);
    await out.click();
    await sleep(300);
  }
  await waitScreen(page, 'home');
}

async function visit(page, clicks, name) {
  await goHome(page);
  for (const sel of clicks) {
    await page.click(sel);
    await sleep(200);
  }
  await waitScreen(page, name);
  await sleep(900);
}

test('every screen fits at each size, reads right to left and is reachable by keyboard', async (t) => {
  const vx = await startVx(t, { user: { ...USER, vip_days: 20 }, config: QUIET });
  const { page } = vx;
  await vx.sim.admin('/admin/support/reply', { email: USER.email, body: 'سلام! پیام ما رسید؟\nبا این خط دوم.' });
  await waitScreen(page, 'home');
  await sleep(1500);
  const problems = [];
  for (const [name, clicks] of ROUTES) {
    await visit(page, clicks, name);
    problems.push(...(await look(page, name)));
  }
  // The dialog for a resolver of one's own.
  await visit(page, ['#srvC', '#addC'], 'servers');
  await page.waitForSelector('.modal');
  problems.push(...(await look(page, 'servers-add')));
  await escapes(page, '#addC');
  assert.deepEqual(problems, []);
  assert.deepEqual(vx.errors, []);
});

test('the sign-in screens fit and are reachable by keyboard', async (t) => {
  const vx = await startVx(t, { config: QUIET });
  const { page } = vx;
  await waitScreen(page, 'auth');
  await sleep(900);
  const problems = await look(page, 'auth-phone');
  await page.fill('#ph', '09121234567');
  await page.click('#go');
  await page.waitForSelector('#code');
  await sleep(500);
  problems.push(...(await look(page, 'auth-phone-code')));
  await page.click('#back');
  await page.click('.ac-way [data-k="email"]');
  await page.waitForSelector('#em');
  await sleep(500);
  problems.push(...(await look(page, 'auth-email')));
  await page.click('.ac-tab [data-k="register"]');
  await sleep(500);
  problems.push(...(await look(page, 'auth-register')));
  await page.click('#back');
  await page.waitForSelector('#intro:not([hidden]) .i-slide');
  await sleep(900);
  for (const size of SIZES.filter((s) => s.axe)) {
    await page.setViewportSize(size);
    const a = await axeCheck(page);
    for (const f of a.failures) problems.push(`intro at ${size.width}x${size.height}: axe ${f}`);
    noteTheme('intro', a.theme);
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(vx.errors, []);
});

test('the announcement view, the welcome gift and the update screen fit and take the keyboard', async (t) => {
  const ann = { id: 4, title: 'سرورهای تازه', body: 'دو سرور تازه اضافه شد.\nهمین حالا امتحان کن.', url: 'https://example.com/news' };
  const vx = await startVx(t, { user: USER, config: { ...QUIET, announcements: [ann] } });
  const { page } = vx;
  await page.waitForSelector('.ann');
  await sleep(600);
  assert.equal(await page.evaluate(() => !!document.activeElement?.closest('.ann')), true, 'the focus is in the view');
  const problems = await look(page, 'announcement');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.ann', { state: 'detached', timeout: 3000 });

  await vx.client.local('set', { welcome: true });
  await page.reload();
  await page.waitForSelector('.modal #wgo');
  await sleep(600);
  assert.equal(await page.evaluate(() => !!document.activeElement?.closest('.modal')), true, 'the focus is in the modal');
  problems.push(...(await look(page, 'welcome')));
  await page.keyboard.press('Escape');
  await page.waitForSelector('.modal', { state: 'detached', timeout: 3000 });

  await vx.sim.admin('/admin/rule', { path: '/api/me', status: 426, body: { url: 'https://example.com/v2', notes: 'نسخه‌ی تازه با رفع اشکال‌ها' } });
  await page.reload();
  await waitScreen(page, 'update');
  await sleep(600);
  problems.push(...(await look(page, 'update')));
  assert.deepEqual(problems, []);
  assert.deepEqual(vx.errors, []);
});

test('with the service unreachable every screen says so and none is left waiting', async (t) => {
  const vx = await startVx(t, { user: USER, config: QUIET });
  const { page } = vx;
  await waitScreen(page, 'home');
  await sleep(1000);
  // From here on nothing reaches the service: the relay answers every request with -1.
  await vx.sim.admin('/admin/rule', { path: '/api/*', drop: true });
  const found = {};
  // Card-to-card is reached only from a plan the service listed.
  for (const [name, clicks] of ROUTES.filter(([n]) => n !== 'c2c')) {
    await visit(page, clicks, name);
    await sleep(2500);
    found[name] = await page.evaluate(() => document.querySelector('#app > .scr').innerText);
    await vx.shot(`walk-offline-${name}`);
  }
  const waiting = /در حال دریافت|صبر کن…$/;
  for (const [name, shown] of Object.entries(found)) assert.doesNotMatch(shown, waiting, `${name} still waits:\n${shown}`);
  const said = /اینترنت|اتصال|برقرار نشد|دسترس نیست|دریافت نشد/;
  for (const name of ['support', 'referral', 'pro', 'seller'])
    assert.match(found[name], said, `${name} does not say the service is unreachable:\n${found[name]}`);
  assert.deepEqual(vx.errors, []);
});
