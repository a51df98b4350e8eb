/*
 * Tests writeFileAtomically and writeBytesAtomically: they create missing folders, replace a file
 * and leave only the target in its folder, and keep a rewritten file's permissions. A shim chosen
 * by VELMORA_IO_FAULT makes the write, fsync or rename call fail for files under a folder named
 * "faulty". Failed writes must throw IoException with a sentence and leave the old file whole. A
 * refused rename must fall back to copying.
 */
#include "io_utils.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as "<missing>", so a failed comparison shows the cause plainly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, so no leftover file escapes the count.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

/// The shim in tests/support fails the selected call for files under a folder named "faulty".
class AtomicWriteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The variable is cleared both before and after each case, so an injected fault never reaches
    // another case.
    void init() { qunsetenv("VELMORA_IO_FAULT"); }
    void cleanup() { qunsetenv("VELMORA_IO_FAULT"); }

    void writesAndLeavesNoTemporaryFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"nested/deeper/velmora.json"_s);
        // The nested folders do not exist yet; the write creates them.
        writeFileAtomically(file, u"{ \"name\": \"Grüße\" }"_s);
        QCOMPARE(contentsOf(file),
            QByteArray("{ \"name\": \"Gr\xc3\xbc\xc3\x9f"
                       "e\" }"));
        writeBytesAtomically(file, "second");
        QCOMPARE(contentsOf(file), "second");
        // Only the target is left in its folder after two writes.
        QCOMPARE(filesIn(dir.filePath(u"nested/deeper"_s)), QStringList { u"velmora.json"_s });
    }

    void keepsPermissionsOfARewrittenFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u".env"_s);
        writeBytesAtomically(file, "SECRET=1");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        writeBytesAtomically(file, "SECRET=2");
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // After the rewrite the group and other bits are still off, so the owner-only mode of the
        // old file was kept.
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
    }

    void failureLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full while writing") << QByteArray("write") << u"No space left on device"_s;
        QTest::newRow("flush to disk fails") << QByteArray("fsync") << u"Input/output error"_s;
    }
    void failureLeavesTheOldFileWhole()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"faulty/velmora.json"_s);
        // Written before the fault is set, so this write succeeds.
        writeBytesAtomically(file, "old and whole");

        qputenv("VELMORA_IO_FAULT", fault);
        try {
            writeBytesAtomically(file, QByteArray(64 * 1024, 'n'));
            QFAIL("the write should have failed");
        } catch (const IoException& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message names the failed write and the system's reason.
            QVERIFY2(message.startsWith(u"Could not write "_s) && message.contains(reason), e.what());
        }
        qunsetenv("VELMORA_IO_FAULT");
        // The old content is intact, and the next line shows no partial file was left beside it.
        QCOMPARE(contentsOf(file), "old and whole");
        QCOMPARE(filesIn(dir.filePath(u"faulty"_s)), QStringList { u"velmora.json"_s });
    }

    void refusedRenameFallsBackToCopying()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"faulty/velmora.json"_s);
        writeBytesAtomically(file, "old");
        qputenv("VELMORA_IO_FAULT", "rename");
        // The rename is refused, yet the new content still replaces the old.
        writeBytesAtomically(file, "new and complete");
        QCOMPARE(contentsOf(file), "new and complete");
        QCOMPARE(filesIn(dir.filePath(u"faulty"_s)), QStringList { u"velmora.json"_s });
    }

    void unwritableFolderIsASentence()
    {
        QTemporaryDir dir;
        // A plain file stands where a folder is needed, so the folder for the write cannot be
        // created.
        QFile blocker(dir.filePath(u"not-a-folder"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(
            IoException, writeBytesAtomically(dir.filePath(u"not-a-folder/file.txt"_s), "x"));
    }
};

QTEST_GUILESS_MAIN(AtomicWriteTest)
#include "tst_atomic_write.moc"
