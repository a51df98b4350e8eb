// The baseline: a bare Express app that imports the generated API's packages and does the same
// work on the two measured routes (health, and the signed-in user read from the database), with
// the same middleware and rate limits, and nothing else.
import 'dotenv/config';
import express from 'express';
import cors from 'cors';
import compression from 'compression';
import { rateLimit } from 'express-rate-limit';
import jwt from 'jsonwebtoken';
import { DataTypes, Sequelize } from 'sequelize';
import 'bcryptjs';
import 'multer';
import 'nodemailer';
import 'zod';

const env = process.env;
const sequelize = new Sequelize(env.DB_NAME, env.DB_USER, env.DB_PASSWORD || undefined, {
  host: env.DB_HOST, port: Number(env.DB_PORT), dialect: 'postgres', logging: false,
});
const Users = sequelize.define('Users', {
  id: { type: DataTypes.INTEGER, primaryKey: true, autoIncrement: true },
  email: DataTypes.STRING(200),
  password_hash: DataTypes.STRING(100),
  name: DataTypes.STRING(100),
}, { tableName: 'users', timestamps: false });

const app = express();
app.use(compression());
app.use(cors({ origin: '*' }));
const limit = (n) => rateLimit({ windowMs: 60000, limit: n, standardHeaders: 'draft-8', legacyHeaders: false });
app.use('/api', limit(Number(env.RATE_LIMIT_PER_MINUTE)));
app.use('/api/auth', rateLimit({ windowMs: 900000, limit: Number(env.AUTH_RATE_LIMIT), skipSuccessfulRequests: true,
  standardHeaders: 'draft-8', legacyHeaders: false }));
app.use(express.json({ limit: '5mb' }));
app.get('/api/health', (req, res) => res.json({ ok: true }));
app.get('/api/auth/me', async (req, res) => {
  const token = /^bearer\s+(\S+)$/i.exec(req.get('authorization') ?? '')?.[1];
  let claims;
  try {
    claims = jwt.verify(token, env.JWT_SECRET, { algorithms: ['HS256'] });
  } catch {
    return res.status(401).json({ message: 'Sign in required' });
  }
  const row = await Users.findOne({ where: { id: claims.id } });
  const { password_hash: _, ...user } = row.get({ plain: true });
  return res.json(user);
});
const port = Number(env.PORT);
app.listen(port, () => console.log(`API listening on http://localhost:${port}/api`));
