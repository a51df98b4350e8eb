// Owned by Velmora. File uploads: POST /api/uploads stores one file and answers where it lies.
// (A placeholder that refuses uploads until the uploads module is written.)
import path from 'node:path';
import { Router } from 'express';

export const UPLOAD_DIR = path.resolve(process.env.UPLOAD_DIR || 'uploads');

const router = Router();

router.post('/', (req, res) => {
  res.status(501).json({ message: 'Uploads are not set up in this version of the base app.' });
});

export default router;
