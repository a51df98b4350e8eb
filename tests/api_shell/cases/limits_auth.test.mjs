// api-env: RATE_LIMIT_PER_MINUTE=0
// api-env: AUTH_RATE_LIMIT=3
// api-env: CODE_RATE_LIMIT=0
// The sign-in limit: only failed requests to /api/auth count, never GETs and never successes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { api } from './support.mjs';

test('failed sign-ins lock /api/auth out; successes and GETs never count', async () => {
  // GETs (here unauthorised) never count, nor do answered requests (a code request answers 202).
  for (let i = 0; i < 5; ++i) assert.equal((await api('/api/auth/me')).status, 401);
  for (let i = 0; i < 5; ++i) assert.equal((await api('/api/auth/code', { json: { login: 'someone@example.com' } })).status, 202);
  const wrong = { json: { login: 'nobody@example.com', password: 'wrong-password' } };
  const statuses = [];
  for (let i = 0; i < 4; ++i) statuses.push((await api('/api/auth/login', wrong)).status);
  assert.deepEqual(statuses, [401, 401, 401, 429]);
  const locked = await api('/api/auth/login', wrong);
  assert.deepEqual(locked.body, { message: 'Too many attempts. Try again in 15 minutes.' });
  // Outside /api/auth nothing is limited (the /api limit is off here).
  assert.equal((await api('/api/catalog')).status, 200);
});
