// Start-up to the listening line: starts `node ENTRY` in FOLDER seven times, one after another,
// and prints the median time from spawning it to the line (read from its output as it comes, so
// nothing polls beside it).
// Usage: node startup.mjs FOLDER ENTRY PORT
import { spawn } from 'node:child_process';

const [folder, entry, port] = process.argv.slice(2);

function once() {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(process.execPath, [entry], { cwd: folder, env: { ...process.env, PORT: port } });
    let output = '';
    const onData = (chunk) => {
      output += chunk;
      if (output.includes('listening')) {
        const ms = Number(process.hrtime.bigint() - started) / 1e6;
        child.once('exit', () => resolve(ms));
        child.kill();
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (chunk) => (output += chunk));
    child.once('exit', (code) => {
      if (!output.includes('listening')) reject(new Error(`exited with ${code} before listening:\n${output}`));
    });
  });
}

const times = [];
for (let i = 0; i < 7; ++i) times.push(await once());
times.sort((a, b) => a - b);
console.log(Math.round(times[3]));
