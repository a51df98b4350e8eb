// Owned by Velmora. One-time codes for signing in and resetting passwords, kept in this
// process's memory. (A placeholder until the accounts module is written.)
import { HttpError } from '../errors.js';

export async function issueCode() {
  throw new HttpError(501, 'One-time codes are not set up in this version of the base app.');
}

export async function checkCode() {
  throw new HttpError(501, 'One-time codes are not set up in this version of the base app.');
}
