// Owned by Velmora. Route guards. The session token comes from an "Authorization: Bearer <token>"
// header and is checked with JWT_SECRET; a token that is missing, malformed, forged or expired
// means nobody is signed in.
//   requireAuth          401 without a signed-in user
//   optionalAuth         sets req.user when there is one, and always continues
//   requireRole(...roles) 401 without a user, 403 when the user's role is not among the roles
import jwt from 'jsonwebtoken';

import { forbidden, unauthorized } from '../errors.js';

const BEARER = /^bearer\s+(\S+)\s*$/i;

/** The signed-in user of the request, or null. */
export function userFrom(req) {
  const match = BEARER.exec(req.get?.('authorization') ?? req.headers?.authorization ?? '');
  const secret = process.env.JWT_SECRET;
  if (!match || !secret) return null;
  try {
    const claims = jwt.verify(match[1], secret, { algorithms: ['HS256'] });
    if (claims == null || typeof claims !== 'object' || claims.id == null) return null;
    return { id: claims.id, email: claims.email ?? null, name: claims.name ?? null, role: claims.role ?? null };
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
  return next();
}

export function requireRole(...roles) {
  const allowed = new Set(roles.flat(Infinity).filter((role) => role != null && role !== ''));
  return (req, res, next) => {
    const user = userFrom(req);
    if (!user) return next(unauthorized());
    req.user = user;
    if (allowed.size > 0 && !allowed.has(user.role)) return next(forbidden('Your role cannot use this.'));
    return next();
  };
}

export default requireAuth;
