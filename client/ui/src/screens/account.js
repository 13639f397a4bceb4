// Account screens: sign-in and registration by e-mail or phone, the welcome gift and the
// account screen. Not built yet: each entry shows a plain screen that says so.
import { S, A } from '../req.js';
import { pendingScreen } from './pending.js';

// E-mail screens: mode "register", "login", "verify", "forgot" or "reset"; gate is true while
// nobody is signed in.
export function authScreen(mode, gate, email) {
  return pendingScreen('auth', 'ورود و ثبت‌نام');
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
