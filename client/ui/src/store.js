// The browser's local storage, wrapped: an unavailable storage reads as empty and drops writes.

function storage() {
  return globalThis.localStorage;
}

export function sget(key) {
  try {
    return storage().getItem(key) ?? '';
  } catch {
    return '';
  }
}

export function sset(key, value) {
  try {
    storage().setItem(key, String(value));
  } catch {}
}

export function sdel(key) {
  try {
    storage().removeItem(key);
  } catch {}
}
