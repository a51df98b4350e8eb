// A page's routes on the real database: the error handler's rules triggered by what the database
// itself refuses, and request bodies that are not JSON or too large.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FIXTURE, api, tokenFor } from './support.mjs';

const token = tokenFor({ id: 1, email: 'staff@example.com', name: 'Staff' });
const order = (fields) => api('/api/orders', { token, json: { customer_id: FIXTURE.customerId, ...fields } });

test('a valid order is stored and listed', async () => {
  const created = await order({ reference: 'R-1', total: 12.5 });
  assert.ok([200, 201].includes(created.status), JSON.stringify(created.body));
  const list = await api('/api/orders?limit=500&page=0&order=up', { token });
  assert.equal(list.status, 200);
  assert.ok(Array.isArray(list.body.items));
  assert.ok(list.body.items.some((row) => row.reference === 'R-1'));
});

test('the database refuses, and each refusal is a sentence', async () => {
  const cases = [
    [{ reference: 'R-1' }, 409, 'A record with the same unique value already exists.'],
    [{ reference: 'R-2', customer_id: 999999 }, 409, 'This record is linked to other records, or points at one that does not exist.'],
    [{ reference: 'R-3', note: 'x'.repeat(40) }, 400, 'A value is too long for its field.'],
  ];
  for (const [fields, status, message] of cases) {
    const answer = await order(fields);
    assert.deepEqual([answer.status, answer.body], [status, { message }], JSON.stringify(fields));
  }
});

test('a missing field is named in a sentence under it', async () => {
  const answer = await api('/api/orders', { token, json: { reference: 'R-4' } });
  assert.deepEqual([answer.status, answer.body], [
    400,
    { message: 'Customer is required.', errors: { customer_id: 'Customer is required.' } },
  ]);
});

test('bodies that are not JSON or larger than 5 MB', async () => {
  const broken = await api('/api/orders', { token, body: '{"reference": ', headers: { 'Content-Type': 'application/json' } });
  assert.deepEqual([broken.status, broken.body], [400, { message: 'The request body is not valid JSON.' }]);
  const huge = await order({ reference: 'R-5', note: 'x'.repeat(6 * 1024 * 1024) });
  assert.deepEqual([huge.status, huge.body], [413, { message: 'The request body is too large.' }]);
});

test('unknown rows and routes', async () => {
  assert.equal((await api('/api/orders/999999', { token })).status, 404);
  const unknown = await api('/api/orders/1/nothing', { token, method: 'DELETE' });
  assert.deepEqual([unknown.status, unknown.body], [404, { message: 'No route for DELETE /api/orders/1/nothing' }]);
});
