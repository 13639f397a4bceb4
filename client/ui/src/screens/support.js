// Support, referral and the seller programme. Not built yet: each entry shows a plain screen
// that says so.
import { pendingScreen } from './pending.js';

export function support() {
  return pendingScreen('support', 'پشتیبانی');
}

export function referral() {
  return pendingScreen('referral', 'دعوت از دوستان');
}

export function sellerScreen() {
  return pendingScreen('seller', 'فروشندگی');
}
