// Plans and payments. Not built yet: the entry shows a plain screen that says so.
import { pendingScreen } from './pending.js';

export function proScreen() {
  return pendingScreen('pro', 'اشتراک PRO');
}
