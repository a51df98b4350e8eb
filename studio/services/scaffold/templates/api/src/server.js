// Owned by Velmora. The API's entry: the request pipeline, the signed-in user's own routes, and
// the page routes. Velmora rewrites this file when the base app is updated; put your own code in
// the page route files under src/routes/.
import sequelize from './db.js'; // first: it loads api/.env
import express from 'express';
import cors from 'cors';
import compression from 'compression';
import { rateLimit } from 'express-rate-limit';

import { errorHandler } from './errors.js';
import { asyncHandler } from './middleware/async.js';
import { requireAuth } from './middleware/auth.js';
import { changePassword, currentUser, updateProfile } from './auth/accounts.js';
import uploads, { UPLOAD_DIR } from './uploads/router.js';
import pageRoutes from './routes/index.js';

const env = process.env;

if (!env.JWT_SECRET) {
  console.error('JWT_SECRET is not set in api/.env, so nobody could sign in: the API does not start.');
  console.error('Open the project in Velmora to write the file again, or set JWT_SECRET yourself.');
  process.exit(1);
}

/** A number of the environment; `fallback` when it is missing or not a number. */
function setting(key, fallback) {
  const value = Number.parseInt(env[key] ?? '', 10);
  return Number.isFinite(value) && value >= 0 ? value : fallback;
}

/** A rate limit per client address, or none when its limit is 0. */
function limiter(limit, minutes, message, options = {}) {
  if (limit === 0) return null;
  return rateLimit({
    windowMs: minutes * 60 * 1000,
    limit,
    standardHeaders: 'draft-8',
    legacyHeaders: false,
    message: { message },
    ...options,
  });
}

const app = express();
app.disable('x-powered-by');
const proxies = setting('TRUST_PROXY', 0);
if (proxies > 0) app.set('trust proxy', proxies);

app.use(compression());
app.use(cors({ origin: env.CORS_ORIGIN || '*' }));

const apiLimit = limiter(setting('RATE_LIMIT_PER_MINUTE', 300), 1, 'Too many requests. Try again in a minute.', {
  skip: (req) => req.path === '/health',
});
const authLimit = limiter(setting('AUTH_RATE_LIMIT', 20), 15, 'Too many attempts. Try again in 15 minutes.', {
  skipSuccessfulRequests: true,
  skip: (req) => req.method === 'GET',
});
const codeLimit = limiter(setting('CODE_RATE_LIMIT', 5), 15, 'Too many codes asked for. Try again in 15 minutes.');
if (apiLimit) app.use('/api', apiLimit);
if (authLimit) app.use('/api/auth', authLimit);
if (codeLimit) app.post(['/api/auth/code', '/api/auth/forgot'], codeLimit);

app.use(express.json({ limit: '5mb' }));

app.get('/api/health', (req, res) => res.json({ ok: true }));
app.use(
  '/uploads',
  express.static(UPLOAD_DIR, {
    index: false,
    redirect: false,
    dotfiles: 'ignore',
    setHeaders: (res) => res.set('X-Content-Type-Options', 'nosniff'),
  }),
);

app.get('/api/auth/me', requireAuth, asyncHandler(async (req, res) => res.json(await currentUser(req))));
app.patch('/api/auth/me', requireAuth, asyncHandler(async (req, res) => res.json(await updateProfile(req))));
app.post(
  '/api/auth/me/password',
  requireAuth,
  asyncHandler(async (req, res) => {
    await changePassword(req);
    res.status(204).end();
  }),
);
app.use('/api/uploads', requireAuth, uploads);
app.use('/api', pageRoutes);

app.use((req, res) => {
  res.status(404).json({ message: `No route for ${req.method} ${req.path}` });
});
app.use(errorHandler);

const port = setting('PORT', 3000);
const server = app.listen(port, () => {
  console.log(`API listening on http://localhost:${port}/api`);
});

function stop() {
  server.close(() => sequelize.close().finally(() => process.exit(0)));
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
