// The sign-in page's routes: POST /api/auth/login and /api/auth/register. Written once by
// Velmora; yours to change. (A placeholder until the accounts module is written.)
import { Router } from 'express';

const router = Router();

router.post('/login', (req, res) => {
  res.status(501).json({ message: 'Sign-in is not set up in this version of the base app.' });
});

router.post('/register', (req, res) => {
  res.status(501).json({ message: 'Sign-in is not set up in this version of the base app.' });
});

export default router;
