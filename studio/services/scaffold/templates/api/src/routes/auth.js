// The sign-in page's routes, below /api/auth: signing in, registering, and the one-time code flows
// for signing in and resetting a password. Written once by Velmora; yours to change.
import { Router } from 'express';

import {
  AUTH_OPTIONS,
  COLUMNS,
  LOGIN_LABEL,
  checkPassword,
  createAccount,
  fields,
  findByLogin,
  requireFlow,
  resetPassword,
  sendResetCode,
  sendSignInCode,
  session,
  signInWithCode,
} from '../auth/accounts.js';
import { HttpError } from '../errors.js';
import { asyncHandler } from '../middleware/async.js';
import { validate, z } from '../middleware/validate.js';

const router = Router();
const CODE_SENT = 'If an account matches, a code is on its way.';

/** 404 before anything else when the app has the flow turned off. */
const flow = (name) => (req, res, next) => {
  try {
    requireFlow(name);
    next();
  } catch (err) {
    next(err);
  }
};

router.post(
  '/login',
  validate({ body: { login: fields.login, password: z.string({ error: 'Enter your password.' }).min(1, 'Enter your password.') } }),
  asyncHandler(async (req, res) => {
    const row = await findByLogin(req.body.login);
    if (!row || !(await checkPassword(req.body.password, row.get(COLUMNS.password)))) {
      throw new HttpError(401, `Wrong ${LOGIN_LABEL} or password.`);
    }
    res.json(session(row));
  }),
);

// What registration asks for: a name, a password, and each identifier the app registers with.
const registration = { name: z.string({ error: 'Enter your name.' }).trim().min(1, 'Enter your name.').max(100, 'Enter your name.'), password: fields.password };
for (const mode of AUTH_OPTIONS.registerWith) {
  if (COLUMNS[mode]) registration[mode] = fields[mode];
}

router.post(
  '/register',
  validate({ body: registration }),
  asyncHandler(async (req, res) => {
    const values = {};
    if (COLUMNS.name !== COLUMNS.email) values[COLUMNS.name] = req.body.name;
    for (const mode of ['email', 'username', 'phone']) {
      if (req.body[mode] !== undefined && COLUMNS[mode]) values[COLUMNS[mode]] = req.body[mode];
    }
    const row = await createAccount(values, req.body.password);
    res.status(201).json(session(row));
  }),
);

router.post(
  '/code',
  flow('sign-in'),
  validate({ body: { login: fields.login } }),
  asyncHandler(async (req, res) => {
    await sendSignInCode(req.body.login);
    res.status(202).json({ message: CODE_SENT });
  }),
);

router.post(
  '/code/verify',
  flow('sign-in'),
  validate({ body: { login: fields.login, code: fields.code } }),
  asyncHandler(async (req, res) => {
    res.json(await signInWithCode(req.body.login, req.body.code));
  }),
);

router.post(
  '/forgot',
  flow('reset'),
  validate({ body: { login: fields.login } }),
  asyncHandler(async (req, res) => {
    await sendResetCode(req.body.login);
    res.status(202).json({ message: CODE_SENT });
  }),
);

router.post(
  '/reset',
  flow('reset'),
  validate({ body: { login: fields.login, code: fields.code, password: fields.password } }),
  asyncHandler(async (req, res) => {
    res.json(await resetPassword(req.body.login, req.body.code, req.body.password));
  }),
);

export default router;
