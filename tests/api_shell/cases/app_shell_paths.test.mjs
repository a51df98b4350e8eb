// Every request the app shell makes reaches a route of the API: each path the shell's templates
// give to ApiClient (get, post, put, patch, delete, upload) is sent with its method and must get
// an answer of some route, never the 404 fallback "No route for ...". The paths are read from the
// templates themselves (APP_SHELL_DIR), so a renamed or mistyped path in either side fails here.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { api, tokenFor } from './support.mjs';

const SHELL_DIR = process.env.APP_SHELL_DIR;
const METHODS = { get: 'GET', post: 'POST', put: 'PUT', patch: 'PATCH', delete: 'DELETE', upload: 'POST' };
// The client itself forwards the path it is given.
const CLIENT_FILE = path.join('core', 'api_client.dart');

function dartFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return dartFiles(full);
    return entry.name.endsWith('.dart') ? [full] : [];
  });
}

/** The shell's requests: { call, method, path, files }, one per call and path; and the calls
 * whose path is not a plain literal (they cannot be checked, so they count as a failure). */
function shellRequests() {
  const found = new Map();
  const unreadable = [];
  for (const file of dartFiles(SHELL_DIR)) {
    const relative = path.relative(SHELL_DIR, file);
    if (relative === CLIENT_FILE) continue;
    // Comment lines may show examples; only code counts.
    const code = readFileSync(file, 'utf8')
      .split('\n')
      .map((line) => (line.trimStart().startsWith('//') ? '' : line))
      .join('\n');
    for (const match of code.matchAll(/\.(get|post|put|patch|delete|upload)\(\s*([^\s)][^,)]*)/g)) {
      const [, call, argument] = match;
      const literal = /^(['"])(\/[^'"]*)\1$/.exec(argument.trim());
      const line = code.slice(0, match.index).split('\n').length;
      if (!literal || literal[2].includes('$')) {
        unreadable.push(`${relative}:${line}: ${call}(${argument.trim()}`);
        continue;
      }
      const key = `${call} ${literal[2]}`;
      const entry = found.get(key) ?? { call, method: METHODS[call], path: literal[2], files: new Set() };
      entry.files.add(`${relative}:${line}`);
      found.set(key, entry);
    }
  }
  return { requests: [...found.values()], unreadable };
}

/** Sends one request as the shell would: signed in, with a JSON body for writes, one file for an upload. */
function send(request, token) {
  const url = `/api${request.path}`;
  if (request.call === 'upload') {
    const form = new FormData();
    form.append('file', new Blob(['probe'], { type: 'text/plain' }), 'probe.txt');
    return api(url, { method: 'POST', token, body: form });
  }
  if (request.method === 'GET' || request.method === 'DELETE') return api(url, { method: request.method, token });
  return api(url, { method: request.method, token, json: {} });
}

const isFallback = (answer) => typeof answer.body?.message === 'string' && answer.body.message.startsWith('No route for');

assert.ok(SHELL_DIR, 'APP_SHELL_DIR names the app shell templates');
const { requests, unreadable } = shellRequests();
// An account that does not exist: guards let the request in, and every route answers something.
const token = tokenFor({ id: 2147480000, email: 'probe@example.com', name: 'Probe' });

test('every API call of the shell names its path as a literal', () => {
  assert.deepEqual(unreadable, []);
  const names = requests.map((request) => `${request.call} ${request.path}`);
  // The reading must find the calls at all: the session check and the upload are always there.
  for (const expected of ['get /auth/me', 'post /auth/login', 'upload /uploads']) {
    assert.ok(names.includes(expected), `${expected} among ${names.join(', ')}`);
  }
});

test('a path without a route is told apart', async () => {
  assert.ok(isFallback(await send({ call: 'post', method: 'POST', path: '/auth/no-such-thing' }, token)));
});

for (const request of requests) {
  test(`${request.method} ${request.path} (${[...request.files].join(', ')}) reaches a route`, async () => {
    const answer = await send(request, token);
    assert.ok(!isFallback(answer), `${answer.status} ${JSON.stringify(answer.body)}`);
  });
}
