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

import { readFileSync } from 'node:fs';
import { dartFiles, dartParser, syntaxErrors } from './dart_syntax.mjs';

const paths = process.argv.slice(2);
if (paths.length === 0) {
    console.error('Usage: node dart_parse.mjs FILE_OR_FOLDER...');
    process.exit(2);
}

const parser = dartParser();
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
        const errors = syntaxErrors(parser.parse(text).rootNode);
        for (const { line, column, message } of errors)
            console.log(`${file}:${line}:${column}: ${message}`);
        failed ||= errors.length > 0;
    }
}
process.exit(failed ? 1 : 0);
