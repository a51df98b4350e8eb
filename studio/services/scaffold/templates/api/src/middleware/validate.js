// Owned by Velmora. Request validation with Zod: validate(schema) checks req.body (or another
// part of the request) and answers 400 with one sentence per field.
import { z } from 'zod';

import { badRequest } from '../errors.js';

export { z };

export function fieldErrors(error) {
  const errors = {};
  for (const issue of error.issues) {
    const field = issue.path.join('.') || 'body';
    if (!(field in errors)) errors[field] = issue.message;
  }
  return errors;
}

export function validate(schema, part = 'body') {
  return (req, res, next) => {
    const result = schema.safeParse(req[part]);
    if (!result.success) return next(badRequest('Please check the highlighted fields.', fieldErrors(result.error)));
    req[part] = result.data;
    return next();
  };
}

export const optional = (schema) => schema.optional().nullable();

export const listQuery = z.object({
  page: z.coerce.number().int().min(1).default(1),
  limit: z.coerce.number().int().min(1).max(100).default(20),
  search: z.string().trim().optional(),
  sort: z.string().optional(),
  order: z.enum(['asc', 'desc']).default('asc'),
});

export default validate;
