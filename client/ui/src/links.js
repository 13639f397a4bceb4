// The product's built-in addresses, and opening an address in the user's default browser.
import { L } from './req.js';

// The download page, for updates without an https address of their own.
export const DOWNLOAD_URL = 'https://verdanox.app/download';
// The product's channel, opened from home.
export const CHANNEL_URL = 'https://t.me/verdanox';

// Asks the client to open url in the default browser; failures are ignored (nothing to show).
export function openUrl(url) {
  L('openurl', { url }).catch(() => {});
}
