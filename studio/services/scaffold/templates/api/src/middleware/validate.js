// Owned by Velmora. Request validation with Zod. validate({ params, query, body }) checks those
// parts of the request (each a schema, or a plain object of field schemas) and replaces each with
// its parsed value; a failure answers 400 with one sentence per field (see errors.js). Messages
// read as sentences by default; a schema's own message always wins.
import { z } from 'zod';

export { z };

const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;
const NUMERIC = new Set(['number', 'int', 'bigint']);

/** The default message of a validation problem; undefined leaves Zod's own. */
function defaultMessage(issue) {
  switch (issue.code) {
    case 'invalid_type':
      if (issue.input === undefined) return 'Required';
      if (NUMERIC.has(issue.expected)) return 'Must be a number';
      if (issue.expected === 'date') return 'Must be a valid date';
      if (issue.expected === 'boolean') return 'Must be true or false';
      return `Must be a ${issue.expected}`;
    case 'too_small': {
      const bound = Number(issue.minimum);
      if (issue.origin === 'string') return bound === 1 ? 'Required' : `Must be at least ${plural(bound, 'character', 'characters')}`;
      if (issue.origin === 'array' || issue.origin === 'set') return `Must have at least ${plural(bound, 'item', 'items')}`;
      return issue.inclusive === false ? `Must be more than ${issue.minimum}` : `Must be at least ${issue.minimum}`;
    }
    case 'too_big': {
      const bound = Number(issue.maximum);
      if (issue.origin === 'string') return `Must be at most ${plural(bound, 'character', 'characters')}`;
      if (issue.origin === 'array' || issue.origin === 'set') return `Must have at most ${plural(bound, 'item', 'items')}`;
      return issue.inclusive === false ? `Must be less than ${issue.maximum}` : `Must be at most ${issue.maximum}`;
    }
    case 'invalid_format':
      return issue.format === 'email' ? 'Must be a valid email address' : `Must be a valid ${issue.format}`;
    case 'invalid_value':
      return `Must be one of: ${(issue.values ?? []).map(String).join(', ')}`;
    default:
      return undefined;
  }
}

z.config({ customError: defaultMessage });

/** "customer_id" -> "Customer", "firstName" -> "First name", "address.zip" -> "Address zip". */
export function fieldLabel(key) {
  const words = String(key)
    .replace(/_id$/i, '')
    .replace(/[_.]+/g, ' ')
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .trim()
    .toLowerCase();
  return words ? words[0].toUpperCase() + words.slice(1) : 'This field';
}

function sentence(key, message) {
  const text = String(message ?? '').trim();
  if (key === '_' || /[.!?]$/.test(text)) return text;
  const label = fieldLabel(key);
  if (text === 'Required') return `${label} is required.`;
  if (text.startsWith('Must ')) return `${label} ${text[0].toLowerCase()}${text.slice(1)}.`;
  return `${label}: ${text}.`;
}

/** One sentence per field of a ZodError, the first problem of each field winning; "_" is the whole. */
export function fieldErrors(error) {
  const errors = {};
  for (const issue of error?.issues ?? []) {
    const key = issue.path && issue.path.length > 0 ? issue.path.join('.') : '_';
    if (!(key in errors)) errors[key] = sentence(key, issue.message);
  }
  return errors;
}

const PARTS = ['params', 'query', 'body'];

function asSchema(shape) {
  if (shape == null) return null;
  return shape instanceof z.ZodType ? shape : z.object(shape);
}

function partsOf(spec) {
  if (spec instanceof z.ZodType) return { body: spec };
  const keys = Object.keys(spec ?? {});
  if (keys.length > 0 && keys.every((key) => PARTS.includes(key))) return spec;
  return { body: spec };
}

export function validate(spec) {
  const parts = partsOf(spec);
  const schemas = PARTS.map((part) => [part, asSchema(parts[part])]).filter(([, schema]) => schema);
  return (req, res, next) => {
    for (const [part, schema] of schemas) {
      const result = schema.safeParse(req[part] ?? {});
      if (!result.success) return next(result.error);
      // Express 4 lets a middleware replace req.query as it does req.body.
      req[part] = result.data;
    }
    return next();
  };
}

/** The schema optional: an empty text or null becomes null (clears the column); a missing key stays missing. */
export function optional(schema) {
  return z.preprocess((value) => (value === '' || value === null ? null : value), schema.nullable().optional());
}

const PLAIN_NAME = /^[A-Za-z_][A-Za-z0-9_]{0,63}$/;
const lastText = (value) => (Array.isArray(value) ? value[value.length - 1] : value);

/**
 * The query of a list endpoint: page, limit, search, sort and order, each falling back to its
 * default instead of failing; other keys are kept as text for the route's own filters.
 * listQuery(['name', 'created_at'], { limit: 50, sort: 'created_at', order: 'desc' })
 */
export function listQuery(sortable = [], defaults = {}) {
  const columns = [...sortable];
  const limitDefault = defaults.limit ?? 20;
  const sortDefault = defaults.sort ?? columns[0];
  const orderDefault = defaults.order ?? 'asc';
  const sort = columns.length > 0
    ? z.preprocess(lastText, z.enum(columns)).catch(sortDefault)
    : z.preprocess((value) => {
        const text = lastText(value);
        return typeof text === 'string' && PLAIN_NAME.test(text) ? text : undefined;
      }, z.string().optional());
  return z
    .object({
      page: z.preprocess(lastText, z.coerce.number().int().min(1)).catch(1),
      limit: z.preprocess(lastText, z.coerce.number().int().min(1).max(100)).catch(limitDefault),
      search: z.preprocess((value) => {
        const text = lastText(value);
        return typeof text === 'string' && text.trim() !== '' ? text.trim() : undefined;
      }, z.string().optional()),
      sort,
      order: z.preprocess((value) => String(lastText(value) ?? '').toLowerCase(), z.enum(['asc', 'desc'])).catch(orderDefault),
    })
    .catchall(z.preprocess((value) => String(lastText(value) ?? ''), z.string()))
    .transform((query) => Object.fromEntries(Object.entries(query).filter(([, value]) => value !== undefined)));
}

export default validate;
