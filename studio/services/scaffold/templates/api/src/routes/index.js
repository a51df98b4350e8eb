// Owned by Velmora. Mounts the page route files. Every .js file here is imported at start (a file
// that fails to load stops the API, as the build check shows); each page's file is mounted at
// /api/<page id> behind its access rule (access.g.js). The sign-in routes (auth.js) are open. A
// file without a rule (a page dropped from the plan) is not mounted, so it never turns public.
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { Router } from 'express';

import access from '../access.g.js';
import { requireAuth, requireRole } from '../middleware/auth.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const router = Router();

const files = readdirSync(here)
  .filter((name) => name.endsWith('.js') && name !== 'index.js')
  .sort();

// Loaded side by side, mounted in name order.
const loaded = await Promise.all(
  files.map((file) =>
    import(`./${file}`).catch((err) => {
      console.error(`[routes] ${file} failed to load`);
      throw err;
    }),
  ),
);

files.forEach((file, index) => {
  const pageRouter = loaded[index].default;
  const id = file.slice(0, -3);
  const rule = Object.prototype.hasOwnProperty.call(access, id) ? access[id] : undefined;
  if (id === 'auth') {
    router.use('/auth', pageRouter);
    return;
  }
  if (!rule) {
    console.warn(`[routes] ${file} has no access rule: not mounted.`);
    return;
  }
  const guards = [];
  if (rule.roles && rule.roles.length > 0) guards.push(requireAuth, requireRole(rule.roles));
  else if (rule.auth) guards.push(requireAuth);
  router.use(`/${id}`, ...guards, pageRouter);
});

export default router;
