// Uploads: what is stored, what is refused, and how stored files are served.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { api, tokenFor } from './support.mjs';

const token = tokenFor({ id: 1, email: 'staff@example.com', name: 'Staff' });

function form(name, content, field = 'file', type = 'application/octet-stream') {
  const data = new FormData();
  data.append(field, new Blob([content], { type }), name);
  return data;
}

test('a file is stored under a name of its own and served with nosniff', async () => {
  const stored = await api('/api/uploads', { token, body: form('../../Notes.TXT', 'hello', 'file', 'text/plain') });
  assert.equal(stored.status, 201, JSON.stringify(stored.body));
  assert.match(stored.body.path, /^\/uploads\/\d+-[0-9a-f]{12}\.txt$/);
  assert.equal(stored.body.url, new URL(stored.body.path, process.env.API_URL).href);
  // The client's folders never reach the server: only the name is kept.
  assert.deepEqual([stored.body.name, stored.body.size], ['Notes.TXT', 5]);
  const served = await api(stored.body.path);
  assert.equal(served.text, 'hello');
  assert.equal(served.headers.get('x-content-type-options'), 'nosniff');
  const listing = await api('/uploads/');
  assert.equal(listing.status, 404);
});

test('what an upload may not be', async () => {
  assert.equal((await api('/api/uploads', { body: form('a.txt', 'x') })).status, 401);
  const page = await api('/api/uploads', { token, body: form('page.html', '<script>alert(1)</script>') });
  assert.deepEqual([page.status, page.body], [400, { message: 'This type of file cannot be uploaded.' }]);
  const big = await api('/api/uploads', { token, body: form('big.png', new Uint8Array(11 * 1024 * 1024)) });
  assert.deepEqual([big.status, big.body], [413, { message: 'The file is larger than 10 MB.' }]);
  const field = await api('/api/uploads', { token, body: form('a.txt', 'x', 'other') });
  assert.deepEqual([field.status, field.body], [400, { message: 'Send one file in the field file.' }]);
  const none = await api('/api/uploads', { token, body: new FormData() });
  assert.deepEqual([none.status, none.body], [400, { message: 'Send one file in the field file.' }]);
});
