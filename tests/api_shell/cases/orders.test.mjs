// A page's list and create routes, written as the AI writes them, on the real database: the
// validation sentences, and the database's own refusals answered by their rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { API_DB, FIXTURE, api, tokenFor } from './support.mjs';

const token = tokenFor({ id: 1, email: 'cara@example.com', name: 'Cara', role: 'customer' });
const order = (fields) => ({ customer_id: FIXTURE.customerId, reference: 'R-1', total: 12.5, ...fields });

test('an order is created, then listed and read back', async () => {
  const created = await api('/api/orders', { token, json: order({ reference: 'R-100', note: 'gift' }) });
  assert.equal(created.status, 201, created.text);
  assert.equal(created.body.reference, 'R-100');

  const listed = await api('/api/orders?search=R-100&sort=total&order=desc&limit=oops', { token });
  assert.equal(listed.status, 200, listed.text);
  assert.equal(listed.body.total, 1);
  assert.deepEqual(listed.body.items.map((item) => item.reference), ['R-100']);

  const read = await api(`/api/orders/${created.body.id}`, { token });
  assert.equal(read.status, 200);
  assert.equal(read.body.note, 'gift');

  const missing = await api('/api/orders/999999', { token });
  assert.equal(missing.status, 404);
  assert.deepEqual(missing.body, { message: 'This order does not exist.' });
});

test('a body the route does not accept answers 400 with one sentence per field', async () => {
  const answer = await api('/api/orders', { token, json: { reference: '', total: 'many' } });
  assert.equal(answer.status, 400);
  assert.deepEqual(answer.body.errors, {
    customer_id: 'Customer is required.',
    reference: 'Reference is required.',
    total: 'Total must be a number.',
  });
  assert.equal(answer.body.message, Object.values(answer.body.errors).join(' '));
});

test('what the database refuses gets its rule, never a 500', async () => {
  assert.equal((await api('/api/orders', { token, json: order({ reference: 'R-200' }) })).status, 201);
  const cases = [
    ['a taken unique value', order({ reference: 'R-200' }), 409, 'A record with the same unique value already exists.'],
    ['a missing linked row', order({ reference: 'R-201', customer_id: 999999 }), 409,
      'This record is linked to other records, or points at one that does not exist.'],
    ['a value too long for its column', order({ reference: 'R-202', note: 'x'.repeat(11) }), 400,
      'A value is too long for its field.'],
  ];
  for (const [what, body, status, message] of cases) {
    const answer = await api('/api/orders', { token, json: body });
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
    assert.deepEqual(answer.body, { message }, what);
  }
});

test('an id of the wrong type is answered by the database rule', { skip: API_DB !== 'pg' && 'MySQL compares it as 0' }, async () => {
  const answer = await api('/api/orders/abc', { token });
  assert.equal(answer.status, 400);
  assert.deepEqual(answer.body, { message: 'A field has a value of the wrong type.' });
});

test('a value the database requires and nobody sent is named by the database rule', async () => {
  const answer = await api('/api/orders/bare', { token, json: { reference: 'BARE-1' } });
  assert.deepEqual([answer.status, answer.body], [400, { message: 'A required field is missing.' }]);
});
