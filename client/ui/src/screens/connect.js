// Connect screens: the home dial, the server list and the settings. Not built yet: each entry
// shows a plain screen that says so.
import { pendingScreen } from './pending.js';

export function home() {
  return pendingScreen('home', 'verdanox');
}

export function servers() {
  return pendingScreen('servers', 'سرورها');
}

export function settings() {
  return pendingScreen('settings', 'تنظیمات');
}
