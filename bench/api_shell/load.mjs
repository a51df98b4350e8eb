// Requests per second on one path: CONNECTIONS keep-alive connections each sending the next
// request as soon as the last is answered, for DURATION_MS. Prints the rate.
// Usage: node load.mjs URL [TOKEN]
import http from 'node:http';

const [url, token] = process.argv.slice(2);
const connections = Number(process.env.CONNECTIONS ?? 32);
const duration = Number(process.env.DURATION_MS ?? 8000);
const agent = new http.Agent({ keepAlive: true, maxSockets: connections });
const headers = token ? { Authorization: `Bearer ${token}` } : {};
let done = 0;
let failed = 0;
const end = Date.now() + duration;

function once() {
  return new Promise((resolve) => {
    const request = http.get(url, { agent, headers }, (response) => {
      response.resume();
      response.on('end', () => {
        if (response.statusCode === 200) done += 1;
        else failed += 1;
        resolve();
      });
    });
    request.on('error', () => {
      failed += 1;
      resolve();
    });
  });
}

async function worker() {
  while (Date.now() < end) await once();
}

const started = Date.now();
await Promise.all(Array.from({ length: connections }, worker));
const seconds = (Date.now() - started) / 1000;
agent.destroy();
console.log(JSON.stringify({ rate: done / seconds, failed }));
