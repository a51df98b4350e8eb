// Owned by Velmora. One-time codes for signing in and resetting passwords. They live in this
// process's memory only (a restart forgets them), keyed by purpose and account ("sign-in:42").
import crypto from 'node:crypto';

const LIFETIME_MS = 10 * 60 * 1000;
const RESEND_AFTER_MS = 60 * 1000;
const MAX_WRONG_TRIES = 5;

// key -> { digest, issuedAt, expiresAt, wrongTries }; only the code's digest is kept.
const entries = new Map();

function digest(code) {
  return crypto.createHash('sha256').update(code, 'utf8').digest();
}

// A fresh six-digit code for the key, replacing any earlier one; none while the key's last code
// is less than a minute old, so a caller cannot flood an account with codes.
export function issueCode(key) {
  const now = Date.now();
  for (const [entryKey, entry] of entries) {
    if (entry.expiresAt <= now) entries.delete(entryKey);
  }
  const last = entries.get(key);
  if (last && now - last.issuedAt < RESEND_AFTER_MS) return undefined;

  const code = String(crypto.randomInt(0, 1000000)).padStart(6, '0');
  entries.set(key, { digest: digest(code), issuedAt: now, expiresAt: now + LIFETIME_MS, wrongTries: 0 });
  return code;
}

// True once for the right code within its lifetime (the code is used up); whitespace in the given
// code is ignored. The fifth wrong try voids the code.
export function checkCode(key, code) {
  const entry = entries.get(key);
  if (!entry) return false;
  if (entry.expiresAt <= Date.now()) {
    entries.delete(key);
    return false;
  }
  const given = digest(String(code ?? '').replace(/\s+/g, ''));
  if (crypto.timingSafeEqual(given, entry.digest)) {
    entries.delete(key);
    return true;
  }
  entry.wrongTries += 1;
  if (entry.wrongTries >= MAX_WRONG_TRIES) entries.delete(key);
  return false;
}
