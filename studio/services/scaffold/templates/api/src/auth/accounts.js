// Owned by Velmora. The app's accounts: the table and columns named in api/.env, passwords,
// sessions, profiles and the one-time code flows. The sign-in routes (routes/auth.js) and the
// signed-in user's own routes use what this module exports.
import bcrypt from 'bcryptjs';
import jwt from 'jsonwebtoken';

import { HttpError, badRequest, notFound } from '../errors.js';
import { modelForTable, Op } from '../models/index.js';
import { z } from '../middleware/validate.js';
import { checkCode, issueCode } from './codes.js';
import { sendCode } from './messages.js';
import { AUTH_OPTIONS } from './options.g.js';

export { AUTH_OPTIONS };

const env = process.env;

export const COLUMNS = Object.freeze({
  table: env.AUTH_TABLE || 'users',
  id: env.AUTH_ID_COLUMN || 'id',
  email: env.AUTH_EMAIL_COLUMN || 'email',
  password: env.AUTH_PASSWORD_COLUMN || 'password_hash',
  name: env.AUTH_NAME_COLUMN || 'name',
  role: env.AUTH_ROLE_COLUMN || '',
  username: env.AUTH_USERNAME_COLUMN || '',
  phone: env.AUTH_PHONE_COLUMN || '',
  photo: env.AUTH_PHOTO_COLUMN || '',
});

/** The model of the accounts table. */
export function accounts() {
  const model = modelForTable(COLUMNS.table);
  if (!model) throw new HttpError(500, `The accounts table "${COLUMNS.table}" is missing from the database.`);
  return model;
}

function hasColumn(column) {
  const model = modelForTable(COLUMNS.table);
  return Boolean(column && model && Object.prototype.hasOwnProperty.call(model.getAttributes(), column));
}

/** The digits of the text, with a leading "+" kept. */
export function normalizePhone(text) {
  const value = String(text ?? '').trim();
  const digits = value.replace(/\D/g, '');
  return value.startsWith('+') ? `+${digits}` : digits;
}

const LABELS = { email: 'email', username: 'username', phone: 'phone number' };

function joinLabels(labels) {
  if (labels.length <= 1) return labels[0] ?? 'email';
  return `${labels.slice(0, -1).join(', ')} or ${labels[labels.length - 1]}`;
}

/** What people sign in with: the chosen identifiers whose column exists. */
export const LOGIN_WITH = Object.freeze(AUTH_OPTIONS.loginWith.filter((mode) => hasColumn(COLUMNS[mode])));
export const LOGIN_LABEL = joinLabels(LOGIN_WITH.map((mode) => LABELS[mode]));

const digitCount = (text) => normalizePhone(text).replace(/\D/g, '').length;

/** The validation of each account field, with its sentence. */
export const fields = Object.freeze({
  login: z.string({ error: `Enter your ${LOGIN_LABEL}.` }).trim().min(1, `Enter your ${LOGIN_LABEL}.`).max(255, `Enter your ${LOGIN_LABEL}.`),
  email: z.string({ error: 'Enter a valid email address.' }).trim().toLowerCase().pipe(z.email('Enter a valid email address.')),
  username: z
    .string({ error: 'A username needs at least 3 characters.' })
    .trim()
    .min(3, 'A username needs at least 3 characters.')
    .max(50, 'A username can have at most 50 characters.')
    .regex(/^[A-Za-z0-9._-]+$/, 'Use only letters, digits, dots, dashes and underscores.'),
  phone: z
    .string({ error: 'Enter a valid phone number.' })
    .trim()
    .max(32, 'Enter a valid phone number.')
    .refine((value) => digitCount(value) >= 6 && digitCount(value) <= 15, 'Enter a valid phone number.'),
  password: z
    .string({ error: 'The password must be at least 6 characters.' })
    .min(6, 'The password must be at least 6 characters.')
    .max(200, 'The password can have at most 200 characters.'),
  // Spaces people type between the digits do not count.
  code: z
    .string({ error: 'Enter the 6-digit code.' })
    .transform((value) => value.replace(/\s+/g, ''))
    .pipe(z.string().regex(/^\d{6}$/, 'Enter the 6-digit code.')),
});

export async function findById(id) {
  if (id === undefined || id === null) return null;
  return accounts().findOne({ where: { [COLUMNS.id]: id } });
}

export async function findByEmail(email) {
  const value = String(email ?? '').trim().toLowerCase();
  if (!value || !hasColumn(COLUMNS.email)) return null;
  return accounts().findOne({ where: { [COLUMNS.email]: value } });
}

/** The account a sign-in name belongs to, by each identifier people may sign in with. */
export async function findByLogin(login) {
  const text = String(login ?? '').trim();
  if (!text) return null;
  const conditions = [];
  for (const mode of LOGIN_WITH) {
    if (mode === 'email') conditions.push({ [COLUMNS.email]: text.toLowerCase() });
    if (mode === 'username') conditions.push({ [COLUMNS.username]: { [Op.in]: [...new Set([text, text.toLowerCase()])] } });
    if (mode === 'phone' && digitCount(text) >= 6) {
      conditions.push({ [COLUMNS.phone]: { [Op.in]: [...new Set([text, normalizePhone(text)])] } });
    }
  }
  if (conditions.length === 0) return null;
  return accounts().findOne({ where: { [Op.or]: conditions } });
}

const orNull = (value) => (value === undefined || value === null || value === '' ? null : value);

/** The account as the app sees it: every column but the password, plus the fixed keys. */
export function publicUser(row) {
  const values = typeof row?.get === 'function' ? row.get({ plain: true }) : { ...row };
  delete values[COLUMNS.password];
  const column = (name) => (name && Object.prototype.hasOwnProperty.call(values, name) ? orNull(values[name]) : null);
  const role = column(COLUMNS.role);
  return {
    ...values,
    id: values[COLUMNS.id],
    email: column(COLUMNS.email),
    name: column(COLUMNS.name),
    role: role === null ? null : String(role),
    username: column(COLUMNS.username),
    phone: column(COLUMNS.phone),
    photo: column(COLUMNS.photo),
  };
}

/** A session answer: a signed token and the public user. */
export function session(row) {
  const user = publicUser(row);
  const claims = { id: user.id, email: user.email, name: user.name, role: user.role };
  const token = jwt.sign(claims, env.JWT_SECRET, { expiresIn: env.JWT_EXPIRES_IN || '7d', algorithm: 'HS256' });
  return { token, user };
}

export async function hashPassword(password) {
  return bcrypt.hash(String(password), 10);
}

/** Whether the password matches the stored hash; PHP's $2y$ hashes are read as $2a$. */
export async function checkPassword(password, hash) {
  if (!hash || typeof hash !== 'string') return false;
  const stored = hash.startsWith('$2y$') ? `$2a$${hash.slice(4)}` : hash;
  try {
    return await bcrypt.compare(String(password ?? ''), stored);
  } catch {
    return false;
  }
}

export async function setPassword(row, password) {
  row.set(COLUMNS.password, await hashPassword(password));
  await row.save();
}

/** Tidies each identifier present in `values` and refuses one another account holds. */
async function claimIdentifiers(values, exceptId = undefined) {
  for (const mode of ['email', 'username', 'phone']) {
    const column = COLUMNS[mode];
    if (!hasColumn(column) || !(column in values)) continue;
    let value = values[column];
    if (value !== null && value !== undefined) value = String(value).trim();
    if (mode === 'email' && value) value = value.toLowerCase();
    if (mode === 'phone' && value) value = normalizePhone(value);
    values[column] = value ? value : null;
    if (!values[column]) continue;
    const where = { [column]: values[column] };
    if (exceptId !== undefined) where[COLUMNS.id] = { [Op.ne]: exceptId };
    if (await accounts().findOne({ where })) {
      const sentence = `An account with this ${LABELS[mode]} already exists.`;
      throw new HttpError(409, sentence, { [mode]: sentence });
    }
  }
}

/** A new account; the role only ever comes from `options.role`, never from the request. */
export async function createAccount(values, password, options = {}) {
  const row = { ...values };
  for (const column of [COLUMNS.id, COLUMNS.password, COLUMNS.role]) {
    if (column) delete row[column];
  }
  if (options.role !== undefined && hasColumn(COLUMNS.role)) row[COLUMNS.role] = options.role;
  await claimIdentifiers(row);
  row[COLUMNS.password] = await hashPassword(password);
  const created = await accounts().create(row);
  return (await findById(created.get(COLUMNS.id))) ?? created;
}

const FLOWS = {
  'sign-in': ['otpLogin', 'Signing in with a code'],
  reset: ['forgotPassword', 'Resetting a password'],
  password: ['changePassword', 'Changing the password'],
};

/** 404 when the app has the flow turned off. */
export function requireFlow(flow) {
  const [option, name] = FLOWS[flow];
  if (!AUTH_OPTIONS[option]) throw notFound(`${name} is not turned on for this app.`);
}

/** Where a code for the account goes: by SMS, by mail, or nowhere. */
function destination(row, login) {
  const phone = hasColumn(COLUMNS.phone) ? orNull(row.get(COLUMNS.phone)) : null;
  const email = hasColumn(COLUMNS.email) ? String(row.get(COLUMNS.email) ?? '') : '';
  if (phone && (normalizePhone(login) === normalizePhone(phone) || !email.includes('@'))) {
    return { channel: 'sms', to: String(phone) };
  }
  if (email.includes('@')) return { channel: 'email', to: email };
  return null;
}

async function sendCodeFor(purpose, login) {
  const row = await findByLogin(login);
  if (!row) return;
  const to = destination(row, login);
  if (!to) return;
  const code = await issueCode(`${purpose}:${row.get(COLUMNS.id)}`);
  if (!code) return;
  // Not awaited: how long delivery takes must not tell whether the account exists.
  Promise.resolve(sendCode({ ...to, code, purpose })).catch((err) => console.error(err));
}

async function verifiedAccount(purpose, login, code) {
  const row = await findByLogin(login);
  if (!row || !(await checkCode(`${purpose}:${row.get(COLUMNS.id)}`, code))) {
    const sentence = 'That code is wrong or has expired.';
    throw badRequest(sentence, { code: sentence });
  }
  return row;
}

export async function sendSignInCode(login) {
  requireFlow('sign-in');
  await sendCodeFor('sign-in', login);
}

export async function signInWithCode(login, code) {
  requireFlow('sign-in');
  return session(await verifiedAccount('sign-in', login, code));
}

export async function sendResetCode(login) {
  requireFlow('reset');
  await sendCodeFor('reset', login);
}

export async function resetPassword(login, code, password) {
  requireFlow('reset');
  const row = await verifiedAccount('reset', login, code);
  await setPassword(row, password);
  return session(row);
}

/** The signed-in user's account row; 404 when it was deleted since the token was made. */
async function signedInRow(req) {
  const row = await findById(req.user?.id);
  if (!row) throw notFound('This account no longer exists.');
  return row;
}

export async function currentUser(req) {
  return publicUser(await signedInRow(req));
}

const profileFields = z.object({
  name: z.string().trim().min(1, 'Enter your name.').max(100, 'Enter your name.').optional(),
  email: fields.email.optional(),
  username: z.union([z.literal(''), z.null(), fields.username]).optional(),
  phone: z.union([z.literal(''), z.null(), fields.phone]).optional(),
  photo: z.string().max(255).nullable().optional(),
});

export async function updateProfile(req) {
  const row = await signedInRow(req);
  const input = profileFields.parse(req.body ?? {});
  const values = {};
  if (input.name !== undefined && COLUMNS.name !== COLUMNS.email && hasColumn(COLUMNS.name)) values[COLUMNS.name] = input.name;
  if (input.email !== undefined && hasColumn(COLUMNS.email)) values[COLUMNS.email] = input.email;
  for (const key of ['username', 'phone', 'photo']) {
    if (input[key] !== undefined && hasColumn(COLUMNS[key])) values[COLUMNS[key]] = orNull(input[key]);
  }
  await claimIdentifiers(values, row.get(COLUMNS.id));
  if (Object.keys(values).length > 0) {
    row.set(values);
    await row.save();
  }
  return session(row);
}

const passwordFields = z.object({
  current_password: z.string({ error: 'Enter your current password.' }).min(1, 'Enter your current password.'),
  password: z
    .string({ error: 'The new password must be at least 6 characters.' })
    .min(6, 'The new password must be at least 6 characters.')
    .max(200, 'The new password can have at most 200 characters.'),
});

export async function changePassword(req) {
  requireFlow('password');
  const row = await signedInRow(req);
  const input = passwordFields.parse(req.body ?? {});
  if (!(await checkPassword(input.current_password, row.get(COLUMNS.password)))) {
    const sentence = 'That is not your current password.';
    throw badRequest(sentence, { current_password: sentence });
  }
  await setPassword(row, input.password);
}
