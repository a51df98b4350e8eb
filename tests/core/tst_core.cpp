/*
 * Tests the core helpers. Timestamps are written and read as local ISO text in a fixed zone. JSON
 * is read leniently with fallbacks. Names are turned into slugs and PascalCase, random hex is
 * drawn, and the service URL follows the environment. The key-value store persists to disk.
 * runProcess uses the tool overlay for the environment and PATH, handles input, exit codes, start
 * failures and timeouts, and offThread returns a worker's value or rethrows its exception to the
 * caller.
 */
#include "config/built_in_settings.h"
#include "core/json.h"
#include "core/key_value_store.h"
#include "core/off_thread.h"
#include "core/process_runner.h"
#include "core/secure_random.h"
#include "core/timestamp.h"
#include "core/tool_environment.h"
#include "naming.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

class CoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fixed zone makes local times the same on every machine. It is one hour ahead of UTC in
    // winter and two in summer.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void writesLocalTimestamps_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("written");
        // The fraction is written with three digits, and with six only when microseconds are
        // nonzero: 120 ms plus 7 µs gives .120007.
        QTest::newRow("whole seconds") << "2026-03-01T14:05:09" << 0 << "2026-03-01T14:05:09.000";
        QTest::newRow("milliseconds only") << "2026-03-01T14:05:09.120" << 0 << "2026-03-01T14:05:09.120";
        QTest::newRow("microseconds") << "2026-03-01T14:05:09.120" << 7 << "2026-03-01T14:05:09.120007";
        QTest::newRow("summer time") << "2026-07-01T00:00:00" << 500 << "2026-07-01T00:00:00.000500";
    }
    void writesLocalTimestamps()
    {
        QFETCH(QString, local);
        QFETCH(int, micros);
        QFETCH(QString, written);
        const QDateTime dateTime = QDateTime::fromString(local, Qt::ISODateWithMs);
        const Timestamp stamp = Timestamp::fromMicroseconds(
            Timestamp::fromDateTime(dateTime).microsecondsSinceEpoch() + micros);
        QCOMPARE(stamp.toIsoLocal(), written);
        // Reading the written text back gives the same stamp.
        QCOMPARE(Timestamp::parseIso(written), stamp);
    }

    void readsIsoForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("local"); // empty: not a date-time
        QTest::newRow("date only") << "2026-03-01"
                                   << "2026-03-01T00:00:00.000";
        QTest::newRow("space separator") << "2026-03-01 14:05"
                                         << "2026-03-01T14:05:00.000";
        QTest::newRow("basic format") << "20260301T140509"
                                      << "2026-03-01T14:05:09.000";
        // 13:05 UTC is 14:05 local, one hour ahead.
        QTest::newRow("utc") << "2026-03-01T13:05:09Z"
                             << "2026-03-01T14:05:09.000";
        QTest::newRow("utc with fraction") << "2026-03-01T13:05:09.5Z"
                                           << "2026-03-01T14:05:09.500";
        // 16:05 at +03:00 is 13:05 UTC, which is 14:05 local.
        QTest::newRow("offset") << "2026-03-01T16:05:09+03:00"
                                << "2026-03-01T14:05:09.000";
        // 08:05 at -05:00 is 13:05 UTC, so 14:05 local again.
        QTest::newRow("negative offset") << "2026-03-01T08:05:09-0500"
                                         << "2026-03-01T14:05:09.000";
        QTest::newRow("nanoseconds are cut") << "2026-03-01T14:05:09.123456789"
                                             << "2026-03-01T14:05:09.123456";
        QTest::newRow("comma fraction") << "2026-03-01T14:05:09,25"
                                        << "2026-03-01T14:05:09.250";
        // 24:00 rolls over to midnight of the next day.
        QTest::newRow("end of day") << "2026-03-01T24:00:00"
                                    << "2026-03-02T00:00:00.000";
        // A date that does not exist gives no stamp at all.
        QTest::newRow("no such day") << "2026-02-30"
                                     << "";
        QTest::newRow("no such hour") << "2026-03-01T25:00"
                                      << "";
        QTest::newRow("words") << "yesterday"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void readsIsoForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, local);
        const auto stamp = Timestamp::parseIso(text);
        // An empty string stands for no stamp.
        QCOMPARE(stamp ? stamp->toIsoLocal() : QString(), local);
    }

    void readsJsonLeniently()
    {
        const Json json = parseJson(
            R"({"text": "a", "number": 3.9, "big": 12, "flag": false, "list": ["x", 5, "", null, true]})");
        QCOMPARE(JsonRead::text(json, "text"), u"a");
        // A number is not text, so the fallback is returned.
        QCOMPARE(JsonRead::text(json, "number", u"fallback"_s), u"fallback");
        // 3.9 reads as the integer 3.
        QCOMPARE(JsonRead::integer(json, "number"), 3);
        QCOMPARE(JsonRead::integer(json, "text"), std::nullopt);
        QVERIFY(!JsonRead::isTrue(json, "missing"));
        // notFalse is true for a missing key and false only for an explicit false.
        QVERIFY(JsonRead::notFalse(json, "missing"));
        QVERIFY(!JsonRead::notFalse(json, "flag"));
        // Numbers and true become text, while the empty string and null are dropped.
        QCOMPARE(JsonRead::textList(json, "list"), (QStringList { "x", "5", "true" }));
        // Reading a key from an array returns the fallback.
        QCOMPARE(JsonRead::text(Json::array(), "text", u"f"_s), u"f");
        QVERIFY_THROWS_EXCEPTION(JsonError, parseJson("{\"a\": "));
        QVERIFY(!tryParseJson("[1,").has_value());
        // Keys stay in insertion order, and text round-trips through UTF-8.
        Json ordered;
        ordered["zeta"] = toStd(u"Grüße"_s);
        ordered["alpha"] = 1;
        // Keys keep insertion order rather than being sorted, and the umlauts come back whole.
        QCOMPARE(dumpJsonText(ordered), uR"({"zeta":"Grüße","alpha":1})"_s);
    }

    void slugifies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        // Letters are lowered, each run of other characters becomes one underscore, and the ends
        // are trimmed. When nothing is left, the slug is "app".
        QTest::newRow("blanks, capitals, punctuation, digit") << "  My Shop: Stock & Sales 2!  "
                                                              << "my_shop_stock_sales_2";
        QTest::newRow("symbols only") << "!!! ???"
                                      << "app";
        QTest::newRow("empty") << ""
                               << "app";
        // Accented letters count as separators, so the trailing é is trimmed away.
        QTest::newRow("accents are separators") << "Café Olé"
                                                << "caf_ol";
        QTest::newRow("already a slug") << "room_bookings"
                                        << "room_bookings";
        QTest::newRow("case and punctuation collide") << "ROOM-bookings."
                                                      << "room_bookings";
    }
    void slugifies()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QCOMPARE(slugify(name), slug);
    }

    void pascalCases()
    {
        // Runs of underscores split words, and each word gets a capital; empty parts are skipped.
        QCOMPARE(pascalCase(u"order__line_items"_s), u"OrderLineItems");
        QCOMPARE(pascalCase(u"_users_"_s), u"Users");
        QCOMPARE(pascalCase(QString()), QString());
    }

    void randomIsHexOfTheAskedLength()
    {
        const QString a = SecureRandom::hex(16);
        // 16 random bytes give 32 hex digits.
        QCOMPARE(a.size(), 32);
        QVERIFY(QRegularExpression(u"^[0-9a-f]+$"_s).match(a).hasMatch());
        // Two draws differ.
        QVERIFY(a != SecureRandom::hex(16));
    }

    void builtInSettingsFollowTheEnvironment()
    {
        qunsetenv("VELMORA_SERVICE_URL");
        // Without the variable, a built-in default is used.
        QCOMPARE(BuiltInSettings::serviceUrl(), u"http://127.0.0.1:8760/");
        qputenv("VELMORA_SERVICE_URL", "https://api.example.test/v2//");
        // Repeated trailing slashes collapse to one.
        QCOMPARE(BuiltInSettings::serviceUrl(), u"https://api.example.test/v2/");
        // joinUrl does not double the slash between the base and the path.
        QCOMPARE(BuiltInSettings::joinUrl(BuiltInSettings::serviceUrl(), u"/account/profile"_s),
            u"https://api.example.test/v2/account/profile");
        qputenv("VELMORA_SERVICE_URL", "https://api.example.test");
        // A trailing slash is added when it is missing.
        QCOMPARE(BuiltInSettings::serviceUrl(), u"https://api.example.test/");
        qunsetenv("VELMORA_SERVICE_URL");
        QCOMPARE(BuiltInSettings::samplePassword(), u"tenmulox");
        // Only the length of the client id is checked.
        QCOMPARE(BuiltInSettings::githubClientId().size(), 20);
    }

    void keyValueStoreKeepsTexts()
    {
        Test::IsolatedStores stores;
        auto& store = KeyValueStore::instance();
        QCOMPARE(store.string(u"appearance_mode"_s), std::nullopt);
        store.setString(u"appearance_mode"_s, u"light"_s);
        QCOMPARE(store.string(u"appearance_mode"_s, u"dark"_s), u"light");
        // A second store on the same file sees it: it reached the disk.
        KeyValueStore::initialise(stores.path() + u"/settings.ini"_s);
        QVERIFY(KeyValueStore::instance().contains(u"appearance_mode"_s));
        KeyValueStore::instance().remove(u"appearance_mode"_s);
        QVERIFY(!KeyValueStore::instance().contains(u"appearance_mode"_s));
    }

    void runsToolsWithTheOverlay()
    {
        // The overlay adds a variable that the child process must see.
        ToolEnvironment::setOverlay(
            QMap<QString, QString> { { u"VELMORA_OVERLAY_PROBE"_s, u"from overlay"_s } });
        ProcessOptions options;
        options.environment.insert(u"VELMORA_EXTRA"_s, u"extra"_s);
        // The input is fed to standard input, and cat echoes it after the two variables.
        options.input = "typed";
        const QStringList arguments { u"-c"_s,
            u"printf '%s|%s|' \"$VELMORA_OVERLAY_PROBE\" \"$VELMORA_EXTRA\"; cat; echo oops >&2; exit 3"_s };
        const ProcessResult result = Test::await(runProcess(u"/bin/sh"_s, arguments, options));
        ToolEnvironment::setOverlay(std::nullopt);
        QVERIFY(result.started);
        // Exit code 3 means the result does not count as success.
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.succeeded());
        QCOMPARE(result.standardOutput, "from overlay|extra|typed");
        // Standard error is captured apart from standard output.
        QCOMPARE(result.standardError, "oops\n");
    }

    void findsToolsOnTheOverlayPath()
    {
        QTemporaryDir dir;
        QFile tool(dir.filePath(u"velmora-probe-tool"_s));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho found\n");
        tool.close();
        // The owner may read and execute the script, which is enough to run it.
        tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        // The folder is not on the normal PATH yet, so the tool cannot start.
        QVERIFY(!Test::await(runProcess(u"velmora-probe-tool"_s, {})).started);

        ToolEnvironment::setOverlay(QMap<QString, QString> { { u"PATH"_s, dir.path() } });
        const ProcessResult found = Test::await(runProcess(u"velmora-probe-tool"_s, {}));
        // And a tool on the studio's own PATH but not on the overlay is not found.
        const ProcessResult hidden = Test::await(runProcess(u"ls"_s, {}));
        ToolEnvironment::setOverlay(std::nullopt);
        QCOMPARE(found.standardOutput, "found\n");
        QVERIFY(!hidden.started);
        // The overlay PATH replaces the normal one, so even ls is missing.
        QCOMPARE(hidden.errorString, u"ls was not found on the PATH.");
    }

    void reportsToolsThatCannotStartOrHang()
    {
        const ProcessResult missing = Test::await(runProcess(u"/nonexistent/tool"_s, {}));
        QVERIFY(!missing.started);
        // A tool that cannot start gives a reason instead of throwing.
        QVERIFY(!missing.errorString.isEmpty());

        ProcessOptions options;
        // A short timeout, so the 600-second sleep is cut off.
        options.timeout = std::chrono::milliseconds(100);
        // The shell and its background sleep share a new session, so the timeout can end both
        // together.
        options.newSession = true;
        // The shell's child holds the output open: killing the whole group must end both.
        const QStringList arguments { u"-c"_s, u"sleep 600 & wait"_s };
        const ProcessResult hung = Test::await(runProcess(u"/bin/sh"_s, arguments, options));
        QVERIFY(hung.started);
        QVERIFY(hung.timedOut);
        QVERIFY(!hung.succeeded());
    }

    void offThreadRethrowsOnTheCaller()
    {
        const auto caller = QThread::currentThread();
        QThread* worker = nullptr;
        // Records which thread ran the lambda, to compare with the caller's thread.
        const int value = Test::await(offThread([&worker] {
            worker = QThread::currentThread();
            return 42;
        }));
        QCOMPARE(value, 42);
        QVERIFY(worker != caller);
        // The exception thrown on the worker comes out of the await on the calling thread.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, Test::await(offThread([] { throw std::invalid_argument("bad input"); })));
    }
};

QTEST_GUILESS_MAIN(CoreTest)
#include "tst_core.moc"
