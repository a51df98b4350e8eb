// api-env: RATE_LIMIT_PER_MINUTE=0
// api-env: AUTH_RATE_LIMIT=0
// api-env: CODE_RATE_LIMIT=2
// The code limit: every request for a code counts, whatever it answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { api } from './support.mjs';

test('code requests count whatever they answer', async () => {
  const forgot = () => api('/api/auth/forgot', { json: { login: 'someone@example.com' } });
  const code = () => api('/api/auth/code', { json: { login: 'someone@example.com' } });
  assert.deepEqual([(await forgot()).status, (await code()).status], [202, 202]);
  const limited = await forgot();
  assert.deepEqual([limited.status, limited.body], [429, { message: 'Too many codes asked for. Try again in 15 minutes.' }]);
  // Other sign-in routes are not code requests.
  assert.equal((await api('/api/auth/login', { json: { login: 'x@y.z', password: 'whatever' } })).status, 401);
});
