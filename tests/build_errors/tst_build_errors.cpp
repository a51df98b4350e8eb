// The build check: the parser on the outputs that shape its rules, on 50 MB of invalid UTF-8 with
// lone carriage returns, and the check run with real node on fixture API folders (a syntax
// error, a missing package, a throw at load, an open timer, an import that never settles) and
// the flutter stand-in, and with neither tool on PATH.

#include "core/process_runner.h"
#include "core/tool_environment.h"
#include "services/build_errors.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// "E app/lib/a.dart:12:5 message" (W for a warning; a missing line or column is left out).
QString describe(const Problem& problem)
{
    QString where = problem.file;
    if (problem.line)
        where += u':' + QString::number(*problem.line);
    if (problem.column)
        where += u':' + QString::number(*problem.column);
    return (problem.isError ? u"E "_s : u"W "_s) + where + u' ' + problem.message;
}

// Turns every problem, in the parser's order, into one describe() string, so a whole result can be
// compared with a QStringList in one QCOMPARE.
QStringList described(const BuildErrors& errors)
{
    QStringList out;
    for (const Problem& problem : errors.problems)
        out << describe(problem);
    return out;
}

// The U+2022 bullet separates the fields of an analyzer line.
const QString kBullet = u"\u2022"_s;

// Builds one analyzer output line such as "error • Bad • lib/main.dart:3:1 • code"; the severity
// may carry leading spaces, and the trailing code field is fixed.
QString analyzerLine(const QString& severity, const QString& message, const QString& path)
{
    return severity + u' ' + kBullet + u' ' + message + u' ' + kBullet + u' ' + path + u' ' + kBullet
        + u" code"_s;
}

} // namespace

// Data rows cover the pure parser, the other slots run BuildErrors::check against temporary api
// and app folders, and all of them share the PATH set in initTestCase.
class BuildErrorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The flutter stand-in first on PATH, then node where the system has it.
        m_bin = QDir(Test::supportDir()).filePath(u"bin"_s);
        // The support bin folder goes first, so its flutter wins over any other flutter on PATH,
        // while node still comes from the system; the change is process-wide and lasts for every
        // test below.
        qputenv("PATH", m_bin.toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    void parses_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("appFolder");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("log");

        const QString undefined
            = analyzerLine(u"  error"_s, u"Undefined name 'x'"_s, u"lib/features/a/a_page.dart:12:5"_s);
        // The same line twice gives one problem, and the log holds only one copy.
        QTest::newRow("analyzer error, twice")
            << undefined + u'\n' + undefined << QString()
            << QStringList { u"E app/lib/features/a/a_page.dart:12:5 Undefined name 'x'"_s }
            << QStringList { u"app/lib/features/a/a_page.dart"_s } << undefined;
        const QString absolute
            = analyzerLine(u"error"_s, u"Bad"_s, u"/home/ann/shop/app/lib/main.dart:3:1"_s);
        // Without an app folder, the absolute path is cut at lib/ and given the app/ prefix.
        QTest::newRow("absolute path cut at lib/")
            << absolute << QString() << QStringList { u"E app/lib/main.dart:3:1 Bad"_s }
            << QStringList { u"app/lib/main.dart"_s } << absolute;
        const QString underVarLib
            = analyzerLine(u"error"_s, u"Bad"_s, u"/var/lib/shop/app/lib/features/a/a_page.dart:1:2"_s);
        // With the app folder given, the path is cut after /var/lib/shop/app/ rather than at the
        // first lib/, which here is /var/lib.
        QTest::newRow("a lib/ above the app folder")
            << underVarLib << u"/var/lib/shop/app/"_s
            << QStringList { u"E app/lib/features/a/a_page.dart:1:2 Bad"_s }
            << QStringList { u"app/lib/features/a/a_page.dart"_s } << underVarLib;
        // Backslashes become slashes, an existing app/ prefix is not doubled, and an upper-case
        // severity still counts as an error.
        QTest::newRow("backslashes and the app/ prefix kept")
            << analyzerLine(u"ERROR"_s, u"Bad"_s, u"app\\lib\\main.dart:3:1"_s) << QString()
            << QStringList { u"E app/lib/main.dart:3:1 Bad"_s } << QStringList { u"app/lib/main.dart"_s }
            << analyzerLine(u"ERROR"_s, u"Bad"_s, u"app\\lib\\main.dart:3:1"_s);
        // A warning is a problem, but it adds no file and no log; an info yields nothing. With
        // files and log empty, hasErrors() is expected false.
        QTest::newRow("warnings and infos")
            << u"Analyzing app...\n"_s + analyzerLine(u"warning"_s, u"Unused import"_s, u"lib/a.dart:1:8"_s)
                + u'\n' + analyzerLine(u"   info"_s, u"Prefer const"_s, u"lib/a.dart:2:3"_s)
                + u"\n2 issues found. (ran in 1.2s)"_s
            << QString() << QStringList { u"W app/lib/a.dart:1:8 Unused import"_s } << QStringList()
            << QString();
        // Escape sequences are stripped and CRLF becomes LF, but a lone CR inside a line stays in
        // the log. "Error half" is logged because it names a failure, while the "Analyzing" line
        // is not.
        QTest::newRow("colours, CRLF, a lone CR and text before")
            << u"\x1B[1mAnalyzing app...\x1B[0m\r\n\x1B[31m  error\x1B[0m \u2022 Ünïcode \u2018x\u2019 "
               u"\u2022 "
               u"lib/a.dart:4:2 \u2022 c\x1B[?25l\r\nprogress\rError half\r\n"_s
            << QString() << QStringList { u"E app/lib/a.dart:4:2 Ünïcode \u2018x\u2019"_s }
            << QStringList { u"app/lib/a.dart"_s }
            << u"  error \u2022 Ünïcode \u2018x\u2019 \u2022 lib/a.dart:4:2 \u2022 c\nprogress\rError half"_s;
        // A compiler error logs its two following lines, the source and the caret, and nothing
        // after them.
        QTest::newRow("compiler error with the next two lines")
            << u"lib/main.dart:5:3: Error: Expected ';' after this.\n  foo()\n     ^\nnot logged\n"_s
            << QString() << QStringList { u"E app/lib/main.dart:5:3 Expected ';' after this."_s }
            << QStringList { u"app/lib/main.dart"_s }
            << u"lib/main.dart:5:3: Error: Expected ';' after this.\n  foo()\n     ^"_s;
        // "[routes] X failed to load" maps to api/src/routes/X, and the next line becomes the
        // message.
        QTest::newRow("route failed to load, then its error")
            << u"[routes] orders.js failed to load\nSyntaxError: Unexpected token\n"_s << QString()
            << QStringList { u"E api/src/routes/orders.js SyntaxError: Unexpected token"_s }
            << QStringList { u"api/src/routes/orders.js"_s }
            << u"[routes] orders.js failed to load\nSyntaxError: Unexpected token"_s;
        const QString missing
            = u"Error [ERR_MODULE_NOT_FOUND]: Cannot find package 'zod' imported from /home/ann/api/src/routes/orders.js"_s;
        // The file comes from the "imported from" path; the resolve header and the stack frame
        // stay out of the log.
        QTest::newRow("a package missing")
            << u"node:internal/modules/esm/resolve:873\n"_s + missing
                + u"\n    at packageResolve (node:internal)\n"_s
            << QString() << QStringList { u"E api/src/routes/orders.js "_s + missing }
            << QStringList { u"api/src/routes/orders.js"_s } << missing;
        // Frames in node_modules, in the route index and in node: internals give no problem, yet
        // the logged error still makes hasErrors() true.
        QTest::newRow("stack lines in dependencies and the route index")
            << u"TypeError: x is not a function\n    at f (/p/api/node_modules/express/lib/router.js:5:3)\n"
               u"    at file:///p/api/src/routes/index.js:4:1\n    at g (node:internal/x:1:1)\n"_s
            << QString() << QStringList() << QStringList() << u"TypeError: x is not a function"_s;
        QTest::newRow("a load failure with a line keeps the line")
            << u"[routes] orders.js failed to load\nError: boom\n    at "
               u"file:///p/api/src/routes/orders.js:2:7\n"
               u"    at C:\\p\\api\\src\\lib\\db.js:9:1\n"_s
            << QString()
            << QStringList { u"E api/src/routes/orders.js:2 Error: boom"_s,
                   u"E api/src/lib/db.js:9 Error: boom"_s }
            << QStringList { u"api/src/routes/orders.js"_s, u"api/src/lib/db.js"_s }
            << u"[routes] orders.js failed to load\nError: boom\n    at "
               u"file:///p/api/src/routes/orders.js:2:7\n"
               u"    at C:\\p\\api\\src\\lib\\db.js:9:1"_s;
        // A failed load with no following error line gets a fixed message.
        QTest::newRow("no message from Node")
            << u"[routes] users.js failed to load\n"_s << QString()
            << QStringList { u"E api/src/routes/users.js This route fails to load in Node."_s }
            << QStringList { u"api/src/routes/users.js"_s } << u"[routes] users.js failed to load"_s;
        // "errors: 0" and "Listening" are not logged; lines with "error" or "Exception" are, so
        // hasErrors() holds with no problems.
        QTest::newRow("only words that name a failure are logged")
            << u"Listening\nerrors: 0\nan error here\nThrew an Exception\n"_s << QString() << QStringList()
            << QStringList() << u"an error here\nThrew an Exception"_s;
    }
    void parses()
    {
        QFETCH(QString, output);
        QFETCH(QString, appFolder);
        QFETCH(QStringList, problems);
        QFETCH(QStringList, files);
        QFETCH(QString, log);
        const BuildErrors errors = BuildErrors::parse(output, appFolder);
        QCOMPARE(described(errors), problems);
        QCOMPARE(errors.files, files);
        QCOMPARE(errors.log, log);
        // hasErrors() is expected exactly when the log or the file list is non-empty, which is why
        // the warnings-only row expects false.
        QCOMPARE(errors.hasErrors(), !log.isEmpty() || !files.isEmpty());
    }

    void keepsTheLastPartOfALongLog()
    {
        QString output;
        // 3000 lines of 27 characters come to 81,000 characters; the test needs kLogLimit to be
        // smaller than that.
        for (int i = 0; i < 3000; ++i)
            output += u"Error number %1 of many\n"_s.arg(i, 5, 10, QLatin1Char('0'));
        const BuildErrors errors = BuildErrors::parse(output);
        // The log is cut to exactly kLogLimit, keeping the tail, so the last line survives whole.
        QCOMPARE(errors.log.size(), BuildErrors::kLogLimit);
        QVERIFY(errors.log.endsWith(u"Error number 02999 of many"_s));
        QVERIFY(errors.hasErrors());
    }

    // Checks that garbage input neither crashes the parser nor hides real problems far inside it.
    void survivesFiftyMegabytesOfBadBytes()
    {
        // Invalid UTF-8, lone carriage returns and escape fragments, with two real problems.
        QByteArray chunk("\xff\xfe\xc3 noise\rmore \x1b[ \xe2\x80 \r\r\x1b[9999999999999999m lib/x.dart:\n");
        QByteArray bytes;
        // Reserving past 50 MB up front avoids repeated reallocation while chunks are appended.
        bytes.reserve(50 * 1024 * 1024 + 1024);
        const QByteArray planted
            = analyzerLine(u"  error"_s, u"Undefined name 'y'"_s, u"lib/a.dart:7:1"_s).toUtf8();
        while (bytes.size() < 25 * 1024 * 1024)
            bytes += chunk;
        // The analyzer error sits about 25 MB in, ended by CRLF.
        bytes += planted + "\r\n";
        while (bytes.size() < 50 * 1024 * 1024)
            bytes += chunk;
        // The last line ends in a lone CR with no LF and must still be parsed.
        bytes += "[routes] broken.js failed to load\r";
        const BuildErrors errors = BuildErrors::parse(QString::fromUtf8(bytes));
        QCOMPARE(described(errors),
            (QStringList { u"E app/lib/a.dart:7:1 Undefined name 'y'"_s,
                u"E api/src/routes/broken.js This route fails to load in Node."_s }));
        // The trailing CR is gone from the last log line.
        QCOMPARE(errors.log.split(u'\n').last(), u"[routes] broken.js failed to load"_s);
    }

    void checksWithRealNode_data()
    {
        QTest::addColumn<QString>("orders");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("logged");

        QTest::newRow("syntax error")
            << u"const a = 1;\nexport default function (\n"_s
            << QStringList { u"E api/src/routes/orders.js:3 SyntaxError: Unexpected end of input"_s }
            << u"SyntaxError: Unexpected end of input"_s;
        // The expected text stops at "imported from " because checksWithRealNode cuts each line at
        // the temporary folder path.
        QTest::newRow("missing package")
            << u"import z from 'no-such-package-here';\nexport default z;\n"_s
            << QStringList { u"E api/src/routes/orders.js Error [ERR_MODULE_NOT_FOUND]: Cannot find package "
                             u"'no-such-package-here' imported from "_s }
            << u"Cannot find package 'no-such-package-here'"_s;
        // The problem's line is that of the throw statement.
        QTest::newRow("throw at load")
            << u"const a = 1;\nthrow new Error('boom');\nexport default a;\n"_s
            << QStringList { u"E api/src/routes/orders.js:2 Error: boom"_s } << u"Error: boom"_s;
        // The interval would keep node running, yet no problem and an empty log are expected.
        QTest::newRow("open timer") << u"setInterval(() => {}, 1000);\nexport default 1;\n"_s << QStringList()
                                    << QString();
    }
    void checksWithRealNode()
    {
        QFETCH(QString, orders);
        QFETCH(QStringList, problems);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        const QString api = dir.filePath(u"api"_s);
        const QString app = dir.filePath(u"app"_s);
        // The route index imports orders.js, so each row's code runs when the routes load.
        writeApi(api, u"import orders from './orders.js';\nexport default [orders];\n"_s, orders);
        QVERIFY(Test::writeText(app + u"/lib/main.dart"_s, u"void main() {}\n"_s));

        const BuildErrors errors = Test::await(BuildErrors::check(api, app));
        // section(dir.path(), 0, 0) keeps only the text before the temporary path, so the output
        // is the same on every run.
        QStringList found = described(errors);
        // The missing package's message names the folder, which differs per run.
        for (QString& line : found)
            line = line.section(dir.path(), 0, 0);
        QCOMPARE(found, problems);
        if (logged.isEmpty())
            QCOMPARE(errors.log, QString());
        else
            QVERIFY2(errors.log.contains(logged), qPrintable(errors.log));
        // Any problem must point at orders.js and nothing else.
        QCOMPARE(
            errors.files, problems.isEmpty() ? QStringList() : QStringList { u"api/src/routes/orders.js"_s });
    }

    // Checks that a route whose import never settles is stopped together with every process it
    // started.
    void anImportThatNeverSettlesIsStoppedWithItsGroup()
    {
        QTemporaryDir dir;
        const QString api = dir.filePath(u"api"_s);
        const QString app = dir.filePath(u"app"_s);
        // The route starts a child of its own that would outlive a kill of node alone.
        writeApi(api, u"import './orders.js';\n"_s,
            u"import { spawn } from 'node:child_process';\nimport { writeFileSync } from 'node:fs';\n"
            u"const child = spawn('sleep', ['1000'], { stdio: 'ignore' });\n"
            u"writeFileSync('pids', process.pid + ' ' + child.pid);\n"
            u"await new Promise(() => setInterval(() => {}, 1000));\n"_s);
        QVERIFY(QDir().mkpath(app + u"/lib"_s));

        // The fifth argument is the route-load timeout of 1500 ms, and the analyzer keeps its
        // default.
        const BuildErrors errors = Test::await(BuildErrors::check(
            api, app, nullptr, BuildErrors::kAnalyzeTimeout, std::chrono::milliseconds(1500)));
        // With no problems, the timeout message in the log alone makes hasErrors() true.
        QVERIFY(errors.hasErrors());
        QCOMPARE(errors.problems, QList<Problem>());
        // The timeout is reported rounded up to whole seconds: 1500 ms gives 2 here, and 300 ms
        // gives 1 below.
        QVERIFY2(errors.log.endsWith(
                     u"node did not finish loading the API routes in 2 seconds and was stopped."_s),
            qPrintable(errors.log));
        // The route writes pids relative to its working directory, which is expected to be the api
        // folder; it holds node's pid and the sleep child's pid.
        const QStringList pids = Test::readText(api + u"/pids"_s).split(u' ');
        QCOMPARE(pids.size(), 2);
        // kill with signal 0 fails once a process is gone. QTRY_VERIFY retries, and both pids must
        // vanish, which a kill of node alone would not do for the sleep child.
        for (const QString& pid : pids)
            QTRY_VERIFY(::kill(pid_t(pid.toInt()), 0) != 0);
    }

    void aHangingAnalyzerIsStopped()
    {
        QTemporaryDir dir;
        const QString api = dir.filePath(u"api"_s);
        const QString app = dir.filePath(u"app"_s);
        writeApi(api, u"export default [];\n"_s, u"export default 1;\n"_s);
        QVERIFY(QDir().mkpath(app + u"/lib"_s));
        // Makes the support flutter hang on analyze; the fourth argument sets a 300 ms analyzer
        // timeout.
        qputenv("VELMORA_FAKE_FLUTTER_HANG", "analyze");
        const BuildErrors errors
            = Test::await(BuildErrors::check(api, app, nullptr, std::chrono::milliseconds(300)));
        // Unset before the comparisons so that a failure cannot leave later tests with a hanging
        // analyzer.
        qunsetenv("VELMORA_FAKE_FLUTTER_HANG");
        QCOMPARE(errors.log, u"flutter analyze did not finish in 1 second and was stopped."_s);
        QVERIFY(errors.hasErrors());
    }

    void analyzerProblemsOfTheStandIn()
    {
        QTemporaryDir dir;
        const QString api = dir.filePath(u"api"_s);
        const QString app = dir.filePath(u"app"_s);
        writeApi(api, u"export default [];\n"_s, u"export default 1;\n"_s);
        QVERIFY(Test::writeText(app + u"/lib/features/a/a_page.dart"_s,
            u"void f() {\n  x; // analyzer: error undefined_identifier Undefined name 'x'\n}\n"
            u"// analyzer: warning unused_import Unused import\n"_s));
        const BuildErrors errors = Test::await(BuildErrors::check(api, app));
        QCOMPARE(described(errors),
            (QStringList { u"E app/lib/features/a/a_page.dart:2:6 Undefined name 'x'"_s,
                u"W app/lib/features/a/a_page.dart:4:1 Unused import"_s }));
    }

    void saysWhichToolIsMissing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("no flutter") << QString() << u"flutter was not found on PATH."_s;
        // The message comes from the parser's fixed text for each tool.
        QTest::newRow("no node") << u"stand-in"_s << u"node was not found on PATH."_s;
    }
    // With the empty folder, neither tool exists, yet flutter is the one named, so flutter is
    // looked up before node.
    void saysWhichToolIsMissing()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString api = dir.filePath(u"api"_s);
        const QString app = dir.filePath(u"app"_s);
        writeApi(api, u"export default [];\n"_s, u"export default 1;\n"_s);
        QVERIFY(QDir().mkpath(app + u"/lib"_s));
        // The tools' PATH holds the stand-in alone, or an empty folder.
        ToolEnvironment::setOverlay(
            QMap<QString, QString> { { u"PATH"_s, path.isEmpty() ? dir.path() : m_bin } });
        // Stays empty if check does not throw, so the comparison then fails.
        QString thrown;
        try {
            Test::await(BuildErrors::check(api, app));
        } catch (const std::exception& e) {
            thrown = QString::fromUtf8(e.what());
        }
        // The overlay is cleared before the comparison so that a failing row cannot leave the
        // tools' PATH changed for later tests.
        ToolEnvironment::setOverlay(std::nullopt);
        QCOMPARE(thrown, message);
    }

private:
    // "type": "module" makes node load the .js files as ES modules, which the import/export syntax
    // and the top-level await in these fixtures need.
    static void writeApi(const QString& api, const QString& index, const QString& orders)
    {
        QVERIFY(Test::writeText(api + u"/package.json"_s, u"{ \"type\": \"module\" }\n"_s));
        QVERIFY(Test::writeText(api + u"/src/routes/index.js"_s, index));
        QVERIFY(Test::writeText(api + u"/src/routes/orders.js"_s, orders));
    }

    // The support bin folder, which is also used as the sole tools' PATH in the "no node" row.
    QString m_bin;
};

// A QCoreApplication without a GUI runs the event loop that Test::await and the processes need.
QTEST_GUILESS_MAIN(BuildErrorsTest)
#include "tst_build_errors.moc"
