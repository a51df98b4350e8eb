// Owned by Velmora. Wraps an async route handler so that a rejected promise (or a throw) reaches
// the error handler instead of leaving the request hanging.

export function asyncHandler(handler) {
  return (req, res, next) => {
    try {
      return Promise.resolve(handler(req, res, next)).catch(next);
    } catch (err) {
      return next(err);
    }
  };
}

export default asyncHandler;
