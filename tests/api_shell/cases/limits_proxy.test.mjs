// api-env: RATE_LIMIT_PER_MINUTE=2
// api-env: TRUST_PROXY=1
// Behind one trusted proxy, the client address comes from X-Forwarded-For: each client has its own
// allowance.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { api } from './support.mjs';

test('each forwarded client counts on its own', async () => {
  const from = (address) => api('/api/catalog', { headers: { 'X-Forwarded-For': address } });
  const first = [(await from('198.51.100.1')).status, (await from('198.51.100.1')).status, (await from('198.51.100.1')).status];
  assert.deepEqual(first, [200, 200, 429]);
  assert.equal((await from('198.51.100.2')).status, 200);
});
