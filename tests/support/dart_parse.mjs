#!/usr/bin/env node
// Parses Dart files with tree-sitter's Dart grammar and prints each syntax error, one a line:
//   FILE:LINE:COLUMN: unexpected "TEXT"      (an ERROR node: text the grammar could not place)
//   FILE:LINE:COLUMN: missing ";"             (a MISSING node: a token the parser had to assume)
// Lines and columns count from 1; a column counts UTF-16 code units, as Dart's own tools do.
//
// Usage: node dart_parse.mjs FILE_OR_FOLDER...
//   A folder stands for every .dart file below it (.dart_tool and build folders left out).
// Exits 0 when everything parses, 1 when an error was printed, 2 on bad usage or a file that
// cannot be read.

import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { requireTool } from './node_tools.mjs';

const Parser = requireTool('@sengac/tree-sitter');
const Dart = requireTool('@sengac/tree-sitter-dart');

function dartFiles(path) {
    if (!statSync(path).isDirectory())
        return [path];
    return readdirSync(path, { withFileTypes: true })
        .filter((entry) => !(entry.isDirectory() && (entry.name === '.dart_tool' || entry.name === 'build')))
        .filter((entry) => entry.isDirectory() || entry.name.endsWith('.dart'))
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
        .flatMap((entry) => dartFiles(join(path, entry.name)));
}

function describe(node) {
    if (node.isMissing)
        return node.isNamed ? `missing ${node.type}` : `missing ${JSON.stringify(node.type)}`;
    const text = node.text.trim().split('\n')[0];
    if (text === '')
        return 'unexpected input';
    return `unexpected ${JSON.stringify(text.length > 40 ? text.slice(0, 40) + '…' : text)}`;
}

function collectErrors(node, out) {
    if (node.type === 'ERROR' || node.isMissing)
        out.push(node);
    if (!node.hasError)
        return;
    for (const child of node.children)
        collectErrors(child, out);
}

const paths = process.argv.slice(2);
if (paths.length === 0) {
    console.error('Usage: node dart_parse.mjs FILE_OR_FOLDER...');
    process.exit(2);
}

const parser = new Parser();
parser.setLanguage(Dart);
let failed = false;
for (const path of paths) {
    let files;
    try {
        files = dartFiles(path);
    } catch (error) {
        console.error(`${path}: ${error.message}`);
        process.exit(2);
    }
    for (const file of files) {
        let text;
        try {
            text = readFileSync(file, 'utf8');
        } catch (error) {
            console.error(`${file}: ${error.message}`);
            process.exit(2);
        }
        const errors = [];
        collectErrors(parser.parse(text).rootNode, errors);
        for (const node of errors) {
            const { row, column } = node.startPosition;
            console.log(`${file}:${row + 1}:${column + 1}: ${describe(node)}`);
        }
        failed ||= errors.length > 0;
    }
}
process.exit(failed ? 1 : 0);
