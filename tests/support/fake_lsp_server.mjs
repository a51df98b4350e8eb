// A stand-in language server for the client's tests. It speaks the protocol over standard input
// and output, appends every message it receives to the log file (one JSON object a line), and
// misbehaves on purpose by mode:
//   node fake_lsp_server.mjs --log FILE [--mode normal|crash-on-completion|crash-on-initialize|
//                                        wrong-length|no-length|ask|deaf] [--spawn-child]
// deaf: never answers shutdown and does not exit on exit.
// With --spawn-child it starts a child that outlives it unless its whole process group is killed.
import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
};
const logFile = option('--log');
const mode = option('--mode', 'normal');
if (args.includes('--spawn-child'))
    spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });

const write = (bytes) => process.stdout.write(bytes);
const send = (message) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
    write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
};

function handle(message) {
    if (logFile) appendFileSync(logFile, JSON.stringify(message) + '\n');
    switch (message.method) {
    case 'initialize':
        if (mode === 'crash-on-initialize') {
            process.stderr.write('fake server: cannot initialize\n');
            process.exit(4);
        }
        if (mode === 'wrong-length') {
            // Claims fewer bytes than it sends: the rest reads as a garbled next header.
            const body = JSON.stringify({ jsonrpc: '2.0', id: message.id, result: { capabilities: {} } });
            write(`Content-Length: 12\r\n\r\n${body}`);
            return;
        }
        if (mode === 'no-length') {
            const body = JSON.stringify({ jsonrpc: '2.0', id: message.id, result: { capabilities: {} } });
            write(`Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n${body}`);
            return;
        }
        send({ id: message.id, result: { capabilities: { textDocumentSync: 2, completionProvider: {} } } });
        return;
    case 'initialized':
        if (mode === 'ask') {
            send({ id: 'config', method: 'workspace/configuration',
                params: { items: [{ section: 'javascript' }, { section: 'typescript' }] } });
            send({ id: 2, method: 'client/registerCapability', params: { registrations: [] } });
            send({ id: 3, method: 'window/workDoneProgress/create', params: { token: 't' } });
            send({ id: 4, method: 'velmora/unknownRequest', params: {} });
        }
        return;
    case 'textDocument/completion':
        if (mode === 'crash-on-completion') {
            process.stderr.write('fake server: crashing on purpose\n');
            process.exit(3);
        }
        send({ id: message.id, result: {
            isIncomplete: false,
            items: [
                { label: 'map', kind: 2, detail: '(method) map', insertText: 'map' },
                { label: 'fill', kind: 2, textEdit: { newText: 'fill()',
                    range: { start: message.params.position, end: message.params.position } } },
                { label: 'plain', kind: 6 },
            ],
        } });
        return;
    case 'shutdown':
        if (mode !== 'deaf') send({ id: message.id, result: null });
        return;
    case 'exit':
        if (mode !== 'deaf') process.exit(0);
    }
}

let buffer = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const match = /Content-Length: *(\d+)/i.exec(buffer.subarray(0, end).toString('latin1'));
        const length = Number(match[1]);
        if (buffer.length < end + 4 + length) return;
        const body = buffer.subarray(end + 4, end + 4 + length).toString('utf8');
        buffer = buffer.subarray(end + 4 + length);
        handle(JSON.parse(body));
    }
});
process.stdin.on('end', () => process.exit(0));
