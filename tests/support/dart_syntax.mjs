// What the Dart tools of the tests share: the tree-sitter Dart parser, the .dart files below a
// folder, and the syntax errors of a parsed file.

import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { requireTool } from './node_tools.mjs';

/// A parser set to the Dart grammar.
export function dartParser() {
    const Parser = requireTool('@sengac/tree-sitter');
    const Dart = requireTool('@sengac/tree-sitter-dart');
    const parser = new Parser();
    parser.setLanguage(Dart);
    return parser;
}

/// The .dart files at or below `path`, sorted by name in each folder (.dart_tool and build
/// folders left out). A file stands for itself.
export function dartFiles(path) {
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

/// The syntax errors under `root`: an ERROR node (text the grammar could not place) or a
/// MISSING one (a token the parser had to assume), each as { line, column, message }. Lines and
/// columns count from 1; a column counts UTF-16 code units, as Dart's own tools do.
export function syntaxErrors(root) {
    const nodes = [];
    collectErrors(root, nodes);
    return nodes.map((node) => ({
        line: node.startPosition.row + 1,
        column: node.startPosition.column + 1,
        message: describe(node),
    }));
}
