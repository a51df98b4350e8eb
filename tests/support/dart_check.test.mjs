// The static Dart check (dart_check.mjs) on a small app that keeps the shell's contract
// (dart_check/clean_app): the app passes as it is, and each fault planted in a copy of it is
// reported once, at its file and line, under its rule.
// Run: node --test tests/support/dart_check.test.mjs   (VELMORA_NODE_TOOLS names the Node packages)

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const cleanApp = join(here, 'dart_check', 'clean_app');

function check(lib, ...options) {
    const run = spawnSync(process.execPath, [join(here, 'dart_check.mjs'), lib, ...options], { encoding: 'utf8' });
    return { status: run.status, lines: run.stdout.split('\n').filter((line) => line.length > 0), stderr: run.stderr };
}

/// A copy of the clean app with each edit's `from` replaced by its `to` in its `file` (`from` must
/// occur once); lineOf gives the line of a text in the first edit's file.
function plant(t, edits) {
    const lib = mkdtempSync(join(tmpdir(), 'dart-check-'));
    t.after(() => rmSync(lib, { recursive: true, force: true }));
    cpSync(cleanApp, lib, { recursive: true });
    const texts = edits.map(({ file, from, to }) => {
        const path = join(lib, file);
        const text = readFileSync(path, 'utf8');
        assert.equal(text.split(from).length, 2, `${file} should hold ${JSON.stringify(from)} once`);
        writeFileSync(path, text.replace(from, to));
        return text.replace(from, to);
    });
    return { lib, lineOf: (needle) => texts[0].slice(0, texts[0].indexOf(needle)).split('\n').length };
}

test('the clean app keeps every rule', () => {
    const result = check(cleanApp);
    assert.deepEqual(result.lines, []);
    assert.equal(result.stderr, '');
    assert.equal(result.status, 0);
});

// file, the text to replace and its replacement, then what is reported: rule, name, and the line
// (the line of `at`, by default the replacement; 1 for what concerns the whole file).
const faults = [
    {
        name: 'a contract name the file does not declare',
        file: 'core/format.dart', from: 'String formatNumber(', to: 'String formatDigits(',
        rule: 1, report: 'formatNumber: not declared in this file', line: 1,
    },
    {
        name: 'a shell file that does not say who owns it',
        file: 'core/config.dart', from: '// Owned by Velmora. Where', to: '// Where',
        rule: 1, report: 'header: the file does not open with a comment saying "Owned by Velmora."', line: 1,
    },
    {
        name: 'a component default other than the contract\'s',
        file: 'core/lists.dart', from: 'this.pageSize = 20,', to: 'this.pageSize = 25,',
        rule: 1, report: 'PagedList.pageSize: default is 25, the contract\'s 20', at: 'const PagedList(',
    },
    {
        name: 'a nullable default that nothing falls back from',
        file: 'core/lists.dart', from: 'Icon(emptyIcon ?? AppIcons.inbox)', to: 'Icon(emptyIcon)',
        rule: 1, report: 'PagedList.emptyIcon: default is none, the contract\'s AppIcons.inbox', at: 'const PagedList(',
    },
    {
        name: 'a re-export that leaves names out',
        file: 'core/widgets.dart', from: "export 'icons.dart';", to: "export 'icons.dart' show AppIcons;",
        rule: 1, report: 'appIconSet: not re-exported from core/icons.dart (it should re-export all of it)', line: 1,
    },
    {
        name: 'a shell name used without importing its file',
        file: 'main.dart', from: "import 'core/theme.dart';\n", to: '',
        rule: 2, report: 'buildTheme: declared in core/theme.dart, which nothing this file imports exports',
        at: 'theme: buildTheme', more: true,
    },
    {
        name: 'a package class used without importing its library',
        file: 'core/uploads.dart', from: "import 'package:file_picker/file_picker.dart';\n", to: '',
        rule: 2, report: 'FilePicker: not declared in this file, nor visible through its imports', at: 'FilePicker.platform',
        more: true,
    },
    {
        name: 'a name hidden by an import\'s hide',
        file: 'features/orders/order_page.dart', from: 'hide ListLayout', to: 'hide ListLayout, showSnack',
        rule: 2, report: "showSnack: hidden by the hide of import 'package:app/core/widgets.dart'", at: 'showSnack(context',
    },
    {
        name: 'a name left out of an import\'s show',
        file: 'core/format.dart', from: 'show DateFormat, NumberFormat', to: 'show DateFormat',
        rule: 2, report: "NumberFormat: left out of the show of import 'package:intl/intl.dart'", at: 'NumberFormat.currency',
        more: true,
    },
    {
        name: 'a prefixed name its library does not have',
        file: 'features/orders/order_page.dart', from: 'on api.ApiException', to: 'on api.ApiError',
        rule: 2, report: "api.ApiError: not visible through import 'package:app/core/api_client.dart' as api",
    },
    {
        name: 'an icon AppIcons does not have',
        file: 'core/lists.dart', from: 'Icon(AppIcons.sort)', to: 'Icon(AppIcons.sorting)',
        rule: 2, report: 'AppIcons.sorting: no such icon in AppIcons',
    },
    {
        name: 'a value the shell\'s enum does not have',
        file: 'core/transitions.dart', from: 'chosen == AppTransition.none', to: 'chosen == AppTransition.nothing',
        rule: 2, report: 'AppTransition.nothing: AppTransition has no static member or constructor nothing',
    },
    {
        name: 'a named argument a shell constructor does not take',
        file: 'features/orders/orders_page.dart', from: 'paging: Paging.pages', to: 'pagination: Paging.pages',
        rule: 2, report: 'pagination: not a parameter of PagedList (core/lists.dart)',
    },
    {
        name: 'a named argument a shell function does not take',
        file: 'features/orders/order_page.dart', from: 'error: true', to: 'isError: true',
        rule: 2, report: 'isError: not a parameter of showSnack (core/widgets.dart)',
    },
    {
        name: 'an import of a package without a name list',
        file: 'core/format.dart', from: "import 'package:intl/intl.dart' show DateFormat, NumberFormat;",
        to: "import 'package:intl/intl.dart' show DateFormat, NumberFormat;\nimport 'package:money2/money2.dart';",
        rule: 2, report: 'package:money2/money2.dart: no name list for this library in dart_check/libraries',
        at: 'package:money2',
    },
    {
        name: 'a path to go to that no route has',
        file: 'core/widgets.dart', from: "context.push('/account')", to: "context.push('/profile')",
        rule: 3, report: '/profile: push to a path that is no route of the router or of authRoutes',
    },
    {
        name: 'a path with a parameter under no route',
        file: 'features/orders/orders_page.dart', from: "context.push('/orders/${row['id']}?tab=items')",
        to: "context.push('/order/${row['id']}?tab=items')",
        rule: 3, report: '/order/$…?tab=items: push to a path that is no route of the router or of authRoutes',
    },
    {
        name: 'a link to a sign-in screen the options leave out',
        file: 'features/auth/auth_page.dart', from: "          if (authOtpLogin)\n            TextButton(", to: '          TextButton(',
        rule: 3, report: '/login-code: go to a path that is no route of the router or of authRoutes', at: "go('/login-code')",
    },
    {
        name: 'a sign-in path authRoutes does not have',
        file: 'features/auth/auth_page.dart', from: "context.go('/forgot-password')", to: "context.go('/reset-password')",
        rule: 3, report: '/reset-password: go to a path that is no route of the router or of authRoutes',
    },
];

for (const fault of faults) {
    test(`reports ${fault.name}`, (t) => {
        const { lib, lineOf } = plant(t, [fault]);
        const result = check(lib);
        const line = fault.line ?? lineOf(fault.at ?? fault.to);
        const expected = `${join(lib, fault.file)}:${line}: rule ${fault.rule}: ${fault.report}`;
        assert.ok(result.lines.includes(expected), `expected ${expected}\ngot:\n${result.lines.join('\n')}`);
        if (!fault.more)
            assert.deepEqual(result.lines, [expected]);
        assert.equal(result.status, 1);
    });
}

test('links the options rule out need no route', (t) => {
    // No change of password: the router has no route for it, and the account page's link to it
    // is behind the option.
    const { lib } = plant(t, [
        { file: 'core/auth/auth_options.dart', from: 'authChangePassword = true', to: 'authChangePassword = false' },
        {
            file: 'app/router.g.dart',
            from: "          GoRoute(\n            path: '/account/password',\n"
                + '            pageBuilder: (context, state) => appPage(state, AppChangePasswordPage(params: _params(state))),\n'
                + '          ),\n',
            to: '',
        },
    ]);
    assert.deepEqual(check(lib).lines, []);
});

test('reports each row of the icon table AppIcons lacks', (t) => {
    const lib = mkdtempSync(join(tmpdir(), 'dart-check-'));
    t.after(() => rmSync(lib, { recursive: true, force: true }));
    const icons = join(lib, 'icons.txt');
    writeFileSync(icons, 'home\ninbox\nreceiptLong\n');
    const result = check(cleanApp, '--icons', icons);
    const iconsFile = join(cleanApp, 'core/icons.dart');
    const classLine = readFileSync(iconsFile, 'utf8').split('\n').findIndex((text) => text.startsWith('class AppIcons')) + 1;
    assert.deepEqual(result.lines, [`${iconsFile}:${classLine}: rule 1: AppIcons.receiptLong: an icon of the icon table is missing`]);
    assert.equal(result.status, 1);
});

test('the name lists name libraries, each name once, and export only lists that exist', () => {
    const folder = join(here, 'dart_check', 'libraries');
    const libraries = readdirSync(folder).map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')));
    const uris = new Set(libraries.map((library) => library.uri));
    assert.equal(uris.size, libraries.length);
    for (const library of libraries) {
        assert.match(library.uri, /^(dart:[a-z_]+|package:[a-z_]+\/[a-z_]+\.dart)$/);
        assert.match(library.reference, /^https:\/\//);
        assert.deepEqual(library.names, [...new Set(library.names)].sort(), `${library.uri}: names sorted, each once`);
        for (const name of library.names)
            assert.match(name, /^[A-Za-z_$][A-Za-z0-9_$]*$/, `${library.uri}: ${name}`);
        for (const exported of library.exports ?? [])
            assert.ok(uris.has(exported.uri), `${library.uri} exports ${exported.uri}, which has no list`);
    }
});

test('lists the outside names each file uses, by import', () => {
    const result = check(cleanApp, '--list-external');
    assert.equal(result.status, 0);
    assert.ok(result.lines.includes(`${join(cleanApp, 'core/format.dart')}: package:intl/intl.dart: DateFormat, NumberFormat`),
        result.lines.join('\n'));
    assert.ok(result.lines.some((line) => line.startsWith(`${join(cleanApp, 'main.dart')}: package:flutter/material.dart: `)
        && line.includes(' MaterialApp,')));
});
