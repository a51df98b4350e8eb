#!/usr/bin/env node
// Reads an environment file the way the generated API does (dotenv 16's parse) and prints what it
// holds as one JSON object, keys in the order dotenv gives them.
//
// Usage: node dotenv_read.mjs FILE
// Exits 2 on bad usage or a file that cannot be read.

import { readFileSync } from 'node:fs';
import { requireTool } from './node_tools.mjs';

const dotenv = requireTool('dotenv');

if (process.argv.length !== 3) {
    console.error('Usage: node dotenv_read.mjs FILE');
    process.exit(2);
}
let contents;
try {
    contents = readFileSync(process.argv[2]);
} catch (error) {
    console.error(`${process.argv[2]}: ${error.message}`);
    process.exit(2);
}
console.log(JSON.stringify(dotenv.parse(contents)));
