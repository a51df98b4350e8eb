// api-env: RATE_LIMIT_PER_MINUTE=6
// api-env: AUTH_RATE_LIMIT=3
// api-env: CODE_RATE_LIMIT=2
// api-env: TRUST_PROXY=0
// Rate limits per client address, with small limits: health is never limited, only failed
// sign-ins count on /api/auth (GETs never do), every code request counts, and the answers carry
// the draft-8 headers only. With TRUST_PROXY 0 a forwarded address is ignored.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { api } from './support.mjs';

const forwarded = (address) => ({ headers: { 'X-Forwarded-For': address } });

test('health is never limited; the /api limit answers 429 with draft-8 headers', async () => {
  for (let i = 0; i < 10; ++i) assert.equal((await api('/api/health')).status, 200);
  const answers = [];
  for (let i = 0; i < 7; ++i) answers.push(await api('/api/catalog', forwarded(`203.0.113.${i}`)));
  // A forwarded address is not trusted: every request counts against the one real address.
  assert.deepEqual(answers.map((a) => a.status), [200, 200, 200, 200, 200, 200, 429]);
  const limited = answers[6];
  assert.deepEqual(limited.body, { message: 'Too many requests. Try again in a minute.' });
  assert.ok(limited.headers.get('ratelimit-policy'), 'no RateLimit-Policy header');
  assert.ok(limited.headers.get('ratelimit'), 'no RateLimit header');
  assert.equal(limited.headers.get('x-ratelimit-limit'), null);
  assert.equal(limited.headers.get('retry-after') !== null, true);
});
