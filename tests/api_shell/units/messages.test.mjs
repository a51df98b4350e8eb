// Delivery of one-time codes in-process: the console outside and inside production, SMS through a
// Twilio stand-in on node:http, and mail through the tests' SMTP receiver. Each peer is checked
// on what it received, and made to fail the way a real one can.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { pathToFileURL } from 'node:url';
import { startSmtpReceiver } from '../../support/smtp_receiver.mjs';

const { sendCode } = await import(pathToFileURL(`${process.env.API_SRC}/auth/messages.js`).href);

// The app's name in the options the test runner writes.
const APP = 'Units';
const SIGN_IN_TEXT = `Your ${APP} code is 482913. Use it to sign in within 10 minutes. `
  + 'If you did not ask for it, ignore this message.';
const RESET_TEXT = `Your ${APP} code is 482913. Use it to reset your password within 10 minutes. `
  + 'If you did not ask for it, ignore this message.';

const KEYS = ['NODE_ENV', 'SMTP_HOST', 'SMTP_PORT', 'SMTP_USER', 'SMTP_PASS', 'MAIL_FROM',
  'TWILIO_ACCOUNT_SID', 'TWILIO_AUTH_TOKEN', 'TWILIO_FROM', 'TWILIO_API_URL'];

// Only the given delivery keys are set for the test; the others are cleared and all restored after.
function useEnv(t, values) {
  const saved = Object.fromEntries(KEYS.map((key) => [key, process.env[key]]));
  for (const key of KEYS) delete process.env[key];
  Object.assign(process.env, values);
  t.after(() => {
    for (const key of KEYS) {
      if (saved[key] === undefined) delete process.env[key];
      else process.env[key] = saved[key];
    }
  });
}

// Everything written to the console during the test, one entry per call.
function captureConsole(t) {
  const lines = [];
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    t.mock.method(console, level, (...args) => lines.push({ level, text: args.join(' ') }));
  }
  return {
    lines,
    text: () => lines.map((line) => line.text).join('\n'),
    errors: () => lines.filter((line) => line.level === 'error').map((line) => line.text).join('\n'),
  };
}

// A stand-in for Twilio's REST API that records every request and answers with `answer`
// (status and JSON body), or cuts the connection when `answer` is 'hang up'.
async function startTwilio(t, answer = { status: 201, body: { sid: 'SM1', status: 'queued' } }) {
  const received = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      received.push({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString() });
      if (answer === 'hang up') {
        req.socket.destroy();
        return;
      }
      res.writeHead(answer.status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(answer.body));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    server.closeAllConnections();
    return new Promise((resolve) => server.close(resolve));
  });
  return { url: `http://127.0.0.1:${server.address().port}`, received };
}

const TWILIO = { TWILIO_ACCOUNT_SID: 'AC0123456789abcdef', TWILIO_AUTH_TOKEN: 'token-s3cret', TWILIO_FROM: '+15005550006' };

test('without delivery set up the code is printed with the keys to set, outside production only', async (t) => {
  const cases = [
    { channel: 'email', purpose: 'sign-in', text: SIGN_IN_TEXT, keys: ['SMTP_HOST'] },
    { channel: 'email', purpose: 'reset', text: RESET_TEXT, keys: ['SMTP_HOST'] },
    { channel: 'sms', purpose: 'sign-in', text: SIGN_IN_TEXT, keys: ['TWILIO_ACCOUNT_SID', 'TWILIO_AUTH_TOKEN', 'TWILIO_FROM'] },
    // Two of the three Twilio keys are not enough.
    { channel: 'sms', purpose: 'reset', text: RESET_TEXT, keys: ['TWILIO_FROM'],
      env: { TWILIO_ACCOUNT_SID: 'AC1', TWILIO_AUTH_TOKEN: 'token' } },
  ];
  for (const nodeEnv of [undefined, 'development']) {
    for (const c of cases) {
      await t.test(`${c.channel} ${c.purpose} with NODE_ENV ${nodeEnv ?? 'unset'}`, async (t) => {
        useEnv(t, { ...c.env, ...(nodeEnv ? { NODE_ENV: nodeEnv } : {}) });
        const output = captureConsole(t);
        await sendCode({ channel: c.channel, to: 'ann@example.com', code: '482913', purpose: c.purpose });
        assert.ok(output.text().includes(c.text), output.text());
        for (const key of c.keys) assert.ok(output.text().includes(key), `names ${key}: ${output.text()}`);
      });
    }
  }

  for (const c of cases) {
    await t.test(`${c.channel} ${c.purpose} in production`, async (t) => {
      useEnv(t, { ...c.env, NODE_ENV: 'production' });
      const output = captureConsole(t);
      await sendCode({ channel: c.channel, to: 'ann@example.com', code: '482913', purpose: c.purpose });
      assert.ok(output.lines.length > 0, 'says that nothing was sent');
      assert.ok(!output.text().includes('482913'), `never shows the code: ${output.text()}`);
      assert.match(output.text(), /not configured/);
      for (const key of c.keys) assert.ok(output.text().includes(key), `names ${key}: ${output.text()}`);
    });
  }
});

test('SMS goes to the account\'s messages resource with basic authentication and the form fields', async (t) => {
  const twilio = await startTwilio(t);
  useEnv(t, { ...TWILIO, TWILIO_API_URL: twilio.url, NODE_ENV: 'production' });
  const output = captureConsole(t);

  await sendCode({ channel: 'sms', to: '+4915112345678', code: '482913', purpose: 'sign-in' });

  assert.equal(twilio.received.length, 1);
  const [request] = twilio.received;
  assert.equal(request.method, 'POST');
  assert.equal(request.url, '/2010-04-01/Accounts/AC0123456789abcdef/Messages.json');
  assert.equal(request.headers.authorization,
    `Basic ${Buffer.from('AC0123456789abcdef:token-s3cret').toString('base64')}`);
  assert.match(request.headers['content-type'], /^application\/x-www-form-urlencoded/);
  assert.deepEqual(Object.fromEntries(new URLSearchParams(request.body)),
    { From: '+15005550006', To: '+4915112345678', Body: SIGN_IN_TEXT });
  assert.equal(output.text(), '', 'a delivered code is not logged');
});

test('a failed SMS is logged and never thrown', async (t) => {
  const answers = [
    { status: 500, body: { code: 20500, message: 'Internal Server Error', status: 500 } },
    { status: 401, body: { code: 20003, message: 'Authenticate', status: 401 } },
    'hang up',
  ];
  for (const answer of answers) {
    await t.test(answer === 'hang up' ? 'connection cut' : `answer ${answer.status}`, async (t) => {
      const twilio = await startTwilio(t, answer);
      useEnv(t, { ...TWILIO, TWILIO_API_URL: twilio.url });
      const output = captureConsole(t);

      await sendCode({ channel: 'sms', to: '+4915112345678', code: '482913', purpose: 'reset' });

      assert.equal(twilio.received.length, 1, 'the request reached the stand-in');
      assert.match(output.errors(), /could not be sent by SMS/);
      if (answer !== 'hang up') assert.match(output.errors(), new RegExp(String(answer.status)));
      assert.ok(!output.text().includes('token-s3cret'), 'the token is never logged');
    });
  }
});

test('mail goes over SMTP with the subject, sender and text; AUTH only when SMTP_USER is set', async (t) => {
  const cases = [
    { name: 'user and MAIL_FROM', env: { SMTP_USER: 'mailer', SMTP_PASS: 'pa55 word', MAIL_FROM: 'Units <noreply@units.test>' },
      from: 'noreply@units.test', auth: { method: 'PLAIN', username: 'mailer', password: 'pa55 word' } },
    { name: 'user only: the user is the sender', env: { SMTP_USER: 'codes@units.test', SMTP_PASS: 'x' },
      from: 'codes@units.test', auth: { method: 'PLAIN', username: 'codes@units.test', password: 'x' } },
    { name: 'a server that offers only LOGIN', authMethods: ['LOGIN'],
      env: { SMTP_USER: 'mailer', SMTP_PASS: 'secret', MAIL_FROM: 'noreply@units.test' },
      from: 'noreply@units.test', auth: { method: 'LOGIN', username: 'mailer', password: 'secret' } },
    { name: 'no user: no AUTH', env: { MAIL_FROM: 'noreply@units.test' }, from: 'noreply@units.test', auth: null },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const smtp = await startSmtpReceiver({ authMethods: c.authMethods });
      t.after(() => smtp.close());
      useEnv(t, { ...c.env, SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), NODE_ENV: 'production' });
      const output = captureConsole(t);

      await sendCode({ channel: 'email', to: 'ann@example.com', code: '482913', purpose: 'reset' });

      assert.equal(output.text(), '', 'nothing logged for a delivered code');
      assert.equal(smtp.sessions.length, 1);
      assert.deepEqual(smtp.sessions[0].auth, c.auth);
      assert.equal(smtp.messages.length, 1);
      const [message] = smtp.messages;
      assert.equal(message.mailFrom, c.from);
      assert.deepEqual(message.rcptTo, ['ann@example.com']);
      assert.equal(message.headers.subject, `Your ${APP} code: 482913`);
      assert.ok(message.headers.from.includes(c.from), message.headers.from);
      assert.equal(message.headers.to, 'ann@example.com');
      assert.equal(message.text, RESET_TEXT);
    });
  }
});

test('a mail server that fails is logged and never thrown', async (t) => {
  const cases = [
    { name: 'connection closed before the greeting', options: { closeBeforeGreeting: true } },
    { name: 'recipient refused', options: { replies: { RCPT: '550 5.1.1 No such mailbox' } }, expect: /550/ },
    { name: 'message refused', options: { replies: { '.': '554 5.7.1 Rejected as spam' } }, expect: /554/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const smtp = await startSmtpReceiver(c.options);
      t.after(() => smtp.close());
      useEnv(t, { SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), MAIL_FROM: 'noreply@units.test' });
      const output = captureConsole(t);

      await sendCode({ channel: 'email', to: 'ann@example.com', code: '482913', purpose: 'sign-in' });

      assert.match(output.errors(), /could not be sent by mail/);
      if (c.expect) assert.match(output.errors(), c.expect);
      assert.ok(!output.text().includes('482913'), 'a failed delivery does not fall back to showing the code');
    });
  }
});
