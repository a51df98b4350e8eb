// The request pipeline around the page routes: health, the 404 fallback, broken JSON bodies.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { api } from './support.mjs';

test('health answers ok', async () => {
  const answer = await api('/api/health');
  assert.equal(answer.status, 200);
  assert.deepEqual(answer.body, { ok: true });
});

test('a path nothing serves gets the 404 fallback with its method and path', async () => {
  for (const [method, path, message] of [
    ['GET', '/api/nothing', 'No route for GET /api/nothing'],
    ['DELETE', '/api/health', 'No route for DELETE /api/health'],
    ['GET', '/elsewhere', 'No route for GET /elsewhere'],
  ]) {
    const answer = await api(path, { method });
    assert.equal(answer.status, 404, `${method} ${path}`);
    assert.deepEqual(answer.body, { message });
  }
});

test('a body that is not JSON answers 400, before any route sees it', async () => {
  const answer = await api('/api/catalog', {
    method: 'POST',
    body: '{"name": "half',
    headers: { 'Content-Type': 'application/json' },
  });
  assert.equal(answer.status, 400);
  assert.deepEqual(answer.body, { message: 'The request body is not valid JSON.' });
});

test('a body over 5 MB answers 413, never 500', async () => {
  const huge = await api('/api/catalog', { json: { note: 'x'.repeat(6 * 1024 * 1024) } });
  assert.deepEqual([huge.status, huge.body], [413, { message: 'The request body is too large.' }]);
});
