// Owned by Velmora. File uploads: POST /api/uploads stores one file (the field "file") under a
// name of its own and answers where it lies; GET /uploads/<name> serves it. Files a browser would
// run are refused, because they would be served from the API's own address.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Router } from 'express';
import multer from 'multer';

import { HttpError } from '../errors.js';

const packageDir = fileURLToPath(new URL('../../', import.meta.url));

/** Where uploads are stored: UPLOAD_DIR, relative to the API's folder, or its uploads/ folder. */
export const UPLOAD_DIR = path.resolve(packageDir, process.env.UPLOAD_DIR || 'uploads');
fs.mkdirSync(UPLOAD_DIR, { recursive: true });

const ALLOWED = new Set([
  '.jpg', '.jpeg', '.png', '.gif', '.webp', '.heic', '.bmp', '.pdf', '.txt', '.csv', '.md', '.rtf',
  '.doc', '.docx', '.xls', '.xlsx', '.ppt', '.pptx', '.odt', '.ods', '.zip', '.mp3', '.wav', '.m4a',
  '.mp4', '.mov', '.webm',
]);

/** The file's own extension, lower-cased, with only ".", a-z and 0-9 kept, at most 10 characters. */
function extensionOf(name) {
  return path.extname(String(name ?? '')).toLowerCase().replace(/[^.a-z0-9]/g, '').slice(0, 10);
}

const limitMb = Number(process.env.UPLOAD_MAX_MB) || 10;

const upload = multer({
  storage: multer.diskStorage({
    destination: UPLOAD_DIR,
    filename: (req, file, done) => done(null, `${Date.now()}-${crypto.randomBytes(6).toString('hex')}${extensionOf(file.originalname)}`),
  }),
  limits: { fileSize: limitMb * 1024 * 1024, files: 1 },
  fileFilter: (req, file, done) => {
    if (ALLOWED.has(extensionOf(file.originalname))) return done(null, true);
    return done(new HttpError(400, 'This type of file cannot be uploaded.'));
  },
});

const router = Router();

router.post('/', upload.single('file'), (req, res, next) => {
  if (!req.file) return next(new HttpError(400, 'Send one file in the field file.'));
  const stored = `/uploads/${req.file.filename}`;
  return res.status(201).json({
    path: stored,
    url: `${req.protocol}://${req.get('host')}${stored}`,
    name: req.file.originalname,
    size: req.file.size,
    type: req.file.mimetype,
  });
});

export default router;
