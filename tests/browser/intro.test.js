'use strict';
// The first-run intro against the real client: its slides, skip, keys, drags and a replay.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startVx, waitScreen, until, sleep } = require('./lib');

const QUIET = { phone_login: false, announcements: [], update: {} };
const HEADINGS = [
  'خوش اومدی، برنده',
  'پینگ پایین،کیل بالا',
  'سریع‌ترین DNS،بدون قطعی',
  'با لگخداحافظی کن',
  'یه کلیک،کل ویندوز',
  'لابی منتظرته،ثبت‌نام کن',
];

const slide = (page) => page.$eval('#intro', (el) => Number(el.dataset.slide));
// How many pixels of the mascot canvas on slide 1 are painted.
const painted = (page) =>
  page.$eval('.i-slide[data-i="0"] .i-dino', (cv) => {
    const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
    let n = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
    return n;
  });
const introShown = (page) => page.$eval('#intro', (el) => !el.hidden && el.children.length > 0);

async function firstBoot(t, opts = {}) {
  const vx = await startVx(t, { introSeen: false, config: QUIET, ...opts });
  await vx.page.waitForSelector('#intro:not([hidden]) .i-slide');
  return vx;
}

// Waits for the track's 0.45 s slide to settle on slide i.
async function settled(page, i) {
  await until(`slide ${i}`, async () => (await slide(page)) === i);
  await sleep(550);
}

async function drag(page, dx) {
  await page.mouse.move(250, 420);
  await page.mouse.down();
  await page.mouse.move(250 + dx / 2, 420, { steps: 3 });
  await page.mouse.move(250 + dx, 420, { steps: 3 });
  await page.mouse.up();
  await sleep(80);
}

test('the six slides go by with "next" and the last one finishes; boot records it as seen', async (t) => {
  const vx = await firstBoot(t);
  const page = vx.page;
  assert.equal((await vx.client.state()).intro_seen, false);
  const headings = await page.$$eval('.i-h', (hs) => hs.map((h) => h.textContent.trim()));
  assert.deepEqual(headings, HEADINGS);
  // The highlighted part of each heading.
  assert.deepEqual(
    await page.$$eval('.i-h em', (es) => es.map((e) => [e.textContent, getComputedStyle(e).color])),
    ['برنده', 'کیل بالا', 'بدون قطعی', 'خداحافظی کن', 'کل ویندوز', 'ثبت‌نام کن'].map((w) => [w, 'rgb(139, 125, 255)']),
  );
  assert.equal(await page.$$eval('.i-sq > i', (s) => s.length), 26);
  for (let i = 0; i < 6; i++) {
    await settled(page, i);
    const dots = await page.$$eval('.i-dots i', (ds) => ds.map((d) => d.getBoundingClientRect().width));
    assert.deepEqual(dots.map((w) => Math.round(w)), [0, 1, 2, 3, 4, 5].map((k) => (k === i ? 64 : 8)));
    // The shown slide fills the view.
    const box = await page.$eval(`.i-slide[data-i="${i}"]`, (s) => {
      const r = s.getBoundingClientRect();
      const v = s.parentElement.parentElement.getBoundingClientRect();
      return Math.abs(r.left - v.left) + Math.abs(r.right - v.right);
    });
    assert.ok(box < 2, `slide ${i} is in view`);
    const label = await page.$eval('#i-next', (b) => b.textContent);
    assert.equal(label, i === 5 ? 'ثبت‌نام و دریافت هدیه' : 'بعدی');
    if (i === 1) await sleep(1900); // the count-down and the chart have run
    if (i === 3 || i === 5) await sleep(700); // the rows have popped in
    await vx.shot(`intro-slide-${i + 1}`);
    await page.click('#i-next');
  }
  await waitScreen(page, 'auth');
  assert.equal(await page.$eval('#intro', (el) => el.hidden && el.children.length === 0), true);
  await until('intro_seen to be stored', async () => (await vx.client.state()).intro_seen === true);
});

test('arrow keys read right to left and stop at both ends; drags need more than 60 px', async (t) => {
  const vx = await firstBoot(t);
  const page = vx.page;
  await settled(page, 0);
  await page.keyboard.press('ArrowRight');
  assert.equal(await slide(page), 0, 'no slide before the first');
  for (let i = 1; i <= 7; i++) await page.keyboard.press('ArrowLeft');
  assert.equal(await slide(page), 5, 'the left arrow stops on the last slide');
  assert.equal(await introShown(page), true, 'and does not finish the intro');
  await page.keyboard.press('ArrowRight');
  assert.equal(await slide(page), 4);

  const drags = [
    [-60, 4],
    [60, 4],
    [-61, 5],
    [-200, 5],
    [61, 4],
    [240, 3],
  ];
  for (const [dx, want] of drags) {
    await drag(page, dx);
    assert.equal(await slide(page), want, `drag ${dx}`);
  }
  assert.equal((await vx.client.state()).intro_seen, false, 'still unseen while it runs');
});

test('skip finishes from any slide; boot records it and goes on', async (t) => {
  const vx = await firstBoot(t);
  await vx.page.keyboard.press('ArrowLeft');
  await vx.page.keyboard.press('ArrowLeft');
  assert.equal(await slide(vx.page), 2);
  await vx.page.click('#i-skip');
  await waitScreen(vx.page, 'auth');
  assert.equal(await introShown(vx.page), false);
  await until('intro_seen', async () => (await vx.client.state()).intro_seen === true);
});

test('returning to slide 2 restarts its count-down and chart; the count-down stops at 48', async (t) => {
  const vx = await firstBoot(t);
  const page = vx.page;
  const ms = () => page.$eval('.i-ms-n', (n) => Number(n.textContent));
  const chartOffset = () =>
    page.$eval('.i-chart path', (p) => Number.parseFloat(getComputedStyle(p).strokeDashoffset));
  await page.keyboard.press('ArrowLeft');
  await until('the count-down to reach 48', async () => (await ms()) === 48, 10000);
  await until('the chart to be drawn', async () => (await chartOffset()) < 0.01, 10000);
  await sleep(300);
  assert.equal(await ms(), 48, 'and it stops there');
  await page.keyboard.press('ArrowLeft');
  const left = await ms();
  await sleep(400);
  assert.equal(await ms(), left, 'nothing counts once the slide is left');
  // Read in the same task as the key, before any frame has run.
  const [back, offset] = await page.evaluate(() => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }));
    const p = document.querySelector('.i-chart path');
    return [Number(document.querySelector('.i-ms-n').textContent), Number.parseFloat(getComputedStyle(p).strokeDashoffset)];
  });
  assert.equal(back, 70, 'starts again from 70');
  assert.equal(offset, 1, 'the chart starts again from nothing');
  await until('the count-down to reach 48 again', async () => (await ms()) === 48, 10000);
});

test('the mascot assembles on slide 1, and again on return', async (t) => {
  const vx = await firstBoot(t);
  await sleep(1800);
  const full = await painted(vx.page);
  assert.ok(full > 5000, `the mascot is drawn (${full} px)`);
  await vx.page.keyboard.press('ArrowLeft');
  await sleep(600);
  await vx.page.keyboard.press('ArrowRight');
  await sleep(120);
  const early = await painted(vx.page);
  assert.ok(early < full, `its assembly starts over (${early} of ${full} px)`);
});

test('without /rex.png the mascot stays empty and boot goes on', async (t) => {
  const bare = await startVx(t, {
    introSeen: false,
    config: QUIET,
    async beforeOpen(page) {
      await page.route('**/rex.png', (route) => route.abort());
    },
  });
  await bare.page.waitForSelector('#intro:not([hidden]) .i-slide');
  await sleep(1800);
  assert.equal(await painted(bare.page), 0);
  await bare.shot('intro-no-mascot');
  await bare.page.click('#i-skip');
  await waitScreen(bare.page, 'auth');
  assert.deepEqual(bare.errors, []);
});

test('a replay from the sign-in screen starts clean: one key or drag moves one slide', async (t) => {
  const vx = await firstBoot(t);
  const page = vx.page;
  await page.click('#i-skip');
  await waitScreen(page, 'auth');
  for (let round = 0; round < 2; round++) {
    await page.click('#back');
    await page.waitForSelector('#intro:not([hidden]) .i-slide');
    await until('intro_seen cleared', async () => (await vx.client.state()).intro_seen === false);
    assert.equal(await slide(page), 0);
    assert.equal(await page.$$eval('#intro .i-col', (c) => c.length), 1, 'one column, built afresh');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await slide(page), 1);
    await drag(page, -120);
    assert.equal(await slide(page), 2);
    await drag(page, 120);
    assert.equal(await slide(page), 1);
    await page.click('#i-skip');
    await waitScreen(page, 'auth');
    await until('intro_seen set', async () => (await vx.client.state()).intro_seen === true);
  }
  // Torn down: keys do nothing and the overlay stays empty.
  await page.keyboard.press('ArrowLeft');
  assert.equal(await introShown(page), false);
});

test('a replay is a modal dialog: the focus goes in, Tab stays in, Enter presses its own button', async (t) => {
  const vx = await firstBoot(t);
  const page = vx.page;
  await page.click('#i-skip');
  await waitScreen(page, 'auth');
  // By keyboard, as a user without a pointer would: the back button, then Enter.
  await page.focus('#back');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#intro:not([hidden]) .i-slide');
  const inIntro = () => page.evaluate(() => !!document.activeElement?.closest('#intro'));
  assert.equal(await inIntro(), true, 'the focus moved into the intro');
  assert.equal(await page.$eval('#intro', (el) => [el.getAttribute('role'), el.getAttribute('aria-modal')].join()), 'dialog,true');
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press('Tab');
    assert.equal(await inIntro(), true, `Tab ${i + 1} stays in the intro`);
  }
  // Enter presses the intro's own button: one slide on, not a new run from the start.
  await page.focus('#i-next');
  await page.keyboard.press('Enter');
  await settled(page, 1);
  assert.equal(await page.$$eval('#intro .i-col', (c) => c.length), 1);
  await page.keyboard.press('ArrowLeft');
  await settled(page, 2);
  await page.click('#i-skip');
  await waitScreen(page, 'auth');
  assert.equal(await page.$eval('#app', (el) => el.inert), false, 'the page is live again');
});
