// Page route files behind the access table: sign-in and role guards, open pages, and a route
// file that has no rule (a page dropped from the plan), which is never mounted.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { api, apiLog, tokenFor } from './support.mjs';

const customer = { id: 7, email: 'cara@example.com', name: 'Cara', role: 'customer' };
const admin = { id: 8, email: 'ada@example.com', name: 'Ada', role: 'admin' };

test('a page that needs sign-in answers 401 without a valid token', async () => {
  const cases = [
    ['no token', {}],
    ['a forged token', { token: tokenFor(customer, { secret: 'not-the-secret' }) }],
    ['an expired token', { token: tokenFor(customer, { expiresIn: -10 }) }],
    ['a malformed header', { headers: { Authorization: 'Bearer' } }],
  ];
  for (const [what, options] of cases) {
    const answer = await api('/api/orders', options);
    assert.equal(answer.status, 401, what);
    assert.deepEqual(answer.body, { message: 'Sign in required' }, what);
  }
});

test('a signed-in user reaches a page that needs sign-in', async () => {
  const answer = await api('/api/orders', { token: tokenFor(customer) });
  assert.equal(answer.status, 200);
  assert.equal(typeof answer.body.total, 'number');
  assert.ok(Array.isArray(answer.body.items));
});

test('a page for some roles: 401 signed out, 403 for another role, open to its role', async () => {
  const signedOut = await api('/api/admin_area');
  assert.equal(signedOut.status, 401);
  assert.deepEqual(signedOut.body, { message: 'Sign in required' });

  for (const role of ['customer', null]) {
    const other = await api('/api/admin_area', { token: tokenFor({ ...customer, role }) });
    assert.equal(other.status, 403, `role ${role}`);
    assert.deepEqual(other.body, { message: 'Your role cannot use this.' });
  }

  const allowed = await api('/api/admin_area', { token: tokenFor(admin) });
  assert.equal(allowed.status, 200);
  assert.deepEqual(allowed.body, { ok: true });
});

test('a page that needs no sign-in is open', async () => {
  const answer = await api('/api/catalog');
  assert.equal(answer.status, 200);
  assert.deepEqual(answer.body, { public: true });
});

test('a route file without an access rule is not mounted, and the API says so', async () => {
  for (const options of [{}, { token: tokenFor(admin) }]) {
    const answer = await api('/api/orphan', options);
    assert.equal(answer.status, 404);
    assert.deepEqual(answer.body, { message: 'No route for GET /api/orphan' });
  }
  assert.match(apiLog(), /\[routes\] orphan\.js has no access rule: not mounted\./);
});
