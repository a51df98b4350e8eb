// Owned by Velmora. Delivers one-time codes: by mail over SMTP when SMTP_HOST is set, by SMS
// through Twilio when its three keys are set, otherwise on the console (outside production only).
// Delivery never fails the request that asked for a code: a failure is logged.
import { APP_NAME } from './options.g.js';

const MAIL_KEYS = 'SMTP_HOST (with SMTP_PORT, SMTP_USER, SMTP_PASS and MAIL_FROM as your mail server needs)';
const SMS_KEYS = 'TWILIO_ACCOUNT_SID, TWILIO_AUTH_TOKEN and TWILIO_FROM';

function codeText(code, purpose) {
  const use = purpose === 'reset' ? 'reset your password' : 'sign in';
  return `Your ${APP_NAME} code is ${code}. Use it to ${use} within 10 minutes. `
    + 'If you did not ask for it, ignore this message.';
}

async function sendMail(env, to, code, text) {
  const port = Number(env.SMTP_PORT) || 587;
  // Loaded when a mail is first sent: most starts of the API never send one.
  const { default: nodemailer } = await import('nodemailer');
  const transport = nodemailer.createTransport({
    host: env.SMTP_HOST,
    port,
    secure: port === 465,
    auth: env.SMTP_USER ? { user: env.SMTP_USER, pass: env.SMTP_PASS ?? '' } : undefined,
  });
  try {
    await transport.sendMail({
      from: env.MAIL_FROM || env.SMTP_USER,
      to,
      subject: `Your ${APP_NAME} code: ${code}`,
      text,
    });
  } finally {
    transport.close();
  }
}

async function sendSms(env, to, text) {
  const sid = env.TWILIO_ACCOUNT_SID;
  // TWILIO_API_URL is only for pointing the requests at a stand-in in tests.
  const base = (env.TWILIO_API_URL || 'https://api.twilio.com').replace(/\/+$/, '');
  const response = await fetch(`${base}/2010-04-01/Accounts/${encodeURIComponent(sid)}/Messages.json`, {
    method: 'POST',
    headers: {
      Authorization: `Basic ${Buffer.from(`${sid}:${env.TWILIO_AUTH_TOKEN}`).toString('base64')}`,
      'Content-Type': 'application/x-www-form-urlencoded',
    },
    body: new URLSearchParams({ From: env.TWILIO_FROM, To: to, Body: text }).toString(),
  });
  if (!response.ok) {
    let detail = '';
    try {
      const answer = await response.json();
      if (answer && typeof answer.message === 'string') detail = `: ${answer.message}`;
    } catch {
      // Not JSON: the status says enough.
    }
    throw new Error(`Twilio answered ${response.status}${detail}`);
  }
}

// channel is 'sms' or 'email'; purpose is 'sign-in' or 'reset'.
export async function sendCode({ channel, to, code, purpose } = {}) {
  const env = process.env;
  const sms = channel === 'sms';
  try {
    const text = codeText(code, purpose);
    if (sms && env.TWILIO_ACCOUNT_SID && env.TWILIO_AUTH_TOKEN && env.TWILIO_FROM) {
      await sendSms(env, to, text);
      return;
    }
    if (!sms && env.SMTP_HOST) {
      await sendMail(env, to, code, text);
      return;
    }
    const keys = sms ? SMS_KEYS : MAIL_KEYS;
    const way = sms ? 'SMS' : 'mail';
    if (env.NODE_ENV === 'production') {
      // A code on a server's console would let anyone who reads the logs into the account.
      console.error(`[codes] A one-time code was not sent: ${way} delivery is not configured. `
        + `Set ${keys} in api/.env.`);
      return;
    }
    console.log(`[codes] ${sms ? 'SMS' : 'Mail'} delivery is not configured, so the code for ${to} is shown here. `
      + `Set ${keys} in api/.env to send it.\n${text}`);
  } catch (error) {
    console.error(`[codes] A one-time code could not be sent by ${sms ? 'SMS' : 'mail'}: `
      + `${error?.message ?? error}${error?.cause?.message ? ` (${error.cause.message})` : ''}`);
  }
}
