// Owned by Velmora. The API's entry: loads api/.env, builds the request pipeline and listens.
// Velmora rewrites this file when the base app is updated; put your own code in the page route
// files under src/routes/.
import 'dotenv/config';
import express from 'express';
import cors from 'cors';
import compression from 'compression';

import { errorHandler } from './errors.js';
import pageRoutes from './routes/index.js';

const app = express();
app.disable('x-powered-by');
const proxies = Number(process.env.TRUST_PROXY) || 0;
if (proxies > 0) app.set('trust proxy', proxies);

app.use(compression());
app.use(cors({ origin: process.env.CORS_ORIGIN || '*' }));
app.use(express.json({ limit: '5mb' }));

app.get('/api/health', (req, res) => res.json({ ok: true }));
app.use('/api', pageRoutes);

app.use((req, res) => {
  res.status(404).json({ message: `No route for ${req.method} ${req.path}` });
});
app.use(errorHandler);

const port = Number(process.env.PORT) || 3000;
app.listen(port, () => {
  console.log(`API listening on http://localhost:${port}/api`);
});
