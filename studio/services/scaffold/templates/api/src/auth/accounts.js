// Owned by Velmora. The accounts of the app: the table and columns from api/.env, sessions,
// passwords and one-time codes. (A placeholder until the accounts module is written; every call
// that needs it says so.)
import { AUTH_OPTIONS } from './options.g.js';
import { HttpError } from '../errors.js';

export { AUTH_OPTIONS };

const env = process.env;

export const COLUMNS = Object.freeze({
  table: env.AUTH_TABLE || 'users',
  id: env.AUTH_ID_COLUMN || 'id',
  email: env.AUTH_EMAIL_COLUMN || 'email',
  password: env.AUTH_PASSWORD_COLUMN || 'password_hash',
  name: env.AUTH_NAME_COLUMN || 'name',
  role: env.AUTH_ROLE_COLUMN || '',
  username: env.AUTH_USERNAME_COLUMN || '',
  phone: env.AUTH_PHONE_COLUMN || '',
  photo: env.AUTH_PHOTO_COLUMN || '',
});

export const LOGIN_WITH = AUTH_OPTIONS.loginWith;
export const LOGIN_LABEL = 'Email';
export const fields = Object.freeze([]);

const notYet = () => {
  throw new HttpError(501, 'Accounts are not set up in this version of the base app.');
};

export const accounts = () => notYet();
export const normalizePhone = (phone) => String(phone ?? '').replace(/[^+\d]/g, '');
export const findByEmail = async () => notYet();
export const findById = async () => notYet();
export const findByLogin = async () => notYet();
export const publicUser = (row) => row;
export const session = () => notYet();
export const hashPassword = async () => notYet();
export const checkPassword = async () => notYet();
export const setPassword = async () => notYet();
export const createAccount = async () => notYet();
export const sendSignInCode = async () => notYet();
export const signInWithCode = async () => notYet();
export const sendResetCode = async () => notYet();
export const resetPassword = async () => notYet();
export const currentUser = async () => notYet();
export const updateProfile = async () => notYet();
export const changePassword = async () => notYet();
