// Validation: default messages, field sentences and labels, validate() on a request, optional,
// and the list query.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const { z, validate, fieldErrors, fieldLabel, optional, listQuery } = await import(
  pathToFileURL(`${process.env.API_SRC}/middleware/validate.js`).href
);

const errorsOf = (schema, value) => fieldErrors(schema.safeParse(value).error);

test('default messages read as sentences, and a schema of its own wins', () => {
  const schema = z.object({
    name: z.string().min(1),
    nick: z.string().min(3),
    pin: z.string().min(1).max(1),
    age: z.number().int().min(18),
    score: z.number().gt(0).lt(10),
    tags: z.array(z.string()).min(2).max(3),
    email: z.email(),
    site: z.url(),
    born: z.date(),
    active: z.boolean(),
    size: z.enum(['s', 'm', 'l']),
    code: z.string().min(6, 'Enter the 6-digit code.'),
  });
  assert.deepEqual(
    errorsOf(schema, {
      name: '',
      nick: 'ab',
      pin: 'xy',
      age: 12.5,
      score: 0,
      tags: ['a'],
      email: 'nope',
      site: 'nope',
      born: 'x',
      active: 'yes',
      size: 'xl',
      code: '1',
    }),
    {
      name: 'Name is required.',
      nick: 'Nick must be at least 3 characters.',
      pin: 'Pin must be at most 1 character.',
      age: 'Age must be a number.',
      score: 'Score must be more than 0.',
      tags: 'Tags must have at least 2 items.',
      email: 'Email must be a valid email address.',
      site: 'Site must be a valid url.',
      born: 'Born must be a valid date.',
      active: 'Active must be true or false.',
      size: 'Size must be one of: s, m, l.',
      code: 'Enter the 6-digit code.',
    },
  );
  assert.deepEqual(errorsOf(z.object({ total: z.number().max(5), missing: z.string() }), { total: 6 }), {
    total: 'Total must be at most 5.',
    missing: 'Missing is required.',
  });
  assert.deepEqual(errorsOf(z.object({ n: z.number().lt(5) }), { n: 5 }), { n: 'N must be less than 5.' });
  assert.deepEqual(errorsOf(z.string(), 5), { _: 'Must be a string' });
  assert.deepEqual(errorsOf(z.object({ word: z.string().refine(() => false, 'odd') }), { word: 'x' }), { word: 'Word: odd.' });
});

test('labels come from the field key', () => {
  assert.deepEqual(
    ['customer_id', 'firstName', 'address.zip', 'unit_price', 'ID'].map(fieldLabel),
    ['Customer', 'First name', 'Address zip', 'Unit price', 'Id'],
  );
});

test('validate parses params, query and body in order and replaces them', () => {
  const handler = validate({
    params: { id: z.coerce.number().int() },
    query: listQuery(['name']),
    body: { name: z.string().trim().min(1) },
  });
  const req = { params: { id: '7' }, query: { page: '2', tag: 'red' }, body: { name: '  Ann ', extra: 1 } };
  let passed;
  handler(req, {}, (err) => (passed = err));
  assert.equal(passed, undefined);
  assert.deepEqual(req.params, { id: 7 });
  assert.deepEqual(req.query, { page: 2, limit: 20, sort: 'name', order: 'asc', tag: 'red' });
  assert.deepEqual(req.body, { name: 'Ann' });

  // The first failing part goes to the error handler, untouched parts stay as they were.
  const failing = { params: { id: 'x' }, query: {}, body: {} };
  handler(failing, {}, (err) => (passed = err));
  assert.deepEqual(fieldErrors(passed), { id: 'Id must be a number.' });

  // A bare schema, or a plain object of fields, is the body.
  const body = { body: {} };
  validate(z.object({ a: z.string() }))(body, {}, (err) => (passed = err));
  assert.deepEqual(fieldErrors(passed), { a: 'A is required.' });
  validate({ title: z.string() })({ body: { title: 't' } }, {}, (err) => (passed = err));
  assert.equal(passed, undefined);
});

test('optional clears with empty text or null and leaves a missing key alone', () => {
  const schema = z.object({ phone: optional(z.string().min(6)) });
  assert.deepEqual(schema.parse({ phone: '' }), { phone: null });
  assert.deepEqual(schema.parse({ phone: null }), { phone: null });
  assert.deepEqual(schema.parse({}), {});
  assert.deepEqual(errorsOf(schema, { phone: '123' }), { phone: 'Phone must be at least 6 characters.' });
});

test('a list query falls back to its defaults instead of failing', () => {
  const parse = (sortable, defaults, query) => listQuery(sortable, defaults).parse(query);
  assert.deepEqual(parse(['name', 'total'], {}, { limit: '500', page: '0', order: 'up', sort: 'secret' }), {
    page: 1,
    limit: 20,
    sort: 'name',
    order: 'asc',
  });
  assert.deepEqual(parse(['name', 'total'], { limit: 50, sort: 'total', order: 'desc' }, { limit: 'x', search: '  ' }), {
    page: 1,
    limit: 50,
    sort: 'total',
    order: 'desc',
  });
  assert.deepEqual(parse(['name'], {}, { page: '3', limit: '10', search: ' bob ', sort: 'name', order: 'DESC', status: 'open' }), {
    page: 3,
    limit: 10,
    search: 'bob',
    sort: 'name',
    order: 'desc',
    status: 'open',
  });
  // Without sortable columns, only a plain name is kept as sort.
  assert.equal(parse([], {}, { sort: 'created_at' }).sort, 'created_at');
  assert.equal(parse([], {}, { sort: 'name; DROP TABLE users' }).sort, undefined);
  assert.equal(parse([], {}, { sort: 'a'.repeat(65) }).sort, undefined);
});
