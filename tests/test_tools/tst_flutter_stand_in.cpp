// The flutter stand-in (tests/support/bin/flutter) that the scaffold tests run in place of the
// real tool: what "create" writes for the studio's arguments and which arguments it refuses,
// "pub get", and the switch that makes a subcommand fail. Run with runProcess, as the studio runs
// the real tool.

#include "core/process_runner.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace Qt::StringLiterals;

namespace {

const QString kPlatforms = u"android,ios,web,windows,macos,linux"_s;

QStringList createArguments(const QString& org)
{
    return { u"create"_s, u"--project-name"_s, u"app"_s, u"--org"_s, org, u"--platforms"_s, kPlatforms,
        u"app"_s };
}

ProcessResult run(const QString& program, const QStringList& arguments, const QString& folder,
    const QMap<QString, QString>& environment = {})
{
    ProcessOptions options;
    options.workingDirectory = folder;
    options.environment = environment;
    return await(runProcess(program, arguments, options), std::chrono::minutes(2));
}

ProcessResult flutter(
    const QStringList& arguments, const QString& folder, const QMap<QString, QString>& environment = {})
{
    return run(QDir(supportDir()).filePath(u"bin/flutter"_s), arguments, folder, environment);
}

} // namespace

class FlutterStandInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createWritesTheFilesTheStudioPatches()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(u"flutter.log"_s);
        const ProcessResult result = flutter(
            createArguments(u"com.a2factor"_s), dir.path(), { { u"VELMORA_FAKE_FLUTTER_LOG"_s, log } });
        QVERIFY2(result.succeeded(), result.standardError.constData());
        QVERIFY(result.standardOutput.startsWith("Creating project app...\n"));
        QVERIFY(result.standardOutput.contains("\nAll done!\n"));
        QCOMPARE(readText(log),
            (QStringList { u"flutter"_s } + createArguments(u"com.a2factor"_s)).join(u'\n') + u'\n');

        const QDir app(dir.filePath(u"app"_s));
        const QList<std::pair<QString, QString>> expected {
            { u"pubspec.yaml"_s, u"name: app\n"_s },
            { u"pubspec.lock"_s, u"  cupertino_icons:\n"_s },
            { u".dart_tool/package_config.json"_s, u"\"name\": \"app\""_s },
            { u"android/app/build.gradle"_s, u"applicationId = \"com.a2factor.app\""_s },
            { u"android/app/src/main/AndroidManifest.xml"_s, u"android:label=\"app\""_s },
            { u"ios/Runner/Info.plist"_s, u"<key>CFBundleDisplayName</key>\n\t<string>App</string>"_s },
            { u"web/index.html"_s, u"<title>app</title>"_s },
            { u"web/index.html"_s, u"<meta name=\"apple-mobile-web-app-title\" content=\"app\">"_s },
            { u"windows/runner/main.cpp"_s, u"window.Create(L\"app\", origin, size)"_s },
            { u"windows/runner/Runner.rc"_s, u"VALUE \"FileDescription\", \"app\" \"\\0\""_s },
            { u"windows/runner/Runner.rc"_s, u"VALUE \"ProductName\", \"app\" \"\\0\""_s },
            { u"windows/runner/Runner.rc"_s, u"VALUE \"OriginalFilename\", \"app.exe\" \"\\0\""_s },
            { u"windows/CMakeLists.txt"_s, u"set(BINARY_NAME \"app\")"_s },
            { u"macos/Runner/Configs/AppInfo.xcconfig"_s, u"PRODUCT_NAME = app\n"_s },
            { u"linux/CMakeLists.txt"_s, u"set(BINARY_NAME \"app\")"_s },
        };
        for (const auto& [path, text] : expected)
            QVERIFY2(readText(app.filePath(path)).contains(text), qPrintable(path + u" lacks "_s + text));
        const QJsonObject manifest
            = QJsonDocument::fromJson(readText(app.filePath(u"web/manifest.json"_s)).toUtf8()).object();
        QCOMPARE(manifest.value(u"name"_s).toString(), u"app"_s);
        QCOMPARE(manifest.value(u"short_name"_s).toString(), u"app"_s);

        // The Dart it writes is Dart the studio's checks accept.
        const ProcessResult parsed = run(u"node"_s,
            { QDir(supportDir()).filePath(u"dart_parse.mjs"_s), u"lib/main.dart"_s,
                u"test/widget_test.dart"_s },
            app.path());
        QCOMPARE(parsed.standardOutput, QByteArray());
        QVERIFY2(parsed.succeeded(), parsed.standardError.constData());
    }

    void createRefusesWhatTheStudioNeverPasses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error"); // the first line on standard error

        const auto with = [](const QString& org) { return createArguments(org); };
        QTest::newRow("org segment starting with a digit")
            << with(u"com.2factor"_s) << 1
            << u"\"com.2factor\" is not a valid organization: \"2factor\" cannot be a segment of a Java package name."_s;
        QTest::newRow("org segment that is a Kotlin keyword")
            << with(u"com.fun"_s) << 1
            << u"\"com.fun\" is not a valid organization: \"fun\" cannot be a segment of a Java package name."_s;
        QTest::newRow("org with an empty segment")
            << with(u"com."_s) << 1
            << u"\"com.\" is not a valid organization: a Java package name has no empty segments."_s;
        QStringList badName = createArguments(u"com.shop"_s);
        badName[2] = u"my-app"_s;
        QTest::newRow("project name that is no Dart package name")
            << badName << 1 << u"\"my-app\" is not a valid Dart package name."_s;
        QTest::newRow("unknown option") << createArguments(u"com.shop"_s) + QStringList { u"--overwrite"_s }
                                        << 64 << u"Could not find an option named \"--overwrite\"."_s;
        QTest::newRow("missing org") << QStringList { u"create"_s, u"--project-name"_s, u"app"_s,
            u"--platforms"_s, kPlatforms, u"app"_s }
                                     << 64 << u"The stand-in needs \"--org\": the studio always passes it."_s;
        QTest::newRow("missing platform")
            << QStringList { u"create"_s, u"--project-name"_s, u"app"_s, u"--org"_s, u"com.shop"_s,
                   u"--platforms"_s, u"android,ios,web,windows,macos"_s, u"app"_s }
            << 64 << u"The stand-in needs every platform in \"--platforms\"; \"linux\" is missing."_s;
        QTest::newRow("no output folder") << createArguments(u"com.shop"_s).mid(0, 7) << 64
                                          << u"No option specified for the output directory."_s;
    }
    void createRefusesWhatTheStudioNeverPasses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const ProcessResult result = flutter(arguments, dir.path());
        QCOMPARE(QString::fromUtf8(result.standardError).section(u'\n', 0, 0), error);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void pubGetResolvesThePubspecsDependencies()
    {
        QTemporaryDir dir;
        const ProcessResult missing = flutter({ u"pub"_s, u"get"_s }, dir.path());
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.standardError, "Expected to find project root in current working directory.\n");

        QFile pubspec(dir.filePath(u"pubspec.yaml"_s));
        QVERIFY(pubspec.open(QIODevice::WriteOnly));
        pubspec.write("name: shop\nversion: 1.0.0+1\n\ndependencies:\n  flutter:\n    sdk: flutter\n"
                      "  http: ^1.2.2 # requests\n\ndev_dependencies:\n  flutter_lints: ^4.0.0\n");
        pubspec.close();
        const ProcessResult result = flutter({ u"pub"_s, u"get"_s }, dir.path());
        QVERIFY2(result.succeeded(), result.standardError.constData());
        QCOMPARE(result.standardOutput,
            "Resolving dependencies... \nDownloading packages... \nGot dependencies!\n");
        const QString lock = readText(dir.filePath(u"pubspec.lock"_s));
        QVERIFY2(lock.contains(u"  http:\n    dependency: \"direct main\"\n"_s), qPrintable(lock));
        QVERIFY2(lock.contains(u"    version: \"1.2.2\"\n"_s), qPrintable(lock));
        QVERIFY2(lock.contains(u"  flutter_lints:\n    dependency: \"direct dev\"\n"_s), qPrintable(lock));
        const QJsonObject config
            = QJsonDocument::fromJson(readText(dir.filePath(u".dart_tool/package_config.json"_s)).toUtf8())
                  .object();
        QCOMPARE(config.value(u"configVersion"_s).toInt(), 2);
    }

    void failsOnRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("subcommand");
        QTest::newRow("create") << createArguments(u"com.shop"_s) << u"create"_s;
        QTest::newRow("pub get") << QStringList { u"pub"_s, u"get"_s } << u"pub"_s;
    }
    void failsOnRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, subcommand);
        QTemporaryDir dir;
        QFile pubspec(dir.filePath(u"pubspec.yaml"_s));
        QVERIFY(pubspec.open(QIODevice::WriteOnly));
        pubspec.write("name: app\n");
        pubspec.close();
        const ProcessResult result
            = flutter(arguments, dir.path(), { { u"VELMORA_FAKE_FLUTTER_FAIL"_s, u"run,create,pub"_s } });
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(QString::fromUtf8(result.standardOutput),
            u"stand-in flutter %1: standard output before the failure\n"_s.arg(subcommand));
        QCOMPARE(QString::fromUtf8(result.standardError),
            u"stand-in flutter %1: failed on request\n"_s.arg(subcommand));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { u"pubspec.yaml"_s });
    }
};

QTEST_GUILESS_MAIN(FlutterStandInTest)
#include "tst_flutter_stand_in.moc"
