// Owned by Velmora. Wraps an async route handler so that a rejected promise reaches the error
// handler instead of hanging the request.

export function asyncHandler(handler) {
  return (req, res, next) => Promise.resolve(handler(req, res, next)).catch(next);
}

export default asyncHandler;
