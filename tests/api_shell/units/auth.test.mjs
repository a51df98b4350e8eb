// The route guards with real tokens: signed, forged, expired and malformed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import jwt from 'jsonwebtoken';

process.env.JWT_SECRET = 'unit-secret';
const { requireAuth, optionalAuth, requireRole } = await import(
  pathToFileURL(`${process.env.API_SRC}/middleware/auth.js`).href
);

const token = (claims, secret = 'unit-secret', options = {}) => jwt.sign(claims, secret, { expiresIn: '1h', ...options });
const request = (header) => ({ headers: header === undefined ? {} : { authorization: header }, get(name) { return this.headers[name.toLowerCase()]; } });

function run(guard, header) {
  const req = request(header);
  let passed = 'not called';
  guard(req, {}, (err) => (passed = err));
  return { status: passed?.status, message: passed?.message, user: req.user };
}

test('requireAuth takes a Bearer token in any case, and nothing else', () => {
  const good = token({ id: 4, email: 'a@b.c', name: 'Ann', role: 'admin' });
  assert.deepEqual(run(requireAuth, `Bearer ${good}`).user, { id: 4, email: 'a@b.c', name: 'Ann', role: 'admin' });
  assert.equal(run(requireAuth, `bearer   ${good}`).user.id, 4);
  const refused = [
    undefined,
    good,
    `Basic ${good}`,
    `Bearer ${token({ id: 4 }, 'forged')}`,
    `Bearer ${token({ id: 4 }, 'unit-secret', { expiresIn: -10 })}`,
    'Bearer not.a.token',
    `Bearer ${jwt.sign({ id: 4 }, '', { algorithm: 'none' })}`,
  ];
  for (const header of refused) {
    assert.deepEqual(run(requireAuth, header), { status: 401, message: 'Sign in required', user: undefined }, String(header));
  }
});

test('optionalAuth always continues', () => {
  assert.deepEqual(run(optionalAuth, undefined), { status: undefined, message: undefined, user: undefined });
  assert.equal(run(optionalAuth, `Bearer ${token({ id: 9 })}`).user.role, null);
});

test('requireRole: 401 without a user, 403 for another role, roles flattened', () => {
  const guard = requireRole(['admin'], 'staff');
  assert.equal(run(guard, undefined).status, 401);
  assert.deepEqual(run(guard, `Bearer ${token({ id: 1, role: 'customer' })}`), {
    status: 403,
    message: 'Your role cannot use this.',
    user: { id: 1, email: null, name: null, role: 'customer' },
  });
  assert.equal(run(guard, `Bearer ${token({ id: 1, role: 'staff' })}`).status, undefined);
  assert.equal(run(requireRole(), `Bearer ${token({ id: 1 })}`).status, undefined);
});
