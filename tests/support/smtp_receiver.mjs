// A small SMTP server for tests, in the test's own process: it speaks EHLO/HELO, AUTH PLAIN and
// LOGIN, MAIL, RCPT, DATA, RSET, NOOP and QUIT over plain TCP, accepts any credentials, and records
// what each connection sent: the greeting name, the AUTH it got, the envelope and the message.
//
//   const smtp = await startSmtpReceiver({ authMethods: ['LOGIN'] });
//   ... send to 127.0.0.1:smtp.port ...
//   smtp.sessions[0].auth  // { method: 'LOGIN', username, password } or null
//   smtp.messages[0]       // { mailFrom, rcptTo, raw, headers, text }
//   await smtp.close();
//
// Options that make it misbehave like a real server can:
//   closeBeforeGreeting: true   the connection is closed before the 220 greeting
//   replies: { RCPT: '550 5.1.1 No such mailbox' }   a fixed answer to a command (by its verb;
//                                                     '.' is the answer to the message itself)
import net from 'node:net';

function decodeQuotedPrintable(text) {
  const bytes = Buffer.from(text.replace(/=\r?\n/g, ''), 'latin1');
  const out = [];
  for (let i = 0; i < bytes.length; i++) {
    const hex = bytes.toString('latin1', i + 1, i + 3);
    if (bytes[i] === 0x3d && /^[0-9A-Fa-f]{2}$/.test(hex)) {
      out.push(parseInt(hex, 16));
      i += 2;
    } else {
      out.push(bytes[i]);
    }
  }
  return Buffer.from(out).toString('utf8');
}

// Headers (names lower-cased, folded lines joined) and the decoded text of a single-part message.
function parseMessage(raw) {
  const split = raw.indexOf('\r\n\r\n');
  const head = split < 0 ? raw : raw.slice(0, split);
  const body = split < 0 ? '' : raw.slice(split + 4);
  const headers = {};
  for (const line of head.replace(/\r\n[ \t]+/g, ' ').split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  const encoding = (headers['content-transfer-encoding'] || '7bit').toLowerCase();
  let text = body;
  if (encoding === 'quoted-printable') text = decodeQuotedPrintable(body);
  else if (encoding === 'base64') text = Buffer.from(body.replace(/\s+/g, ''), 'base64').toString('utf8');
  return { headers, text: text.replace(/\r\n$/, '') };
}

function decodeBase64(text) {
  return Buffer.from(text, 'base64').toString('utf8');
}

function address(argument) {
  const match = /<([^>]*)>/.exec(argument);
  return match ? match[1] : argument.trim();
}

export async function startSmtpReceiver(options = {}) {
  const authMethods = options.authMethods ?? ['PLAIN', 'LOGIN'];
  const replies = options.replies ?? {};
  const sessions = [];
  const messages = [];
  const sockets = new Set();

  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    if (options.closeBeforeGreeting) {
      socket.destroy();
      return;
    }

    const session = { greeting: null, auth: null, mailFrom: null, rcptTo: [], commands: [] };
    sessions.push(session);
    let buffer = '';
    let state = 'command'; // or 'data', 'auth-plain', 'auth-login-user', 'auth-login-pass'
    let loginUser = '';
    const send = (line) => socket.write(`${line}\r\n`);

    const resetEnvelope = () => {
      session.mailFrom = null;
      session.rcptTo = [];
    };

    const command = (line) => {
      session.commands.push(line);
      const space = line.indexOf(' ');
      const verb = (space < 0 ? line : line.slice(0, space)).toUpperCase();
      const argument = space < 0 ? '' : line.slice(space + 1);
      if (replies[verb]) {
        send(replies[verb]);
        return;
      }
      switch (verb) {
        case 'EHLO':
          session.greeting = argument;
          send('250-receiver.test');
          if (authMethods.length) send(`250-AUTH ${authMethods.join(' ')}`);
          send('250 8BITMIME');
          break;
        case 'HELO':
          session.greeting = argument;
          send('250 receiver.test');
          break;
        case 'AUTH': {
          const [method, initial] = argument.split(' ');
          const name = (method || '').toUpperCase();
          if (!authMethods.includes(name)) {
            send('504 5.5.4 Unrecognized authentication type');
          } else if (name === 'PLAIN' && initial) {
            finishPlain(initial);
          } else if (name === 'PLAIN') {
            state = 'auth-plain';
            send('334 ');
          } else if (initial) {
            loginUser = decodeBase64(initial);
            state = 'auth-login-pass';
            send(`334 ${Buffer.from('Password:').toString('base64')}`);
          } else {
            state = 'auth-login-user';
            send(`334 ${Buffer.from('Username:').toString('base64')}`);
          }
          break;
        }
        case 'MAIL':
          resetEnvelope();
          session.mailFrom = address(argument.replace(/^FROM:/i, ''));
          send('250 2.1.0 OK');
          break;
        case 'RCPT':
          if (session.mailFrom === null) {
            send('503 5.5.1 MAIL first');
            break;
          }
          session.rcptTo.push(address(argument.replace(/^TO:/i, '')));
          send('250 2.1.5 OK');
          break;
        case 'DATA':
          if (!session.rcptTo.length) {
            send('503 5.5.1 RCPT first');
            break;
          }
          state = 'data';
          send('354 End data with <CR><LF>.<CR><LF>');
          break;
        case 'RSET':
          resetEnvelope();
          send('250 2.0.0 OK');
          break;
        case 'NOOP':
          send('250 2.0.0 OK');
          break;
        case 'QUIT':
          send('221 2.0.0 Bye');
          socket.end();
          break;
        default:
          send('502 5.5.2 Command not recognized');
      }
    };

    const finishPlain = (encoded) => {
      const [, username = '', password = ''] = decodeBase64(encoded).split('\0');
      session.auth = { method: 'PLAIN', username, password };
      state = 'command';
      send('235 2.7.0 Authentication successful');
    };

    socket.on('data', (chunk) => {
      buffer += chunk.toString('latin1');
      for (;;) {
        if (state === 'data') {
          const end = buffer.indexOf('\r\n.\r\n');
          const atStart = buffer.startsWith('.\r\n');
          if (end < 0 && !atStart) return;
          const content = atStart ? '' : buffer.slice(0, end + 2);
          buffer = buffer.slice(atStart ? 3 : end + 5);
          state = 'command';
          const raw = Buffer.from(content.replace(/^\.\./gm, '.'), 'latin1').toString('utf8');
          messages.push({ mailFrom: session.mailFrom, rcptTo: [...session.rcptTo], raw, ...parseMessage(raw) });
          resetEnvelope();
          send(replies['.'] ?? '250 2.0.0 Queued');
          continue;
        }
        const newline = buffer.indexOf('\r\n');
        if (newline < 0) return;
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 2);
        if (state === 'auth-plain') {
          finishPlain(line);
        } else if (state === 'auth-login-user') {
          loginUser = decodeBase64(line);
          state = 'auth-login-pass';
          send(`334 ${Buffer.from('Password:').toString('base64')}`);
        } else if (state === 'auth-login-pass') {
          session.auth = { method: 'LOGIN', username: loginUser, password: decodeBase64(line) };
          state = 'command';
          send('235 2.7.0 Authentication successful');
        } else {
          command(line);
        }
      }
    });

    send('220 receiver.test ESMTP');
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });

  return {
    port: server.address().port,
    sessions,
    messages,
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
