// Owned by Velmora. Error answers: HttpError and its helpers for the page route files, and the
// handler that turns every error into a JSON answer with a `message` (and `errors`, one
// sentence per field, where fields are to blame). Velmora rewrites this file when the base app
// is updated.
import {
  DatabaseError,
  ForeignKeyConstraintError,
  UniqueConstraintError,
  ValidationError,
} from 'sequelize';
import { ZodError } from 'zod';

import { fieldErrors } from './middleware/validate.js';

export class HttpError extends Error {
  /** status: the HTTP status; errors: an optional map from field name to its sentence. */
  constructor(status, message, errors = undefined) {
    super(message);
    this.name = 'HttpError';
    this.status = status;
    this.errors = errors;
  }
}

export const badRequest = (message = 'Bad request', errors = undefined) => new HttpError(400, message, errors);
export const unauthorized = (message = 'Sign in required') => new HttpError(401, message);
export const forbidden = (message = 'Not allowed') => new HttpError(403, message);
export const notFound = (message = 'Not found') => new HttpError(404, message);

// What each database driver calls the failures a person can fix by changing what they sent.
const MISSING_VALUE = new Set(['ER_BAD_NULL_ERROR', 'ER_NO_DEFAULT_FOR_FIELD', '23502']);
const WRONG_TYPE = new Set([
  'ER_TRUNCATED_WRONG_VALUE',
  'ER_TRUNCATED_WRONG_VALUE_FOR_FIELD',
  'WARN_DATA_TRUNCATED',
  '22P02',
  '22007',
  '22008',
]);
const TOO_LONG = new Set(['ER_DATA_TOO_LONG', '22001']);

function driverCode(err) {
  return err?.original?.code ?? err?.parent?.code ?? err?.code;
}

function isNotNull(item) {
  return item.validatorKey === 'is_null' || /^notnull violation$/i.test(item.type ?? '');
}

/** The answer for an error: [status, body], and whether it is unexpected (to be logged). */
export function answerFor(err) {
  if (err instanceof HttpError) {
    const body = { message: err.message };
    if (err.errors) body.errors = err.errors;
    return [err.status, body];
  }
  if (err instanceof ZodError) {
    const errors = fieldErrors(err);
    return [400, { message: Object.values(errors).join(' '), errors }];
  }
  if (err instanceof UniqueConstraintError) {
    return [409, { message: 'A record with the same unique value already exists.' }];
  }
  if (err instanceof ForeignKeyConstraintError) {
    return [409, { message: 'This record is linked to other records, or points at one that does not exist.' }];
  }
  if (err instanceof ValidationError) {
    const messages = (err.errors ?? []).map((item) => (isNotNull(item) ? `${item.path} is required.` : item.message));
    return [400, { message: messages.length > 0 ? messages.join(' ') : 'Some fields are not valid.' }];
  }
  const code = err instanceof DatabaseError || err?.original || err?.parent ? driverCode(err) : undefined;
  if (MISSING_VALUE.has(code)) return [400, { message: 'A required field is missing.' }];
  if (WRONG_TYPE.has(code)) return [400, { message: 'A field has a value of the wrong type.' }];
  if (TOO_LONG.has(code)) return [400, { message: 'A value is too long for its field.' }];
  if (err?.type === 'entity.parse.failed') return [400, { message: 'The request body is not valid JSON.' }];
  if (err?.type === 'entity.too.large') return [413, { message: 'The request body is too large.' }];
  if (err?.name === 'MulterError') {
    if (err.code === 'LIMIT_FILE_SIZE') {
      const limit = Number(process.env.UPLOAD_MAX_MB) || 10;
      return [413, { message: `The file is larger than ${limit} MB.` }];
    }
    return [400, { message: 'Send one file in the field file.' }];
  }
  return [500, { message: 'Something went wrong on the server.' }, true];
}

// Express knows an error handler by its four parameters.
// eslint-disable-next-line no-unused-vars
export function errorHandler(err, req, res, next) {
  if (res.headersSent) return next(err);
  const [status, body, unexpected] = answerFor(err);
  if (unexpected) console.error(err);
  return res.status(status).json(body);
}
