// Owned by Velmora. Route guards: requireAuth needs a valid session token, optionalAuth reads
// one when present, requireRole(...roles) also needs one of the roles.
import jwt from 'jsonwebtoken';

import { forbidden, unauthorized } from '../errors.js';

function userFrom(req) {
  const header = req.get('authorization') || '';
  const match = /^Bearer\s+(.+)$/i.exec(header);
  if (!match) return null;
  try {
    const claims = jwt.verify(match[1], process.env.JWT_SECRET);
    return { id: claims.id, email: claims.email, name: claims.name, role: claims.role ?? null };
  } catch {
    return null;
  }
}

export function requireAuth(req, res, next) {
  const user = userFrom(req);
  if (!user) return next(unauthorized());
  req.user = user;
  return next();
}

export function optionalAuth(req, res, next) {
  req.user = userFrom(req) ?? undefined;
  next();
}

export function requireRole(...roles) {
  return (req, res, next) =>
    requireAuth(req, res, (err) => {
      if (err) return next(err);
      if (roles.length > 0 && !roles.includes(req.user.role)) return next(forbidden());
      return next();
    });
}

export default requireAuth;
