// A small language server for the editor's tests. It keeps each open document by applying the
// changes it is sent, and writes what it holds, so a test can compare it with the editor:
//   STAND_IN_LOG=FILE     every message received, one JSON object a line; the document's text
//                         after each change goes to FILE.text
//   STAND_IN_MODE=crash   exits with code 3 once a document is opened
// Diagnostics: every "BAD" in a document is an error, every "MEH" a warning. A document that
// comes to hold "QUIT" makes the server end cleanly. Completion offers map, filter and forEach.
import { appendFileSync, writeFileSync } from 'node:fs';

const logFile = process.env.STAND_IN_LOG;
const mode = process.env.STAND_IN_MODE ?? 'normal';
const documents = new Map();

const send = (message) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
    process.stdout.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
};

function offsetOf(text, { line, character }) {
    let offset = 0;
    for (let i = 0; i < line; ++i) {
        const next = text.indexOf('\n', offset);
        if (next < 0) return text.length;
        offset = next + 1;
    }
    return Math.min(offset + character, text.length);
}

function positionOf(text, offset) {
    const before = text.slice(0, offset);
    const line = before.split('\n').length - 1;
    return { line, character: offset - (before.lastIndexOf('\n') + 1) };
}

function publish(uri) {
    const text = documents.get(uri);
    const diagnostics = [];
    for (const [word, severity] of [['BAD', 1], ['MEH', 2]]) {
        for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            diagnostics.push({ range: { start: positionOf(text, at), end: positionOf(text, at + word.length) },
                severity, source: 'stand-in', message: `${word} found` });
        }
    }
    send({ method: 'textDocument/publishDiagnostics', params: { uri, diagnostics } });
    if (logFile) writeFileSync(`${logFile}.text`, text);
    if (text.includes('QUIT')) setTimeout(() => process.exit(0), 10);
}

function handle(message) {
    if (logFile) appendFileSync(logFile, JSON.stringify(message) + '\n');
    const params = message.params ?? {};
    switch (message.method) {
    case 'initialize':
        send({ id: message.id, result: { capabilities: { textDocumentSync: 2, completionProvider: {} } } });
        return;
    case 'textDocument/didOpen':
        documents.set(params.textDocument.uri, params.textDocument.text);
        if (mode === 'crash') {
            process.stderr.write('stand-in: crashing on purpose\n');
            process.exit(3);
        }
        publish(params.textDocument.uri);
        return;
    case 'textDocument/didChange': {
        let text = documents.get(params.textDocument.uri) ?? '';
        for (const change of params.contentChanges) {
            if (!change.range) {
                text = change.text;
                continue;
            }
            text = text.slice(0, offsetOf(text, change.range.start)) + change.text
                + text.slice(offsetOf(text, change.range.end));
        }
        documents.set(params.textDocument.uri, text);
        publish(params.textDocument.uri);
        return;
    }
    case 'textDocument/completion':
        send({ id: message.id, result: { isIncomplete: false,
            items: ['map', 'filter', 'forEach'].map((label) => ({ label, kind: 2 })) } });
        return;
    case 'exit':
        process.exit(0);
    }
    if (message.id !== undefined && message.method) send({ id: message.id, result: null });
}

let buffer = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
        if (buffer.length < end + 4 + length) return;
        const body = buffer.subarray(end + 4, end + 4 + length).toString('utf8');
        buffer = buffer.subarray(end + 4 + length);
        handle(JSON.parse(body));
    }
});
process.stdin.on('end', () => process.exit(0));
