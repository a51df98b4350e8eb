// Accounts end to end: registering, signing in by each identifier, the signed-in user's own
// routes, and signing in or resetting a password with a one-time code read from the API's console.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import bcrypt from 'bcryptjs';

import { API_DIR, api, apiLog, tokenFor, waitForLog } from './support.mjs';

const models = await import(pathToFileURL(path.join(API_DIR, 'src/models/index.js')).href);
const Users = models.modelForTable('users');
after(() => models.sequelize.close());

// A hang guard for the flows that wait on the API's console, not a measure of anything.
const guard = { timeout: 10000 };

const { AUTH_OPTIONS } = await import(pathToFileURL(path.join(API_DIR, 'src/auth/options.g.js')).href);
let registered = 0;
/** Registers as the app's form would: every identifier the app registers with, unique ones. */
function register(fields) {
  registered += 1;
  const local = String(fields.email ?? `user${registered}`).trim().split('@')[0].toLowerCase();
  const extra = {};
  if (AUTH_OPTIONS.registerWith.includes('username')) extra.username = `${local}_${registered}`;
  if (AUTH_OPTIONS.registerWith.includes('phone')) extra.phone = `+1555${String(1000000 + registered)}`;
  return api('/api/auth/register', { json: { password: 'secret1', ...extra, ...fields } });
}
const login = (name, password = 'secret1') => api('/api/auth/login', { json: { login: name, password } });
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** The console's line for a code sent to `to` (no mail or SMS is set up, so it is printed). */
const codeLine = (to, use) =>
  new RegExp(`code for ${escape(to)} is shown here\\.[^\\n]*\\n[^\\n]*code is (\\d{6})\\. Use it to ${use}`, 'g');
const codesFor = (to, use) => [...apiLog().matchAll(codeLine(to, use))].map((match) => match[1]);
const nextCode = async (to, use) => (await waitForLog(new RegExp(codeLine(to, use).source)))[1];

test('registering gives a session; a taken email is refused under its field; no role from the request', async () => {
  const first = await register({ name: 'Ann', email: ' Ann@Example.com ', role: 'admin' });
  assert.equal(first.status, 201, JSON.stringify(first.body));
  assert.ok(first.body.token);
  assert.equal(first.body.user.email, 'ann@example.com');
  assert.equal(first.body.user.role, null);
  assert.equal(first.body.user.password_hash, undefined);
  const stored = await Users.findOne({ where: { email: 'ann@example.com' } });
  assert.equal(stored.get('role'), null);
  assert.ok(await bcrypt.compare('secret1', stored.get('password_hash')));

  const again = await register({ name: 'Ann 2', email: 'ANN@example.com' });
  assert.equal(again.status, 409);
  assert.deepEqual(again.body.errors, { email: 'An account with this email already exists.' });

  const missing = await api('/api/auth/register', { json: { email: 'x@y.z' } });
  assert.equal(missing.status, 400);
  assert.equal(missing.body.errors.name, 'Enter your name.');
  assert.equal(missing.body.errors.password, 'The password must be at least 6 characters.');
});

test('signing in by email, username or phone; a wrong password says what to check', async () => {
  const { body } = await register({ name: 'Bob', email: 'bob@example.com' });
  const profile = await api('/api/auth/me', { method: 'PATCH', token: body.token, json: { username: 'bobby', phone: '+1 (555) 010-0200' } });
  assert.equal(profile.status, 200, JSON.stringify(profile.body));
  assert.equal(profile.body.user.phone, '+15550100200');
  for (const name of ['bob@example.com', ' BOB@example.com', 'bobby', '+15550100200']) {
    assert.equal((await login(name)).status, 200, name);
  }
  const wrong = await login('bob@example.com', 'nope-nope');
  assert.deepEqual([wrong.status, wrong.body], [401, { message: 'Wrong email, username or phone number or password.' }]);
  assert.equal((await login('nobody@example.com')).status, 401);
});

test("a PHP bcrypt hash ($2y$) verifies", async () => {
  const hash = (await bcrypt.hash('secret1', 10)).replace(/^\$2a\$/, '$2y$');
  await Users.create({ email: 'php@example.com', name: 'Php', password_hash: hash });
  assert.equal((await login('php@example.com')).status, 200);
});

test('the signed-in user: me, profile, password; bad tokens and deleted accounts', async () => {
  const { body } = await register({ name: 'Cat', email: 'cat@example.com' });
  const me = await api('/api/auth/me', { token: body.token });
  assert.deepEqual([me.status, me.body.email, me.body.name], [200, 'cat@example.com', 'Cat']);

  const renamed = await api('/api/auth/me', { method: 'PATCH', token: body.token, json: { name: 'Catherine', photo: '' } });
  assert.equal(renamed.body.user.name, 'Catherine');
  assert.equal(renamed.body.user.photo, null);

  const wrong = await api('/api/auth/me/password', { token: body.token, json: { current_password: 'nope', password: 'another1' } });
  assert.deepEqual([wrong.status, wrong.body.errors], [400, { current_password: 'That is not your current password.' }]);
  const changed = await api('/api/auth/me/password', { token: body.token, json: { current_password: 'secret1', password: 'another1' } });
  assert.equal(changed.status, 204);
  assert.equal((await login('cat@example.com', 'another1')).status, 200);

  const id = body.user.id;
  for (const token of ['not.a.token', tokenFor({ id }, { secret: 'forged' }), tokenFor({ id }, { expiresIn: -10 })]) {
    const refused = await api('/api/auth/me', { token });
    assert.deepEqual([refused.status, refused.body], [401, { message: 'Sign in required' }]);
  }
  await Users.destroy({ where: { id } });
  const gone = await api('/api/auth/me', { token: body.token });
  assert.deepEqual([gone.status, gone.body], [404, { message: 'This account no longer exists.' }]);
});

test('signing in with a one-time code: once a minute, spaces allowed, used once', guard, async () => {
  await register({ name: 'Dan', email: 'dan@example.com' });
  const asked = await api('/api/auth/code', { json: { login: 'dan@example.com' } });
  assert.deepEqual([asked.status, asked.body], [202, { message: 'If an account matches, a code is on its way.' }]);
  const code = await nextCode('dan@example.com', 'sign in');

  // Asked again within a minute: the same answer, no new code.
  assert.equal((await api('/api/auth/code', { json: { login: 'dan@example.com' } })).status, 202);
  // Nobody with that name: the same answer too.
  assert.equal((await api('/api/auth/code', { json: { login: 'nobody@example.com' } })).status, 202);
  assert.deepEqual(codesFor('dan@example.com', 'sign in'), [code]);

  const spaced = `${code.slice(0, 3)} ${code.slice(3)}`;
  const signedIn = await api('/api/auth/code/verify', { json: { login: 'dan@example.com', code: spaced } });
  assert.equal(signedIn.status, 200);
  assert.equal(signedIn.body.user.email, 'dan@example.com');
  // A code works once.
  const reused = await api('/api/auth/code/verify', { json: { login: 'dan@example.com', code } });
  assert.deepEqual([reused.status, reused.body.errors], [400, { code: 'That code is wrong or has expired.' }]);
});

test('five wrong codes void the code', guard, async () => {
  await register({ name: 'Fay', email: 'fay@example.com' });
  await api('/api/auth/code', { json: { login: 'fay@example.com' } });
  const code = await nextCode('fay@example.com', 'sign in');
  const wrong = code === '000000' ? '111111' : '000000';
  for (let i = 0; i < 5; ++i) {
    const refused = await api('/api/auth/code/verify', { json: { login: 'fay@example.com', code: wrong } });
    assert.deepEqual([refused.status, refused.body.message], [400, 'That code is wrong or has expired.']);
  }
  const voided = await api('/api/auth/code/verify', { json: { login: 'fay@example.com', code } });
  assert.equal(voided.status, 400);
});

test('resetting a forgotten password with a code', guard, async () => {
  await register({ name: 'Eve', email: 'eve@example.com' });
  const asked = await api('/api/auth/forgot', { json: { login: 'eve@example.com' } });
  assert.equal(asked.status, 202);
  const code = await nextCode('eve@example.com', 'reset your password');
  const reset = await api('/api/auth/reset', { json: { login: 'eve@example.com', code, password: 'brand-new' } });
  assert.equal(reset.status, 200);
  assert.equal((await login('eve@example.com', 'brand-new')).status, 200);
  assert.equal((await login('eve@example.com')).status, 401);
});
