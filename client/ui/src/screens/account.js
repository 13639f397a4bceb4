// Account screens: sign-in and registration by e-mail or phone, the welcome gift and the
// account screen. Not built yet: each entry shows a plain screen that says so.
import { S, A, L } from '../req.js';
import { runIntro } from '../intro.js';
import { pendingScreen } from './pending.js';

// E-mail screens: mode "register", "login", "verify", "forgot" or "reset"; gate is true while
// nobody is signed in. In gate mode the back button replays the intro.
export function authScreen(mode, gate, email) {
  const el = pendingScreen('auth', 'ورود و ثبت‌نام', gate);
  const back = el.querySelector('#back');
  if (back) {
    back.onclick = async () => {
      try {
        await L('set', { intro_seen: false });
        await runIntro();
        await L('set', { intro_seen: true });
      } catch {}
      authScreen(mode, gate, email);
    };
  }
  return el;
}

// Phone screens: step "phone" or "code".
export function phoneScreen(gate, step, phone, link) {
  return pendingScreen('auth', 'ورود با شماره موبایل');
}

// Loads the account record.
export async function loadMe() {
  const { st, j } = await A('GET', 'me');
  if (st === 200) S.me = j;
}

// Sends a pending referral code after a sign-in.
export async function refFlush() {}

export function welcomeGift() {}

export function account() {
  return pendingScreen('account', 'حساب کاربری');
}
