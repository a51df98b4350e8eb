// Owned by Velmora. Mounts every page's route file (src/routes/<page id>.js) at /api/<page id>,
// behind the sign-in and role rules of the access table.
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { Router } from 'express';

import access from '../access.g.js';
import { requireAuth, requireRole } from '../middleware/auth.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const router = Router();

const pageFiles = readdirSync(here)
  .filter((name) => name.endsWith('.js') && name !== 'index.js')
  .sort();

for (const name of pageFiles) {
  const id = name.slice(0, -3);
  const { default: pageRouter } = await import(`./${name}`);
  const rule = access[id] ?? { auth: false, roles: [] };
  const guards = [];
  if (rule.roles && rule.roles.length > 0) guards.push(requireRole(...rule.roles));
  else if (rule.auth) guards.push(requireAuth);
  router.use(`/${id}`, ...guards, pageRouter);
}

export default router;
