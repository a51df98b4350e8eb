// What every case file shares: requests to the API under test, session tokens, and the API's
// console output. The driver (tst_api_shell.cpp) runs each case file against a fresh API process
// and sets API_URL, API_DIR, API_DB and API_LOG.
import { readFileSync, watch } from 'node:fs';
import path from 'node:path';
import dotenv from 'dotenv';
import jwt from 'jsonwebtoken';

export const API_URL = process.env.API_URL;
export const API_DIR = process.env.API_DIR;
/** pg or mysql. */
export const API_DB = process.env.API_DB;

/** What the driver put in the database besides the schema. */
export const FIXTURE = Object.freeze({ customerId: 1 });

/** The API's settings, as its .env holds them for this case file. */
export function apiEnv() {
  return dotenv.parse(readFileSync(path.join(API_DIR, '.env')));
}

/**
 * One request to the API. options: method, token (sent as a bearer token), json (sent as a JSON
 * body), body (sent as it is: text, Buffer, FormData...), headers.
 * Answers { status, body, headers, text }: body is the parsed JSON, or the text when it is not JSON.
 */
export async function api(pathname, { method, token, json, body, headers = {} } = {}) {
  const sent = { ...headers };
  if (token) sent.Authorization = `Bearer ${token}`;
  let payload = body;
  if (json !== undefined) {
    payload = JSON.stringify(json);
    sent['Content-Type'] ??= 'application/json';
  }
  const response = await fetch(new URL(pathname, API_URL), {
    method: method ?? (payload === undefined ? 'GET' : 'POST'),
    headers: sent,
    body: payload,
  });
  const text = await response.text();
  let parsed = text;
  try {
    parsed = text === '' ? null : JSON.parse(text);
  } catch {
    // not JSON: the text itself
  }
  return { status: response.status, body: parsed, headers: response.headers, text };
}

/**
 * A session token for a signed-in user, signed with the API's JWT_SECRET the way the API signs
 * its own. options go to jsonwebtoken (expiresIn, ...); secret replaces JWT_SECRET (a forged token).
 */
export function tokenFor({ id, email = null, name = null, role = null }, { secret, ...options } = {}) {
  return jwt.sign({ id, email, name, role }, secret ?? apiEnv().JWT_SECRET, { algorithm: 'HS256', expiresIn: '1h', ...options });
}

/** The API's console output (standard output and error) so far. */
export function apiLog() {
  return readFileSync(process.env.API_LOG, 'utf8');
}

/**
 * Resolves with the first match of `pattern` in the API's output, waiting for the output to grow
 * until it appears (a code is printed after its request is answered). Rejects, with the output so
 * far, after `guardMs`: a hang guard, so that a line that never comes fails the case instead of
 * keeping its process alive.
 */
export function waitForLog(pattern, guardMs = 15000) {
  return new Promise((resolve, reject) => {
    let watcher;
    let timer;
    let poll;
    const finish = (settle, value) => {
      watcher?.close();
      clearTimeout(timer);
      clearInterval(poll);
      settle(value);
    };
    const check = () => {
      const match = apiLog().match(pattern);
      if (match) finish(resolve, match);
      return Boolean(match);
    };
    if (check()) return;
    const recheck = () => {
      try {
        check();
      } catch (err) {
        finish(reject, err);
      }
    };
    watcher = watch(process.env.API_LOG, recheck);
    // The line may have come between the first look and the watch; and a watch can miss an
    // append, so look again now and then too.
    if (check()) return;
    poll = setInterval(recheck, 100);
    timer = setTimeout(() => finish(reject, new Error(`${pattern} never appeared in the API's output:\n${apiLog()}`)), guardMs);
  });
}
