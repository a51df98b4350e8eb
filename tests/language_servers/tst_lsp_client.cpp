/*
 * Tests LspClient and its helpers: LspFramer's Content-Length framing in both directions,
 * LspColumns' mapping between UTF-8 byte columns and UTF-16 units, path and URI conversion, and
 * whole sessions against fake_lsp_server.mjs run under node. standIn launches that server with a
 * log file for the test function and a mode, and records each stateChanged as a name. The server
 * writes each message it receives as one JSON line, which receivedBy reads back in order. Session
 * tests check the messages sent, the answers to server requests, a single failed state with a
 * clear error text, and that processGroupMembers finds nothing left in the server's group however
 * the session ends.
 */
#include "process_group.h"
#include "services/language_servers/language_servers.h"
#include "services/language_servers/lsp_client.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace QTest {
// Lets QCOMPARE print a mismatched item as {label, insertText, kind, detail}. QTest takes
// ownership of the qstrdup'd text.
template<> char* toString(const LspCompletionItem& item)
{
    return qstrdup(QStringLiteral("{%1, %2, %3, %4}")
                       .arg(item.label, item.insertText)
                       .arg(item.kind)
                       .arg(item.detail)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {

/// JSON written with single quotes, to keep the expectations readable.
QJsonObject json(QByteArray text)
{
    // Every single quote becomes a double quote, so expectations cannot contain a literal
    // apostrophe. Text that is not valid JSON yields an empty object.
    return QJsonDocument::fromJson(text.replace('\'', '"')).object();
}

/// The messages the stand-in server received, in order.
QList<QJsonObject> receivedBy(const QString& log)
{
    // A log the server never wrote gives an empty list instead of failing.
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> messages;
    // Each line holds one message. Empty lines, including the one after the last newline, are
    // skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            messages.append(QJsonDocument::fromJson(line).object());
    }
    return messages;
}

QStringList methodsOf(const QList<QJsonObject>& messages)
{
    QStringList methods;
    for (const QJsonObject& message : messages)
        methods.append(message.value("method"_L1).toString());
    return methods;
}

// These names are the strings that the tests compare in their `states` lists.
QString stateName(LspClient::State state)
{
    switch (state) {
    case LspClient::State::notStarted:
        return u"notStarted"_s;
    case LspClient::State::starting:
        return u"starting"_s;
    case LspClient::State::running:
        return u"running"_s;
    case LspClient::State::closed:
        return u"closed"_s;
    case LspClient::State::failed:
        return u"failed"_s;
    }
    return {};
}

} // namespace

class LspClientTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString logFile() const
    {
        // There is one log per test function, so the rows of a data-driven test share a file, and
        // standIn removes it before each launch.
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".log"_s);
    }

    /// A client of the stand-in server in `mode`, logging what it receives, with its state
    /// changes recorded in `states`.
    std::unique_ptr<LspClient> standIn(
        const QString& mode, QStringList* states, const QStringList& extra = {})
    {
        // Removing the old log keeps an earlier row's messages out of this row's reads.
        QFile::remove(logFile());
        LspClient::Launch launch;
        launch.program = u"node"_s;
        // node runs the fake server from the test support folder. Extra arguments such as
        // --spawn-child come after the mode.
        launch.arguments = QStringList { QDir(Test::supportDir()).filePath(u"fake_lsp_server.mjs"_s),
            u"--log"_s, logFile(), u"--mode"_s, mode }
            + extra;
        launch.workingDirectory = m_dir.path();
        auto client = std::make_unique<LspClient>(launch);
        LspClient* raw = client.get();
        // The raw pointer is captured because the unique_ptr is moved out on return. `states` must
        // outlive the client, and each test declares it before the client so that it is destroyed
        // later.
        connect(
            raw, &LspClient::stateChanged, this, [raw, states] { states->append(stateName(raw->state())); });
        // start() runs before the client is returned, so the first recorded state is starting.
        client->start();
        return client;
    }

private Q_SLOTS:
    void framesMessages_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("bodies");
        QTest::addColumn<QString>("error");
        QTest::newRow("two joined") << QByteArray(
            "Content-Length: 2\r\n\r\n{}Content-Length: 7\r\n\r\n{\"a\":1}")
                                    << QList<QByteArray> { "{}", "{\"a\":1}" } << QString();
        // Header names match whatever their case, spaces around the value are dropped, and other
        // headers are skipped.
        QTest::newRow("header names in any case, other headers ignored")
            << QByteArray(
                   "content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  2 \r\n\r\n[]")
            << QList<QByteArray> { "[]" } << QString();
        // The length 8 counts two quotes (1 byte each), é (2 bytes) and the emoji (4 bytes).
        QTest::newRow("length counts bytes, not characters")
            << QByteArray("Content-Length: 8\r\n\r\n\"\xC3\xA9\xF0\x9F\x98\x80\"")
            << QList<QByteArray> { "\"é😀\"" } << QString();
        QTest::newRow("empty body") << QByteArray("Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n1")
                                    << QList<QByteArray> { "", "1" } << QString();
        // A body shorter than its length yields nothing and no error while the framer waits for
        // more bytes.
        QTest::newRow("incomplete body waits")
            << QByteArray("Content-Length: 10\r\n\r\n{\"a\"") << QList<QByteArray> {} << QString();
        // The first message still comes out before the second header block, which has no length,
        // sets the error.
        QTest::newRow("missing Content-Length")
            << QByteArray("Content-Length: 2\r\n\r\n{}Content-Type: text/plain\r\n\r\n{}")
            << QList<QByteArray> { "{}" }
            << u"The language server sent a message without a Content-Length header."_s;
        QTest::newRow("garbled Content-Length")
            << QByteArray("Content-Length: 12x\r\n\r\n{}") << QList<QByteArray> {}
            << u"The language server sent an unreadable Content-Length: \"12x\"."_s;
        // A negative length is rejected like any unreadable one, and the raw value is quoted.
        QTest::newRow("negative Content-Length")
            << QByteArray("Content-Length: -1\r\n\r\n{}") << QList<QByteArray> {}
            << u"The language server sent an unreadable Content-Length: \"-1\"."_s;
        QTest::newRow("header line without a colon")
            << QByteArray("hello\r\n\r\n") << QList<QByteArray> {}
            << u"The language server sent an unreadable header line: \"hello\"."_s;
    }

    void framesMessages()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, bodies);
        QFETCH(QString, error);

        // At once, and split at every byte boundary into two reads.
        for (qsizetype split = 0; split <= stream.size(); ++split) {
            LspFramer framer;
            QList<QByteArray> got = framer.feed(QByteArrayView(stream).first(split));
            got += framer.feed(QByteArrayView(stream).sliced(split));
            QCOMPARE(got, bodies);
            QCOMPARE(framer.error(), error);
        }
        // One byte a read.
        LspFramer framer;
        QList<QByteArray> got;
        for (char byte : stream)
            got += framer.feed(QByteArrayView(&byte, 1));
        QCOMPARE(got, bodies);
        QCOMPARE(framer.error(), error);
    }

    void framesWhatItSends()
    {
        // é takes two UTF-8 bytes, so the 12-character body is 13 bytes long.
        const QByteArray body = "{\"text\":\"é\"}";
        QCOMPARE(LspFramer::frame(body), QByteArray("Content-Length: 13\r\n\r\n") + body);
        LspFramer framer;
        // Feeding framed output back in must return the original bodies in order.
        QCOMPARE(
            framer.feed(LspFramer::frame(body) + LspFramer::frame("{}")), (QList<QByteArray> { body, "{}" }));
    }

    void convertsColumns_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("bytesBack"); // the byte offset `units` leads back to

        QTest::newRow("ASCII") << QByteArray("const x") << 3 << 3 << 3;
        // é covers bytes 1 and 2, so byte 3 comes after it. "a" and é make 2 units, and unit 2
        // leads back to byte 3.
        QTest::newRow("after é") << QByteArray("a\xC3\xA9 b") << 3 << 2 << 3;
        // A byte offset inside a character counts from where that character starts: byte 2 gives
        // unit 1, which leads back to byte 1.
        QTest::newRow("inside é counts its start") << QByteArray("a\xC3\xA9 b") << 2 << 1 << 1;
        // A 4-byte character is two UTF-16 units, so byte 5 gives 1 + 2 = 3 units.
        QTest::newRow("after an emoji (a surrogate pair)") << QByteArray("a\xF0\x9F\x98\x80z") << 5 << 3 << 5;
        QTest::newRow("inside an emoji") << QByteArray("a\xF0\x9F\x98\x80z") << 3 << 1 << 1;
        // Each malformed byte counts as one unit, and the whole-line check below expects that
        // total to equal the length of QString::fromUtf8 for the line.
        QTest::newRow("an invalid byte is one unit") << QByteArray("a\xFFz") << 2 << 2 << 2;
        QTest::newRow("a cut-off sequence is a unit a byte") << QByteArray("\xE2\x82z") << 2 << 2 << 2;
        QTest::newRow("an encoded surrogate is a unit a byte") << QByteArray("\xED\xA0\x80z") << 3 << 3 << 3;
        QTest::newRow("an overlong is a unit a byte") << QByteArray("\xC0\x80z") << 3 << 3 << 3;
        // Offsets are clamped: past the end gives the full line, and below zero gives 0.
        QTest::newRow("past the end is the line's length") << QByteArray("a\xC3\xA9") << 99 << 2 << 3;
        QTest::newRow("before the start is 0") << QByteArray("abc") << -4 << 0 << 0;
        QTest::newRow("empty line") << QByteArray() << 0 << 0 << 0;
    }

    void convertsColumns()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, bytes);
        QFETCH(int, units);
        QFETCH(int, bytesBack);
        QCOMPARE(LspColumns::utf16FromUtf8(line, bytes), units);
        QCOMPARE(LspColumns::utf8FromUtf16(line, units), bytesBack);
        // The whole line counts as many units as the text the server is sent.
        QCOMPARE(LspColumns::utf16FromUtf8(line, int(line.size())), int(QString::fromUtf8(line).size()));
        // A unit count far past the end maps back to the line's byte length.
        QCOMPARE(LspColumns::utf8FromUtf16(line, 1000), int(line.size()));
    }

    void convertsAColumnInsideASurrogatePairToItsCharacter()
    {
        const QByteArray line = "a\xF0\x9F\x98\x80z";
        // Unit 2 falls between the two halves of the pair and maps to the character's start, byte
        // 1. Unit 3 comes after the character, at byte 5, and -1 clamps to 0.
        QCOMPARE(LspColumns::utf8FromUtf16(line, 2), 1);
        QCOMPARE(LspColumns::utf8FromUtf16(line, 3), 5);
        QCOMPARE(LspColumns::utf8FromUtf16(line, -1), 0);
    }

    void convertsPathsAndUris()
    {
        const QString path = u"/tmp/my app/é.js"_s;
        // The space and the non-ASCII character are percent-encoded, the latter as its UTF-8
        // bytes.
        QCOMPARE(LspClient::uriOf(path), u"file:///tmp/my%20app/%C3%A9.js"_s);
        QCOMPARE(LspClient::pathOf(LspClient::uriOf(path)), std::optional<QString>(path));
        // A URI that is not a file URI has no path.
        QCOMPARE(LspClient::pathOf(u"untitled:Untitled-1"_s), std::nullopt);
    }

    void talksTheProtocol()
    {
        QStringList states;
        auto client = standIn(u"normal"_s, &states);
        // Time enough for a busy machine: the stand-in answers shutdown and exits on exit.
        client->setWaits({ std::chrono::minutes(1), std::chrono::minutes(1) });
        // Awaiting initialize leaves the client running, and the log shows initialized sent
        // straight after the initialize request.
        Test::await(client->initialize(m_dir.path()));
        QCOMPARE(client->state(), LspClient::State::running);

        const QString path = m_dir.filePath(u"src/a.js"_s);
        client->didOpen(path, u"javascript"_s, u"let a = 1;\n"_s);
        client->didChange(path, { { { { 0, 4 }, { 0, 5 } }, u"b"_s } });
        // Two edits in one call go out as a single didChange whose contentChanges holds both.
        client->didChange(path, { { { { 0, 8 }, { 0, 9 } }, u"2"_s }, { { { 1, 0 }, { 1, 0 } }, u"b."_s } });
        const QList<LspCompletionItem> items = Test::await(client->completion(path, { 1, 2 }));
        client->didClose(path);
        Test::await(client->shutdown());

        QCOMPARE(items,
            (QList<LspCompletionItem> { { u"map"_s, u"map"_s, 2, u"(method) map"_s },
                { u"fill"_s, u"fill()"_s, 2, {} }, { u"plain"_s, u"plain"_s, 6, {} } }));
        // A normal shutdown ends in closed, with no failed state and no error text.
        QCOMPARE(states, (QStringList { u"starting"_s, u"running"_s, u"closed"_s }));
        QCOMPARE(client->errorText(), QString());

        const QList<QJsonObject> received = receivedBy(logFile());
        // Awaiting shutdown() is enough for the log to show both shutdown and exit.
        QCOMPARE(methodsOf(received),
            (QStringList { u"initialize"_s, u"initialized"_s, u"textDocument/didOpen"_s,
                u"textDocument/didChange"_s, u"textDocument/didChange"_s, u"textDocument/completion"_s,
                u"textDocument/didClose"_s, u"shutdown"_s, u"exit"_s }));
        const QJsonObject initialize = received[0].value("params"_L1).toObject();
        // The client sends its own pid, and sends the folder given to initialize as rootUri.
        QCOMPARE(initialize.value("processId"_L1).toInteger(), QCoreApplication::applicationPid());
        QCOMPARE(initialize.value("rootUri"_L1).toString(), LspClient::uriOf(m_dir.path()));
        QCOMPARE(initialize.value("clientInfo"_L1).toObject(), json("{'name':'velmora','version':'1'}"));
        const QJsonObject textDocument
            = initialize.value("capabilities"_L1).toObject().value("textDocument"_L1).toObject();
        QVERIFY(textDocument.contains("synchronization"_L1));
        QVERIFY(textDocument.contains("completion"_L1));
        QVERIFY(textDocument.contains("publishDiagnostics"_L1));

        const QString uri = LspClient::uriOf(path);
        // didOpen starts the version at 1, and each didChange then raises it by one, to 2 and then
        // 3.
        QCOMPARE(received[2].value("params"_L1).toObject(),
            (QJsonObject { { u"textDocument"_s,
                QJsonObject { { u"uri"_s, uri }, { u"languageId"_s, u"javascript"_s }, { u"version"_s, 1 },
                    { u"text"_s, u"let a = 1;\n"_s } } } }));
        // Incremental changes with a version a change, never the whole text.
        const auto change = [&](int version, const QByteArray& changes) {
            return json("{'textDocument':{'uri':'" + uri.toUtf8()
                + "','version':" + QByteArray::number(version) + "},'contentChanges':" + changes + "}");
        };
        QCOMPARE(received[3].value("params"_L1).toObject(),
            change(2,
                "[{'range':{'start':{'line':0,'character':4},'end':{'line':0,'character':5}},'text':'b'}]"));
        QCOMPARE(received[4].value("params"_L1).toObject(),
            change(3,
                "[{'range':{'start':{'line':0,'character':8},'end':{'line':0,'character':9}},'text':'2'},"
                "{'range':{'start':{'line':1,'character':0},'end':{'line':1,'character':0}},'text':'b.'}]"));
        QCOMPARE(received[5].value("params"_L1).toObject().value("position"_L1).toObject(),
            json("{'line':1,'character':2}"));
        QCOMPARE(received[6].value("params"_L1).toObject(),
            json("{'textDocument':{'uri':'" + uri.toUtf8() + "'}}"));
        // processId() is used as the group id. After shutdown, nothing the server started is left
        // in that group.
        QCOMPARE(Test::processGroupMembers(client->processId()), QStringList());
    }

    void answersEveryServerRequest()
    {
        QStringList states;
        // In ask mode the server sends the client requests. The client's answers reach the log as
        // messages without a method.
        auto client = standIn(u"ask"_s, &states);
        Test::await(client->initialize(m_dir.path()));

        // The stand-in asks four things once initialised; it logs our answers as it gets them.
        QList<QJsonObject> answers;
        // Polls the log, keeping only messages without a method, until four answers have arrived
        // or 60 seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT((answers =
                                         [&] {
                                             QList<QJsonObject> found;
                                             for (const QJsonObject& message : receivedBy(logFile())) {
                                                 if (!message.contains("method"_L1))
                                                     found.append(message);
                                             }
                                             return found;
                                         }())
                                     .size()
                == 4,
            60000);
        // The request with the string id "config" gets an array of two nulls, ids 2 and 3 get null
        // results, and the unknown method gets JSON-RPC error -32601 naming it.
        QCOMPARE(answers,
            (QList<QJsonObject> { json("{'jsonrpc':'2.0','id':'config','result':[null,null]}"),
                json("{'jsonrpc':'2.0','id':2,'result':null}"),
                json("{'jsonrpc':'2.0','id':3,'result':null}"),
                json("{'jsonrpc':'2.0','id':4,'error':{'code':-32601,"
                     "'message':'Method not found: velmora/unknownRequest'}}") }));
        QCOMPARE(client->state(), LspClient::State::running);
        // Right after stop() the list still holds only starting and running.
        client->stop();
        QCOMPARE(states, (QStringList { u"starting"_s, u"running"_s }));
        // QTRY_ waits while the group's processes end after stop.
        QTRY_COMPARE(Test::processGroupMembers(client->processId()), QStringList());
    }

    void endsWithAClearError_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("initializes");
        QTest::addColumn<QString>("errorText");
        // Each expected text gives the exit code followed by the server's own message.
        QTest::newRow("crash on initialize")
            << u"crash-on-initialize"_s << false
            << u"The language server stopped with exit code 4: fake server: cannot initialize"_s;
        QTest::newRow("crash on a request")
            << u"crash-on-completion"_s << true
            << u"The language server stopped with exit code 3: fake server: crashing on purpose"_s;
        // The wrong length cuts the body short, so parsing fails and the parser's reason is
        // quoted.
        QTest::newRow("wrong Content-Length")
            << u"wrong-length"_s << false
            << u"The language server sent a message that is not JSON (unterminated string)."_s;
        QTest::newRow("no Content-Length")
            << u"no-length"_s << false
            << u"The language server sent a message without a Content-Length header."_s;
    }

    void endsWithAClearError()
    {
        QFETCH(QString, mode);
        QFETCH(bool, initializes);
        QFETCH(QString, errorText);

        QStringList states;
        auto client = standIn(mode, &states);
        if (initializes) {
            Test::await(client->initialize(m_dir.path()));
            // The request in flight ends with the process: no completions, no hang.
            QCOMPARE(Test::await(client->completion(m_dir.filePath(u"a.js"_s), { 0, 0 })),
                QList<LspCompletionItem>());
        } else {
            // With the server failing before it answers, initialize must throw a
            // std::runtime_error.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, Test::await(client->initialize(m_dir.path())));
        }
        QCOMPARE(client->state(), LspClient::State::failed);
        QCOMPARE(client->errorText(), errorText);
        QCOMPARE(states.last(), u"failed"_s);
        // failed is reported exactly once, as the last change.
        QCOMPARE(states.count(u"failed"_s), 1);
        QTRY_COMPARE(Test::processGroupMembers(client->processId()), QStringList());
        // Nothing more is sent, and shutting down a failed client is quiet.
        Test::await(client->shutdown());
        // shutdown on a failed client adds no state. The count is 3 (starting, running, failed)
        // after initialize, and 2 without it.
        QCOMPARE(states.count(), initializes ? 3 : 2);
    }

    void killsWhatTheServerStarted_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("shutdown") << u"shutdown"_s;
        QTest::newRow("stop") << u"stop"_s;
        QTest::newRow("destroyed") << u"destroyed"_s;
        QTest::newRow("the server crashes") << u"crash"_s;
        QTest::newRow("shutdown, not answered") << u"deaf"_s;
    }

    void killsWhatTheServerStarted()
    {
        QFETCH(QString, end);
        QStringList states;
        // crash runs crash-on-completion and ends by asking for completions, and deaf uses a
        // server that does not answer shutdown. Every other ending uses normal.
        const QString mode = end == u"crash"_s ? u"crash-on-completion"_s
            : end == u"deaf"_s                 ? u"deaf"_s
                                               : u"normal"_s;
        auto client = standIn(mode, &states, { u"--spawn-child"_s });
        // A server that ignores the polite end is not waited for.
        client->setWaits({ std::chrono::milliseconds(0), std::chrono::milliseconds(0) });
        Test::await(client->initialize(m_dir.path()));
        // The server's process id is used as its group id, so the child it spawns is found through
        // the group.
        const qint64 group = client->processId();
        // The server and the child it started, which would outlive it on its own.
        QTRY_COMPARE(Test::processGroupMembers(group).size(), 2);

        if (end == u"shutdown"_s || end == u"deaf"_s)
            Test::await(client->shutdown());
        else if (end == u"stop"_s)
            client->stop();
        else if (end == u"destroyed"_s)
            client.reset();
        else
            Test::await(client->completion(m_dir.filePath(u"a.js"_s), { 0, 0 }));
        // However the session ends, both the server and its child must leave the group.
        QTRY_COMPARE(Test::processGroupMembers(group), QStringList());
        // An unanswered shutdown with zero waits still ends as closed, not failed.
        if (end == u"deaf"_s) {
            QCOMPARE(client->state(), LspClient::State::closed);
            QCOMPARE(states, (QStringList { u"starting"_s, u"running"_s, u"closed"_s }));
        }
    }

    void mayBeDestroyedByItsListener()
    {
        QStringList states;
        auto client = standIn(u"crash-on-completion"_s, &states, { u"--spawn-child"_s });
        Test::await(client->initialize(m_dir.path()));
        const qint64 group = client->processId();
        // The editor forgets a server that ended in the very signal that says so.
        connect(client.get(), &LspClient::stateChanged, this, [&] {
            if (client->state() == LspClient::State::failed)
                client.reset();
        });
        QCOMPARE(
            Test::await(client->completion(m_dir.filePath(u"a.js"_s), { 0, 0 })), QList<LspCompletionItem>());
        // The listener has cleared the pointer by the time the completion result is available.
        QVERIFY(!client);
        QCOMPARE(states.last(), u"failed"_s);
        QTRY_COMPARE(Test::processGroupMembers(group), QStringList());
    }

    void failsToStartAMissingProgram()
    {
        LspClient::Launch launch;
        launch.program = u"velmora-no-such-server"_s;
        // No arguments or working folder are set, because only the program name matters here.
        LspClient client(launch);
        try {
            // start() throws at once for a program that is not on PATH, and the state stays
            // notStarted.
            client.start();
            QFAIL("started a missing program");
        } catch (const LanguageServerUnavailable& unavailable) {
            QCOMPARE(unavailable.message(), u"velmora-no-such-server was not found on PATH."_s);
        }
        QCOMPARE(client.state(), LspClient::State::notStarted);
    }
};

// These tests need only QCoreApplication, not a GUI application.
QTEST_GUILESS_MAIN(LspClientTest)
#include "tst_lsp_client.moc"
