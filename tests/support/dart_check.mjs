#!/usr/bin/env node
// A static check of the generated Flutter app's lib/ folder, for where Flutter cannot run. It
// reads every .dart file with tree-sitter's Dart grammar (dart_parse.mjs reports syntax errors)
// and holds the files to three rules:
//   rule 1  the app shell's contract (dart_check/contract.json): each shell file opens with its
//           owner's comment and declares its names (or re-exports them as stated), the classes
//           have their members, AppIcons has every icon, and each component takes its named
//           parameters with their defaults;
//   rule 2  every upper-camel name, every ...Provider name and every top-level name of the app's
//           own files used in a file resolves: declared in the file, or made visible by one of
//           its imports (show, hide and prefixes honoured, exports followed through the app's
//           files) or by the name list of an outside library (dart_check/libraries/*.json);
//           dart:core is always visible. Members of the app's own classes and enums
//           (AppIcons.x, NavLayout.grid) must exist, and the named arguments given to the app's
//           own constructors and functions must be parameters of them;
//   rule 3  each path literal given to go, push, pushReplacement or replace is a route of the
//           router (the GoRoute paths of app/router.g.dart) or of authRoutes.
// Each failure is one line:  FILE:LINE: rule N: NAME: what is wrong
//
// Usage: node dart_check.mjs APP_LIB_FOLDER [--contract FILE.json] [--icons FILE] [--list-external]
//   --contract       the contract to hold the files to (default: dart_check/contract.json here)
//   --icons          the names AppIcons must have, one a line, besides those the contract names
//   --list-external  print instead, per file and import, the outside libraries' names it uses
// Exits 0 when every rule holds, 1 when a failure was printed, 2 on bad usage or a file that
// cannot be read.

import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, normalize, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { dartFiles, dartParser } from './dart_syntax.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// Arguments -------------------------------------------------------------------------------------

function usage(message) {
    if (message)
        console.error(message);
    console.error('Usage: node dart_check.mjs APP_LIB_FOLDER [--contract FILE.json] [--icons FILE] [--list-external]');
    process.exit(2);
}

function readOrExit(path) {
    try {
        return readFileSync(path, 'utf8');
    } catch (error) {
        console.error(`${path}: ${error.message}`);
        process.exit(2);
    }
}

function parseArguments(argv) {
    const options = { lib: null, contract: join(here, 'dart_check', 'contract.json'), icons: null, listExternal: false };
    for (let i = 0; i < argv.length; ++i) {
        const argument = argv[i];
        if (argument === '--contract' || argument === '--icons') {
            if (i + 1 >= argv.length)
                usage(`${argument} needs a file.`);
            options[argument.slice(2)] = argv[++i];
        } else if (argument === '--list-external') {
            options.listExternal = true;
        } else if (argument.startsWith('--')) {
            usage(`Unknown option ${argument}.`);
        } else if (options.lib === null) {
            options.lib = argument;
        } else {
            usage('Give one app lib folder.');
        }
    }
    if (options.lib === null)
        usage();
    return options;
}

// Outside libraries -----------------------------------------------------------------------------

/// The name lists of outside libraries, by import URI: { names, exports: [{ uri, show, hide }] }.
function loadLibraries(folder) {
    const libraries = new Map();
    for (const entry of readdirSync(folder).filter((name) => name.endsWith('.json')).sort()) {
        const data = JSON.parse(readOrExit(join(folder, entry)));
        libraries.set(data.uri, { uri: data.uri, names: data.names ?? [], exports: data.exports ?? [] });
    }
    return libraries;
}

// Strings -----------------------------------------------------------------------------------------

const WILDCARD = '\u0000';

/// The value of a string literal's source text, each interpolation replaced by WILDCARD; null
/// when it is not a plain literal (several adjacent parts are joined).
function stringValue(text) {
    let value = '';
    let rest = text.trim();
    while (rest.length > 0) {
        const match = /^(r?)('''|"""|'|")/.exec(rest);
        if (!match)
            return null;
        const raw = match[1] === 'r';
        const quote = match[2];
        let i = match[0].length;
        for (;;) {
            if (i >= rest.length)
                return null;
            if (rest.startsWith(quote, i)) {
                i += quote.length;
                break;
            }
            const c = rest[i];
            if (!raw && c === '\\') {
                const next = rest[i + 1];
                value += { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v' }[next] ?? next;
                i += 2;
            } else if (!raw && c === '$') {
                value += WILDCARD;
                if (rest[i + 1] === '{') {
                    let depth = 0;
                    for (i += 1; i < rest.length; ++i) {
                        if (rest[i] === '{')
                            ++depth;
                        else if (rest[i] === '}' && --depth === 0)
                            break;
                    }
                    i += 1;
                } else {
                    i += 1;
                    while (i < rest.length && /[A-Za-z0-9_]/.test(rest[i]))
                        ++i;
                }
            } else {
                value += c;
                i += 1;
            }
        }
        rest = rest.slice(i).trim();
    }
    return value;
}

// Reading one file ------------------------------------------------------------------------------

const IDENTIFIERS = new Set(['identifier', 'type_identifier', 'identifier_dollar_escaped']);
const NAMED_DECLARATIONS = new Set([
    'class_definition', 'enum_declaration', 'extension_declaration', 'function_signature',
    'getter_signature', 'setter_signature', 'initialized_variable_definition', 'for_loop_parts',
    'enum_constant',
]);
const FIRST_IDENTIFIER_DECLARATIONS = new Set([
    'mixin_declaration', 'type_parameter', 'static_final_declaration', 'initialized_identifier',
]);
const PARAMETER_DECLARATIONS = new Set([
    'formal_parameter', 'constructor_param', 'super_formal_parameter', 'typed_identifier',
    'catch_parameters', 'variable_pattern', 'constructor_signature', 'constant_constructor_signature',
    'factory_constructor_signature', 'redirecting_factory_constructor_signature',
]);
const MEMBER_SELECTORS = new Set(['unconditional_assignable_selector', 'conditional_assignable_selector']);
const ROUTE_METHODS = new Set(['go', 'push', 'pushReplacement', 'replace']);

const lineOf = (node) => node.startPosition.row + 1;
const keyOf = (node) => `${node.type}:${node.startIndex}:${node.endIndex}`;
const isIdentifier = (node) => IDENTIFIERS.has(node.type);

function fieldIs(parent, field, child) {
    const named = parent.childForFieldName(field);
    return named != null && named.startIndex === child.startIndex && named.endIndex === child.endIndex;
}

function firstIdentifier(node) {
    return node.children.find(isIdentifier) ?? null;
}

/// Whether the identifier `child` (the index-th child of `parent`) names what is declared there.
function isDeclaration(parent, index, child) {
    const type = parent.type;
    if (NAMED_DECLARATIONS.has(type))
        return fieldIs(parent, 'name', child);
    if (FIRST_IDENTIFIER_DECLARATIONS.has(type))
        return firstIdentifier(parent)?.startIndex === child.startIndex;
    if (PARAMETER_DECLARATIONS.has(type))
        return child.type === 'identifier';
    if (type === 'type_alias') {
        const children = parent.children;
        const equals = children.findIndex((node) => node.type === '=');
        if (equals >= 0)
            return children.slice(0, equals).find(isIdentifier)?.startIndex === child.startIndex;
        const parameters = children.findIndex((node) => node.type === 'formal_parameter_list');
        const before = children.slice(0, parameters < 0 ? children.length : parameters).filter(isIdentifier);
        return before.at(-1)?.startIndex === child.startIndex;
    }
    if (type === 'constant_pattern') {
        for (let node = parent.parent; node !== null; node = node.parent) {
            if (node.type === 'pattern_variable_declaration')
                return true;
            if (!node.type.endsWith('pattern'))
                break;
        }
    }
    return false;
}

/// The parameters of a formal_parameter_list: positional ({ name, optional }) and named
/// (name -> { defaultText, required }).
function parametersOf(list) {
    const result = { positional: [], named: new Map() };
    if (list === null)
        return result;
    const source = list.tree.rootNode.text;
    const nameOf = (parameter) => {
        const wrapped = parameter.children.find((node) => node.type === 'constructor_param'
            || node.type === 'super_formal_parameter');
        const holder = wrapped ?? parameter;
        return holder.children.filter((node) => node.type === 'identifier').at(-1)?.text ?? null;
    };
    for (const child of list.namedChildren) {
        if (child.type === 'formal_parameter') {
            result.positional.push({ name: nameOf(child), optional: false });
        } else if (child.type === 'optional_formal_parameters') {
            const named = child.children[0]?.type === '{';
            let current = null;
            let required = false;
            let defaultStart = -1;
            const close = (end) => {
                if (current !== null && defaultStart >= 0)
                    current.defaultText = source.slice(defaultStart, end).trim();
                defaultStart = -1;
            };
            for (const node of child.children) {
                if (node.type === 'formal_parameter') {
                    current = { name: nameOf(node), required, defaultText: null, optional: true };
                    required = false;
                    if (named)
                        result.named.set(current.name, current);
                    else
                        result.positional.push(current);
                } else if (node.type === 'required') {
                    required = true;
                } else if (node.type === '=' || node.type === ':') {
                    defaultStart = node.endIndex;
                } else if (node.type === ',' || node.type === '}' || node.type === ']') {
                    close(node.startIndex);
                }
            }
        }
    }
    return result;
}

/// What a class, enum, mixin or extension declares: its members (static or not, constructors
/// by name, '' for the unnamed one) and, for enums, its values.
function readClassLike(node, kind) {
    const info = { kind, node, line: lineOf(node), members: new Set(), statics: new Set(), constructors: new Map(),
        methods: new Map() };
    const body = node.childForFieldName('body') ?? node.children.find((child) => child.type.endsWith('_body'));
    if (body === null || body === undefined)
        return info;
    const className = node.childForFieldName('name')?.text ?? firstIdentifier(node)?.text;
    if (kind === 'enum') {
        for (const constant of body.namedChildren.filter((child) => child.type === 'enum_constant')) {
            const name = constant.childForFieldName('name')?.text ?? firstIdentifier(constant)?.text;
            info.members.add(name);
            info.statics.add(name);
        }
        info.statics.add('values');
    }
    const declarations = body.namedChildren.flatMap((child) =>
        child.type === 'declaration' || child.type === 'method_signature' ? [child] : []);
    for (const declaration of declarations) {
        const isStatic = declaration.children.some((child) => child.type === 'static');
        const add = (name) => {
            if (!name)
                return;
            info.members.add(name);
            if (isStatic)
                info.statics.add(name);
        };
        const walkSignature = (signature) => {
            switch (signature.type) {
            case 'function_signature':
            case 'getter_signature':
            case 'setter_signature': {
                const name = signature.childForFieldName('name')?.text;
                add(name);
                if (signature.type === 'function_signature')
                    info.methods.set(name, parametersOf(signature.children.find((c) => c.type === 'formal_parameter_list') ?? null));
                break;
            }
            case 'constructor_signature':
            case 'constant_constructor_signature':
            case 'factory_constructor_signature':
            case 'redirecting_factory_constructor_signature': {
                const names = signature.children.filter((child) => child.type === 'identifier').map((child) => child.text);
                const ctor = names[0] === className ? names.slice(1).join('.') : names.join('.');
                const parameters = parametersOf(signature.children.find((c) => c.type === 'formal_parameter_list') ?? null);
                info.constructors.set(ctor, { ...parameters, line: lineOf(signature) });
                info.statics.add(ctor === '' ? 'new' : ctor);
                break;
            }
            case 'static_final_declaration_list':
            case 'initialized_identifier_list':
                for (const item of signature.namedChildren)
                    add(firstIdentifier(item)?.text);
                break;
            case 'method_signature':
            case 'declaration':
                for (const inner of signature.namedChildren)
                    walkSignature(inner);
                break;
            default:
                break;
            }
        };
        for (const child of declaration.namedChildren)
            walkSignature(child);
    }
    if (kind === 'class' && info.constructors.size === 0) {
        info.constructors.set('', { positional: [], named: new Map() });
        info.statics.add('new');
    }
    return info;
}

function readDirective(node) {
    const isImport = node.type === 'library_import';
    const holder = isImport ? node.children.find((child) => child.type === 'import_specification') : node;
    if (!holder)
        return null;
    const uriNode = holder.descendantsOfType('uri')[0];
    const uri = uriNode ? stringValue(uriNode.text) : null;
    const directive = { kind: isImport ? 'import' : 'export', uri, prefix: null, show: null, hide: [], line: lineOf(node) };
    const children = holder.children;
    for (let i = 0; i < children.length; ++i) {
        const child = children[i];
        if (child.type === 'as' && i + 1 < children.length)
            directive.prefix = children[i + 1].text;
        if (child.type === 'combinator') {
            const names = child.children.filter(isIdentifier).map((name) => name.text);
            if (child.children[0].type === 'show')
                directive.show = directive.show === null ? names : directive.show.filter((name) => names.includes(name));
            else
                directive.hide.push(...names);
        }
    }
    return directive;
}

/// The file's opening comments, up to its first code.
function openingComment(root) {
    const lines = [];
    for (const child of root.children) {
        if (child.type !== 'comment' && child.type !== 'documentation_comment')
            break;
        lines.push(child.text);
    }
    return lines.join('\n');
}

/// Reads what the checks need from one parsed file.
function readFile(rel, path, root) {
    const file = {
        rel, path, root, header: openingComment(root), directives: [], top: new Map(), classes: new Map(),
        functions: new Map(), declared: new Set(), uses: [], prefixedUses: [], qualified: [], calls: [],
        routeCalls: [],
    };

    for (const child of root.children) {
        if (child.type === 'import_or_export') {
            for (const inner of child.namedChildren) {
                const directive = readDirective(inner);
                if (directive)
                    file.directives.push(directive);
            }
        }
    }
    file.prefixes = new Set(file.directives.filter((d) => d.kind === 'import' && d.prefix).map((d) => d.prefix));

    // Top-level declarations.
    const addTop = (name, kind, node) => {
        if (name && !file.top.has(name))
            file.top.set(name, { kind, node, line: lineOf(node) });
    };
    const children = root.children;
    for (let i = 0; i < children.length; ++i) {
        const child = children[i];
        switch (child.type) {
        case 'class_definition':
        case 'enum_declaration':
        case 'mixin_declaration':
        case 'extension_declaration': {
            const kind = { class_definition: 'class', enum_declaration: 'enum', mixin_declaration: 'mixin',
                extension_declaration: 'extension' }[child.type];
            const name = child.childForFieldName('name')?.text ?? (kind === 'mixin' ? firstIdentifier(child)?.text : null);
            if (name) {
                addTop(name, kind, child);
                file.classes.set(name, readClassLike(child, kind));
            }
            break;
        }
        case 'type_alias': {
            const name = child.children.find((node, index) => isIdentifier(node) && isDeclaration(child, index, node));
            addTop(name?.text, 'typedef', child);
            break;
        }
        case 'function_signature':
            addTop(child.childForFieldName('name')?.text, 'function', child);
            file.functions.set(child.childForFieldName('name')?.text,
                { node: child, line: lineOf(child), parameters: parametersOf(child.children.find((c) => c.type === 'formal_parameter_list') ?? null),
                    body: children[i + 1]?.type === 'function_body' ? children[i + 1] : null });
            break;
        case 'getter_signature':
        case 'setter_signature':
            addTop(child.childForFieldName('name')?.text, 'getter', child);
            break;
        case 'static_final_declaration_list':
        case 'initialized_identifier_list':
            for (const item of child.namedChildren)
                addTop(firstIdentifier(item)?.text, 'variable', item);
            break;
        default:
            break;
        }
    }

    const chainAt = (parent, index) => {
        const head = parent.children[index];
        const elements = [];
        for (let j = index + 1; j < parent.childCount && parent.children[j].type === 'selector'; ++j) {
            const inner = parent.children[j].namedChildren[0];
            if (inner && MEMBER_SELECTORS.has(inner.type))
                elements.push({ member: firstIdentifier(inner)?.text, node: inner });
            else if (inner && inner.type === 'argument_part')
                elements.push({ args: inner.children.find((node) => node.type === 'arguments') ?? null, node: inner });
            else
                elements.push({ other: true, node: inner ?? parent.children[j] });
        }
        recordChain(head, elements);
    };

    const recordChain = (head, elements) => {
        let target = { name: head.text, line: lineOf(head) };
        let rest = elements;
        if (file.prefixes.has(head.text) && elements[0]?.member) {
            target = { prefix: head.text, name: elements[0].member, line: lineOf(head) };
            file.prefixedUses.push({ prefix: head.text, name: elements[0].member, line: lineOf(head) });
            rest = elements.slice(1);
        }
        if (rest[0]?.args !== undefined) {
            file.calls.push({ ...target, member: null, args: rest[0].args });
        } else if (rest[0]?.member) {
            file.qualified.push({ ...target, member: rest[0].member, line: lineOf(rest[0].node) });
            if (rest[1]?.args !== undefined)
                file.calls.push({ ...target, member: rest[0].member, args: rest[1].args });
        }
        for (let k = 0; k + 1 < elements.length; ++k) {
            if (ROUTE_METHODS.has(elements[k].member) && elements[k + 1].args)
                file.routeCalls.push({ method: elements[k].member, args: elements[k + 1].args, line: lineOf(elements[k].node) });
        }
    };

    const walk = (node) => {
        if (node.type === 'import_or_export' || node.type === 'library_name' || node.type === 'part_directive'
            || node.type === 'part_of_directive' || node.type === 'comment' || node.type === 'documentation_comment')
            return;
        if (node.type === 'const_object_expression' || node.type === 'new_expression') {
            readConstructorCall(node);
            return;
        }
        const kids = node.children;
        for (let i = 0; i < kids.length; ++i) {
            const child = kids[i];
            if (!isIdentifier(child)) {
                walk(child);
                continue;
            }
            if (node.type === 'label' || MEMBER_SELECTORS.has(node.type) || node.type === 'cascade_selector')
                continue;
            if (isDeclaration(node, i, child)) {
                file.declared.add(child.text);
                continue;
            }
            const before = kids[i - 1];
            if (before && (before.type === '.' || before.type === '?.')) {
                const receiver = kids[i - 2];
                if (receiver && isIdentifier(receiver)) {
                    if (file.prefixes.has(receiver.text))
                        file.prefixedUses.push({ prefix: receiver.text, name: child.text, line: lineOf(child) });
                    else
                        file.qualified.push({ name: receiver.text, member: child.text, line: lineOf(child) });
                }
                continue;
            }
            const after = kids[i + 1];
            if (after && after.type === '.' && file.prefixes.has(child.text))
                continue;
            if (after && after.type === 'selector') {
                chainAt(node, i);
                if (file.prefixes.has(child.text))
                    continue;
            }
            file.uses.push({ name: child.text, line: lineOf(child) });
        }
    };

    const readConstructorCall = (node) => {
        const kids = node.children;
        const names = [];
        for (let i = 0; i < kids.length; ++i) {
            if (isIdentifier(kids[i]))
                names.push(kids[i]);
            else if (kids[i].type !== '.' && kids[i].type !== 'arguments')
                walk(kids[i]);
        }
        let prefix = null;
        if (names.length > 1 && file.prefixes.has(names[0].text) && kids[kids.indexOf(names[0]) + 1]?.type === '.')
            prefix = names.shift().text;
        const [type, ctor] = names;
        if (!type)
            return;
        if (prefix)
            file.prefixedUses.push({ prefix, name: type.text, line: lineOf(type) });
        else
            file.uses.push({ name: type.text, line: lineOf(type) });
        if (ctor)
            file.qualified.push({ prefix, name: type.text, member: ctor.text, line: lineOf(ctor) });
        const args = kids.find((kid) => kid.type === 'arguments') ?? null;
        file.calls.push({ prefix, name: type.text, member: ctor?.text ?? null, args, line: lineOf(type) });
        if (args)
            walk(args);
    };

    walk(root);
    return file;
}

/// The named arguments of an `arguments` node: [{ name, line, value }].
function namedArguments(args) {
    if (!args)
        return [];
    return args.namedChildren.filter((child) => child.type === 'named_argument').map((argument) => {
        const label = argument.children.find((child) => child.type === 'label');
        const value = argument.namedChildren.filter((child) => child.type !== 'label');
        return { name: firstIdentifier(label)?.text, line: lineOf(argument), value };
    });
}

function positionalArguments(args) {
    if (!args)
        return [];
    return args.namedChildren.filter((child) => child.type === 'argument').map((argument) => argument.namedChildren);
}

// The app's files -------------------------------------------------------------------------------

class App {
    constructor(libFolder, libraries) {
        this.libFolder = libFolder;
        this.libraries = libraries;
        this.files = new Map();
        const parser = dartParser();
        for (const path of dartFiles(libFolder)) {
            const rel = relative(libFolder, path).split(sep).join('/');
            this.files.set(rel, readFile(rel, path, parser.parse(readOrExit(path)).rootNode));
        }
        this.exportCache = new Map();
        this.externalCache = new Map();
        this.core = this.externalNamespace('dart:core') ?? new Map();
        this.topLevel = new Set();
        for (const file of this.files.values()) {
            for (const name of file.top.keys()) {
                if (!name.startsWith('_') && name !== 'main')
                    this.topLevel.add(name);
            }
        }
    }

    /// The app file an import or export of `file` names, as a path relative to lib/, or null
    /// when the URI is an outside library.
    localTarget(file, uri) {
        if (uri.startsWith('package:app/'))
            return uri.slice('package:app/'.length);
        if (/^[a-z]+:/.test(uri))
            return null;
        return posix.normalize(posix.join(posix.dirname(file.rel), uri));
    }

    /// An outside library's names (name -> origin), with its exports followed; null when no list
    /// is known for it.
    externalNamespace(uri, visiting = new Set()) {
        if (this.externalCache.has(uri))
            return this.externalCache.get(uri);
        const library = this.libraries.get(uri);
        if (!library)
            return null;
        const namespace = new Map();
        visiting.add(uri);
        for (const name of library.names)
            namespace.set(name, { library: uri });
        for (const exported of library.exports) {
            if (visiting.has(exported.uri))
                continue;
            const inner = this.externalNamespace(exported.uri, visiting);
            if (!inner)
                throw new Error(`${uri} exports ${exported.uri}, which has no name list.`);
            for (const [name, origin] of filtered(inner, exported.show ?? null, exported.hide ?? [])) {
                if (!namespace.has(name))
                    namespace.set(name, origin);
            }
        }
        visiting.delete(uri);
        this.externalCache.set(uri, namespace);
        return namespace;
    }

    /// What importing the app file `rel` makes visible: its public top-level names and what it
    /// exports (name -> origin). Null when there is no such file.
    exportNamespace(rel, visiting = new Set()) {
        if (this.exportCache.has(rel))
            return this.exportCache.get(rel);
        const file = this.files.get(rel);
        if (!file)
            return null;
        const namespace = new Map();
        for (const [name, declaration] of file.top) {
            if (!name.startsWith('_'))
                namespace.set(name, { file: rel, declaration });
        }
        if (visiting.has(rel))
            return namespace;
        visiting.add(rel);
        for (const directive of file.directives.filter((d) => d.kind === 'export' && d.uri !== null)) {
            const inner = this.namespaceOf(file, directive.uri, visiting);
            if (!inner)
                continue;
            for (const [name, origin] of filtered(inner, directive.show, directive.hide)) {
                if (!namespace.has(name))
                    namespace.set(name, origin);
            }
        }
        visiting.delete(rel);
        this.exportCache.set(rel, namespace);
        return namespace;
    }

    namespaceOf(file, uri, visiting = new Set()) {
        const local = this.localTarget(file, uri);
        return local === null ? this.externalNamespace(uri) : this.exportNamespace(local, visiting);
    }
}

function filtered(namespace, show, hide) {
    const out = new Map();
    for (const [name, origin] of namespace) {
        if ((show === null || show.includes(name)) && !hide.includes(name))
            out.set(name, origin);
    }
    return out;
}

// The checks ------------------------------------------------------------------------------------

class Report {
    constructor(libFolder) {
        this.libFolder = libFolder;
        this.failures = [];
    }

    add(rel, line, rule, name, message) {
        this.failures.push({ file: join(this.libFolder, rel), rel, line, rule, name, message });
    }

    print() {
        const seen = new Set();
        this.failures.sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : a.line - b.line));
        for (const failure of this.failures) {
            const text = `${failure.file}:${failure.line}: rule ${failure.rule}: ${failure.name}: ${failure.message}`;
            if (!seen.has(text))
                console.log(text);
            seen.add(text);
        }
    }
}

/// A default value's text in a form to compare: no `const`, no type arguments before a literal,
/// no spaces, whole-number doubles as integers, strings in single quotes.
function normalizeDefault(text) {
    if (text === null || text === undefined)
        return null;
    const value = stringValue(text);
    if (value !== null && !value.includes(WILDCARD))
        return `'${value.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
    return text.replace(/\bconst\s+/g, '')
        .replace(/<[A-Za-z0-9_<>,? ]*>(?=[[{(])/g, '')
        .replace(/\s+/g, '')
        .replace(/\b(\d+)\.0\b/g, '$1');
}

/// The scope of names `file` sees through its imports: name -> [{ origin, directive }].
function importScope(app, file) {
    const scope = new Map();
    const prefixes = new Map();
    for (const directive of file.directives.filter((d) => d.kind === 'import' && d.uri !== null)) {
        const namespace = app.namespaceOf(file, directive.uri);
        if (!namespace)
            continue;
        const visible = filtered(namespace, directive.show, directive.hide);
        const target = directive.prefix === null ? scope : (prefixes.get(directive.prefix) ?? new Map());
        if (directive.prefix !== null)
            prefixes.set(directive.prefix, target);
        for (const [name, origin] of visible) {
            if (!target.has(name))
                target.set(name, []);
            target.get(name).push({ origin, directive });
        }
    }
    return { scope, prefixes };
}

function checkImports(app, file, report) {
    for (const directive of file.directives) {
        if (directive.uri === null)
            continue;
        const local = app.localTarget(file, directive.uri);
        if (local !== null) {
            if (!app.files.has(local))
                report.add(file.rel, directive.line, 2, directive.uri, `the ${directive.kind}ed file ${local} does not exist`);
        } else if (!app.libraries.has(directive.uri)) {
            report.add(file.rel, directive.line, 2, directive.uri,
                'no name list for this library in dart_check/libraries');
        }
    }
}

const isChecked = (app, name) => /^[A-Z][A-Za-z0-9]*$/.test(name) || /Provider$/.test(name) || app.topLevel.has(name);

/// Why `name` is not visible in `file`, for the failure's text.
function unresolvedReason(app, file, name) {
    for (const directive of file.directives.filter((d) => d.kind === 'import' && d.prefix === null && d.uri !== null)) {
        const namespace = app.namespaceOf(file, directive.uri);
        if (!namespace || !namespace.has(name))
            continue;
        if (directive.hide.includes(name))
            return `hidden by the hide of import '${directive.uri}'`;
        if (directive.show !== null && !directive.show.includes(name))
            return `left out of the show of import '${directive.uri}'`;
    }
    const declaredIn = [...app.files.values()].filter((other) => other !== file && other.top.has(name)).map((other) => other.rel);
    if (declaredIn.length > 0)
        return `declared in ${declaredIn.join(', ')}, which nothing this file imports exports`;
    return 'not declared in this file, nor visible through its imports';
}

/// Where a name used in `file` is declared when it is one of the app's own classes or
/// functions: { file, declaration } or null.
function localOrigin(app, file, scope, name) {
    if (file.top.has(name))
        return { file: file.rel, declaration: file.top.get(name) };
    const found = scope.get(name)?.find((entry) => entry.origin.file !== undefined);
    return found ? found.origin : null;
}

function checkNames(app, file, report) {
    const { scope, prefixes } = importScope(app, file);
    const resolves = (name) => name.startsWith('_') || file.declared.has(name) || file.top.has(name)
        || app.core.has(name) || scope.has(name);
    for (const use of file.uses) {
        if (isChecked(app, use.name) && !resolves(use.name))
            report.add(file.rel, use.line, 2, use.name, unresolvedReason(app, file, use.name));
    }
    for (const use of file.prefixedUses) {
        const namespace = prefixes.get(use.prefix);
        if (namespace && !namespace.has(use.name) && isChecked(app, use.name)) {
            const directive = file.directives.find((d) => d.prefix === use.prefix);
            report.add(file.rel, use.line, 2, `${use.prefix}.${use.name}`, `not visible through import '${directive.uri}' as ${use.prefix}`);
        }
    }

    const originOf = (prefix, name) => {
        if (prefix) {
            const found = prefixes.get(prefix)?.get(name)?.find((entry) => entry.origin.file !== undefined);
            return found ? found.origin : null;
        }
        return localOrigin(app, file, scope, name);
    };

    // Members of the app's own classes and enums.
    for (const access of file.qualified) {
        const origin = originOf(access.prefix, access.name);
        if (!origin || file.declared.has(access.name) && !file.top.has(access.name))
            continue;
        const info = app.files.get(origin.file)?.classes.get(access.name);
        if (!info || info.kind === 'extension' || info.statics.has(access.member))
            continue;
        const what = access.name === 'AppIcons' ? 'no such icon in AppIcons' : `${access.name} has no static member or constructor ${access.member}`;
        report.add(file.rel, access.line, 2, `${access.name}.${access.member}`, what);
    }

    // Named arguments given to the app's own constructors and functions.
    for (const call of file.calls) {
        const origin = originOf(call.prefix, call.name);
        if (!origin || (file.declared.has(call.name) && !file.top.has(call.name)))
            continue;
        const declaring = app.files.get(origin.file);
        let parameters = null;
        let label = call.name;
        const info = declaring.classes.get(call.name);
        if (info) {
            const member = call.member ?? '';
            parameters = info.constructors.get(member) ?? info.methods.get(member) ?? null;
            label = member ? `${call.name}.${member}` : call.name;
        } else if (call.member === null && declaring.functions.has(call.name)) {
            parameters = declaring.functions.get(call.name).parameters;
        }
        if (!parameters)
            continue;
        for (const argument of namedArguments(call.args)) {
            if (!parameters.named.has(argument.name))
                report.add(file.rel, argument.line, 2, argument.name, `not a parameter of ${label} (${origin.file})`);
        }
    }
}

// Rule 1 ------------------------------------------------------------------------------------------

function checkContract(app, contract, icons, report) {
    for (const [rel, expected] of Object.entries(contract.files)) {
        const file = app.files.get(rel);
        if (!file) {
            report.add(rel, 1, 1, rel, 'a file of the app shell is missing');
            continue;
        }
        const header = expected.header ?? contract.header;
        if (header && !file.header.includes(header))
            report.add(rel, 1, 1, 'header', `the file does not open with a comment saying "${header}"`);
        for (const name of expected.declares ?? []) {
            if (!file.top.has(name))
                report.add(rel, 1, 1, name, 'not declared in this file');
        }
        const exported = app.exportNamespace(rel);
        for (const [from, names] of Object.entries(expected.reexports ?? {})) {
            const source = app.exportNamespace(from);
            const wanted = names === '*' ? [...(source?.keys() ?? [])] : names;
            if (names === '*' && !source) {
                report.add(rel, 1, 1, from, 'should re-export all of this file, which is missing');
                continue;
            }
            for (const name of wanted) {
                const origin = exported.get(name);
                const sourceOrigin = source?.get(name);
                const same = origin && sourceOrigin && origin.file === sourceOrigin.file && origin.library === sourceOrigin.library;
                if (!same)
                    report.add(rel, 1, 1, name, `not re-exported from ${from}${names === '*' ? ' (it should re-export all of it)' : ''}`);
            }
        }
    }

    for (const [name, expected] of Object.entries(contract.members ?? {})) {
        const owner = [...app.files.values()].find((file) => file.rel === expected.file);
        const info = owner?.classes.get(name);
        if (!info) {
            if (owner)
                report.add(owner.rel, 1, 1, name, 'not declared as a class or enum in this file');
            continue;
        }
        for (const member of expected.members) {
            if (!info.members.has(member) && !info.constructors.has(member))
                report.add(owner.rel, info.line, 1, `${name}.${member}`, `${name} has no member ${member}`);
        }
    }

    const iconsFile = app.files.get(contract.icons.file);
    const appIcons = iconsFile?.classes.get('AppIcons');
    if (appIcons) {
        for (const icon of new Set([...contract.icons.required, ...icons])) {
            if (!appIcons.statics.has(icon))
                report.add(iconsFile.rel, appIcons.line, 1, `AppIcons.${icon}`, 'an icon of the icon table is missing');
        }
    }

    for (const [name, expected] of Object.entries(contract.components)) {
        const file = app.files.get(expected.file);
        if (!file)
            continue;
        const info = file.classes.get(name);
        const fn = file.functions.get(name);
        const parameters = info ? info.constructors.get('') : fn?.parameters;
        const node = info ? info.node : fn?.node;
        if (!parameters) {
            report.add(file.rel, 1, 1, name, info ? 'has no unnamed constructor' : 'not declared as a class or function in this file');
            continue;
        }
        const line = parameters.line ?? lineOf(node);
        const positional = expected.positional ?? [];
        const optional = positional.filter((p) => p.startsWith('[')).length;
        const actualOptional = parameters.positional.filter((p) => p.optional).length;
        if (parameters.positional.length !== positional.length || actualOptional !== optional) {
            report.add(file.rel, line, 1, name, `takes ${parameters.positional.length} positional parameters`
                + `${actualOptional ? ` (${actualOptional} optional)` : ''}, the contract ${positional.length}: ${positional.join(', ') || 'none'}`);
        }
        const bodyText = normalizeDefault((fn?.body ?? node).text) ?? '';
        for (const [parameter, defaults] of Object.entries(expected.named ?? {})) {
            const actual = parameters.named.get(parameter);
            if (!actual) {
                report.add(file.rel, line, 1, `${name}.${parameter}`, 'no such named parameter');
                continue;
            }
            if (defaults === null)
                continue;
            const wanted = defaults.map(normalizeDefault);
            const given = normalizeDefault(actual.defaultText);
            const none = given === null || given === 'null';
            if ((wanted.includes('none') && none) || wanted.includes(given))
                continue;
            // A nullable parameter whose absence falls back to the default counts as having it.
            const fallback = none && wanted.some((value) => value !== 'none'
                && new RegExp(`(^|[^A-Za-z0-9_$.])(widget\\.)?${parameter}\\?\\?${escapeRegExp(value)}`).test(bodyText));
            if (!fallback) {
                report.add(file.rel, line, 1, `${name}.${parameter}`,
                    `default is ${actual.defaultText ?? 'none'}, the contract's ${defaults.join(' or ')}`);
            }
        }
    }
}

function escapeRegExp(text) {
    return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Rule 3 ------------------------------------------------------------------------------------------

/// The app's top-level constants set to true or false (the sign-in options, the theme switch).
function booleanConstants(app) {
    const constants = new Map();
    for (const file of app.files.values()) {
        for (const [name, declaration] of file.top) {
            const value = declaration.kind === 'variable' ? declaration.node.namedChildren.at(-1) : null;
            if (value && (value.type === 'true' || value.type === 'false'))
                constants.set(name, value.type === 'true');
        }
    }
    return constants;
}

/// The value of a condition made of those constants, `!`, `&&`, `||` and parentheses; undefined
/// when it depends on anything else.
function conditionValue(node, constants) {
    switch (node.type) {
    case 'true':
    case 'false':
        return node.type === 'true';
    case 'identifier':
        return constants.get(node.text);
    case 'parenthesized_expression':
        return node.namedChildCount === 1 ? conditionValue(node.namedChildren[0], constants) : undefined;
    case 'unary_expression': {
        const operand = node.namedChildren.at(-1);
        const value = node.text.trim().startsWith('!') && operand ? conditionValue(operand, constants) : undefined;
        return value === undefined ? undefined : !value;
    }
    case 'logical_and_expression':
    case 'logical_or_expression': {
        const values = node.namedChildren.filter((child) => !child.type.endsWith('operator')).map((child) => conditionValue(child, constants));
        const and = node.type === 'logical_and_expression';
        if (values.includes(!and))
            return !and;
        return values.every((value) => value === and) ? and : undefined;
    }
    default:
        return undefined;
    }
}

/// Whether `node` lies in a branch of an `if` or `?:` that the app's constants rule out, such
/// as a link to the change of password when the app has none.
function ruledOut(node, constants) {
    for (let inner = node, outer = node.parent; outer !== null; inner = outer, outer = outer.parent) {
        if (!['if_element', 'if_statement', 'conditional_expression'].includes(outer.type))
            continue;
        const index = outer.children.findIndex((child) => child.startIndex <= inner.startIndex && child.endIndex >= inner.endIndex);
        const branch = index < 0 ? null : outer.fieldNameForChild(index);
        if (branch !== 'consequence' && branch !== 'alternative')
            continue;
        const condition = [];
        for (let i = 0; i < outer.childCount && !outer.fieldNameForChild(i); ++i) {
            const child = outer.children[i];
            if (child.isNamed)
                condition.push(child);
        }
        const value = condition.length === 1 ? conditionValue(condition[0], constants) : undefined;
        if (value !== undefined && value !== (branch === 'consequence'))
            return true;
    }
    return false;
}

/// The GoRoute paths of `file` (within `within` when given), nested routes joined to their
/// parents' paths; routes the app's constants rule out are left out.
function goRoutePaths(app, file, constants, within = null) {
    const { scope } = importScope(app, file);
    const routes = new Map();
    for (const call of file.calls) {
        if (call.name !== 'GoRoute' || call.member !== null || call.prefix || !call.args)
            continue;
        if (!scope.get('GoRoute')?.some((entry) => entry.origin.library === 'package:go_router/go_router.dart'))
            continue;
        if (within && (call.args.startIndex < within.startIndex || call.args.endIndex > within.endIndex))
            continue;
        if (ruledOut(call.args, constants))
            continue;
        const path = namedArguments(call.args).find((argument) => argument.name === 'path');
        const value = path && path.value.length === 1 && path.value[0].type === 'string_literal' ? stringValue(path.value[0].text) : null;
        if (value !== null && !value.includes(WILDCARD))
            routes.set(keyOf(call.args), { path: value, args: call.args });
    }
    const full = (route, depth = 0) => {
        if (route.path.startsWith('/') || depth > 20)
            return route.path;
        for (let node = route.args.parent; node !== null; node = node.parent) {
            if (node.type !== 'named_argument' || firstIdentifier(node.children[0])?.text !== 'routes')
                continue;
            const parent = routes.get(keyOf(node.parent));
            if (parent) {
                const base = full(parent, depth + 1);
                return base.endsWith('/') ? base + route.path : `${base}/${route.path}`;
            }
        }
        return route.path;
    };
    return [...routes.values()].map((route) => full(route));
}

function pathMatches(literal, route) {
    const clean = (path) => path.split(/[?#]/)[0].replace(/(.)\/+$/, '$1');
    const given = clean(literal).split('/');
    const pattern = clean(route).split('/');
    if (given.length !== pattern.length)
        return false;
    return pattern.every((segment, index) => {
        const part = given[index];
        if (segment.startsWith(':'))
            return part.length > 0;
        if (!part.includes(WILDCARD))
            return part === segment;
        const regex = new RegExp(`^${part.split(WILDCARD).map(escapeRegExp).join('.*')}$`);
        return regex.test(segment);
    });
}

function checkRoutes(app, contract, report) {
    const constants = booleanConstants(app);
    const routes = [];
    const router = app.files.get(contract.router);
    if (router)
        routes.push(...goRoutePaths(app, router, constants));
    for (const file of app.files.values()) {
        const declaration = file.top.get('authRoutes');
        if (declaration) {
            const inside = goRoutePaths(app, file, constants, declaration.node);
            routes.push(...(inside.length > 0 ? inside : goRoutePaths(app, file, constants)));
        }
    }
    for (const file of app.files.values()) {
        for (const call of file.routeCalls) {
            if (ruledOut(call.args, constants))
                continue;
            const first = positionalArguments(call.args)[0];
            if (!first || first.length !== 1 || first[0].type !== 'string_literal')
                continue;
            const value = stringValue(first[0].text);
            if (value === null || !value.startsWith('/'))
                continue;
            if (!routes.some((route) => pathMatches(value, route))) {
                report.add(file.rel, call.line, 3, value.replaceAll(WILDCARD, '$…'),
                    `${call.method} to a path that is no route of the router or of authRoutes`);
            }
        }
    }
}

/// Per file and import, the outside libraries' names the file uses: what its name lists must hold.
function listExternal(app) {
    for (const file of app.files.values()) {
        const { scope, prefixes } = importScope(app, file);
        const byUri = new Map();
        const note = (entries, name) => {
            const entry = entries?.find((candidate) => candidate.origin.library !== undefined);
            if (!entry || file.declared.has(name) || file.top.has(name))
                return;
            if (!byUri.has(entry.directive.uri))
                byUri.set(entry.directive.uri, new Set());
            byUri.get(entry.directive.uri).add(name);
        };
        for (const use of file.uses)
            note(scope.get(use.name), use.name);
        for (const use of file.prefixedUses)
            note(prefixes.get(use.prefix)?.get(use.name), use.name);
        for (const [uri, names] of [...byUri].sort())
            console.log(`${join(options.lib, file.rel)}: ${uri}: ${[...names].sort().join(', ')}`);
    }
}

// Main --------------------------------------------------------------------------------------------

const options = parseArguments(process.argv.slice(2));
if (!existsSync(options.lib))
    usage(`${options.lib} does not exist.`);
const contract = JSON.parse(readOrExit(options.contract));
const libraries = loadLibraries(join(here, 'dart_check', 'libraries'));
const icons = options.icons === null ? []
    : readOrExit(options.icons).split('\n').map((line) => line.trim()).filter((line) => line.length > 0);

const app = new App(normalize(options.lib), libraries);
if (options.listExternal) {
    listExternal(app);
    process.exit(0);
}
const report = new Report(options.lib);
checkContract(app, contract, icons, report);
for (const file of app.files.values()) {
    checkImports(app, file, report);
    checkNames(app, file, report);
}
checkRoutes(app, contract, report);
report.print();
process.exit(report.failures.length > 0 ? 1 : 0);
