// The error handler's answers, rule by rule, with the errors Sequelize, Zod and Express raise.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const load = (path) => import(pathToFileURL(`${process.env.API_SRC}/${path}`).href);
const { HttpError, badRequest, unauthorized, forbidden, notFound, errorHandler } = await load('errors.js');
const { z } = await load('middleware/validate.js');
const sequelize = await import('sequelize');

/** What errorHandler answers for `err`, as a stand-in Express response records it. */
function answer(err) {
  const sent = {};
  const res = {
    headersSent: false,
    status(code) {
      sent.status = code;
      return this;
    },
    json(body) {
      sent.body = body;
      return this;
    },
  };
  const logged = [];
  const original = console.error;
  console.error = (...args) => logged.push(args);
  try {
    errorHandler(err, {}, res, () => assert.fail('passed on'));
  } finally {
    console.error = original;
  }
  return { ...sent, logged: logged.length };
}

const driverError = (code) => new sequelize.DatabaseError(Object.assign(new Error(`driver ${code}`), { code }));

test('HttpError and its helpers answer their own status and message', () => {
  assert.deepEqual(answer(new HttpError(418, 'Short and stout')), { status: 418, body: { message: 'Short and stout' }, logged: 0 });
  assert.deepEqual(answer(badRequest('Bad', { name: 'Name is required.' })).body, {
    message: 'Bad',
    errors: { name: 'Name is required.' },
  });
  assert.deepEqual(
    [badRequest(), unauthorized(), forbidden(), notFound()].map((e) => [e.status, e.message]),
    [
      [400, 'Bad request'],
      [401, 'Sign in required'],
      [403, 'Not allowed'],
      [404, 'Not found'],
    ],
  );
});

test('a validation failure answers each field', () => {
  const result = z.object({ customer_id: z.number(), note: z.string().max(3) }).safeParse({ note: 'long' });
  assert.deepEqual(answer(result.error), {
    status: 400,
    body: {
      message: 'Customer is required. Note must be at most 3 characters.',
      errors: { customer_id: 'Customer is required.', note: 'Note must be at most 3 characters.' },
    },
    logged: 0,
  });
});

test('database errors a person can fix answer 400 or 409, by kind and by driver code', () => {
  const cases = [
    [new sequelize.UniqueConstraintError({ errors: [] }), 409, 'A record with the same unique value already exists.'],
    [new sequelize.ForeignKeyConstraintError({ parent: new Error('fk') }), 409,
      'This record is linked to other records, or points at one that does not exist.'],
    [new sequelize.ValidationError('bad', [
      new sequelize.ValidationErrorItem('name cannot be null', 'notNull violation', 'name', null, null, 'is_null'),
      new sequelize.ValidationErrorItem('Validation isEmail on email failed', 'Validation error', 'email', 'x', null, 'isEmail'),
    ]), 400, 'name is required. Validation isEmail on email failed'],
    [new sequelize.ValidationError('bad', []), 400, 'Some fields are not valid.'],
    [driverError('ER_BAD_NULL_ERROR'), 400, 'A required field is missing.'],
    [driverError('ER_NO_DEFAULT_FOR_FIELD'), 400, 'A required field is missing.'],
    [driverError('23502'), 400, 'A required field is missing.'],
    [driverError('ER_TRUNCATED_WRONG_VALUE_FOR_FIELD'), 400, 'A field has a value of the wrong type.'],
    [driverError('22P02'), 400, 'A field has a value of the wrong type.'],
    [driverError('22007'), 400, 'A field has a value of the wrong type.'],
    [driverError('ER_DATA_TOO_LONG'), 400, 'A value is too long for its field.'],
    [driverError('22001'), 400, 'A value is too long for its field.'],
  ];
  for (const [err, status, message] of cases) {
    assert.deepEqual(answer(err), { status, body: { message }, logged: 0 }, message);
  }
});

test('bodies that are not JSON or too large, and refused uploads, never answer 500', () => {
  const parse = Object.assign(new SyntaxError('Unexpected token'), { type: 'entity.parse.failed', status: 400 });
  assert.deepEqual(answer(parse).body, { message: 'The request body is not valid JSON.' });
  const large = Object.assign(new Error('request entity too large'), { type: 'entity.too.large', status: 413 });
  assert.deepEqual([answer(large).status, answer(large).body], [413, { message: 'The request body is too large.' }]);
  const tooBig = Object.assign(new Error('File too large'), { name: 'MulterError', code: 'LIMIT_FILE_SIZE' });
  assert.deepEqual([answer(tooBig).status, answer(tooBig).body], [413, { message: 'The file is larger than 10 MB.' }]);
  const extra = Object.assign(new Error('Unexpected field'), { name: 'MulterError', code: 'LIMIT_UNEXPECTED_FILE' });
  assert.deepEqual([answer(extra).status, answer(extra).body], [400, { message: 'Send one file in the field file.' }]);
});

test('anything else is logged and answers 500 without its details', () => {
  const result = answer(new TypeError('secret internals'));
  assert.deepEqual(result, { status: 500, body: { message: 'Something went wrong on the server.' }, logged: 1 });
  // A driver code on an error that is not the database's is not trusted.
  assert.equal(answer(Object.assign(new Error('x'), { code: '23502' })).status, 500);
});
