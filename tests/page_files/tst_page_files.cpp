// The page file store on a temporary tree of projects beside a sentinel folder, with links
// planted where a page's files are looked for: listing (the order, what is left out), writing
// and deleting (what is refused, what lands where), generated hostile paths that must leave
// everything outside the page's folders as it was, and deleting whole pages.

#include "io_utils.h"
#include "services/page_files/page_files.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

using namespace Velmora;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

/// Every entry under a folder, links not followed: its path relative to the folder, mapped to its
/// kind and permissions and the target of a link or what a file holds (the hash of its bytes, or
/// for a quick look its size, inode and change time). The insides of `skipped` folders are left out.
using Snapshot = QMap<QString, QString>;

// QFile::encodeName turns the name into the bytes Qt uses on disk, so a non-ASCII name such as
// "ñandú_画面.dart" reaches std::filesystem unchanged. fromNative below is the inverse, which keeps
// snapshot keys comparable with paths built through QDir.
fs::path nativePath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromNative(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The full look hashes every file's bytes. The quick look reads only lstat metadata, which is
// cheap enough to repeat after each of the fuzz test's 3000 steps.
enum class Look { full, quick };

// recursive_directory_iterator does not follow directory links by default. Links such as "escape"
// or "widgets/loop" are therefore recorded as entries, but their targets are never walked, so the
// loop cannot recurse. Keys are relative to the root, e.g.
// "shop/app/lib/features/orders/Zeta.dart".
Snapshot snapshot(const QString& folder, Look look = Look::full, const QStringList& skipped = {})
{
    Snapshot entries;
    const fs::path root = nativePath(folder);
    for (auto walk = fs::recursive_directory_iterator(root); walk != fs::recursive_directory_iterator();
         ++walk) {
        const fs::directory_entry& entry = *walk;
        const QString relative = fromNative(entry.path().lexically_relative(root));
        // disable_recursion_pending stops the walk from descending into this entry, but the entry
        // itself is still recorded below. A skipped folder therefore keeps its own line with its
        // permissions.
        if (skipped.contains(relative))
            walk.disable_recursion_pending();
        // symlink_status describes the entry itself rather than what it points to. A dangling link
        // like dangling.dart is then reported as a link instead of making status() fail.
        const fs::file_status status = entry.symlink_status();
        // The permission bits are printed in octal. For example, rw-r--r-- is 420 decimal and
        // prints as "644".
        const QString mode = QString::number(int(status.permissions()), 8);
        QString description;
        if (fs::is_symlink(status)) {
            // A link is described by its stored target text, not the resolved path. Retargeting a
            // link therefore shows as a change even when the contents behind it are identical.
            description = u"link "_s + fromNative(fs::read_symlink(entry.path()));
        } else if (fs::is_directory(status)) {
            description = u"folder "_s + mode;
        } else if (look == Look::quick) {
            // The quick look records size, inode and change time to the nanosecond. A rewrite with
            // identical bytes still moves the change time, and a file replaced by rename gets a
            // new inode, so both show as changes.
            struct stat info { };
            ::lstat(entry.path().c_str(), &info);
            description = u"file %1 %2 bytes, inode %3, changed %4.%5"_s.arg(mode)
                              .arg(qint64(info.st_size))
                              .arg(quint64(info.st_ino))
                              .arg(qint64(info.st_ctim.tv_sec))
                              .arg(qint64(info.st_ctim.tv_nsec));
        } else {
            QFile file(fromNative(entry.path()));
            // An unreadable file still gets a fixed hash of marker bytes. Its entry exists, and
            // becoming readable or unreadable later shows up as a change.
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable"_ba;
            description = u"file %1 %2"_s.arg(mode,
                QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        }
        // QMap keeps keys sorted, so two snapshots line up entry by entry and their differences
        // come out in path order.
        entries.insert(relative, description);
    }
    return entries;
}

// The '/' guard keeps sibling names with a shared prefix apart. For example,
// isWithin("a/orders/x.dart", "a/orders") is true but isWithin("a/orders2", "a/orders") is false.
// A path counts as within itself.
bool isWithin(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

/// The entries that differ between two snapshots, as "path: before -> after".
QStringList differences(const Snapshot& before, const Snapshot& after)
{
    // Using the union of both key sets makes additions read "(none) -> file …" and deletions read
    // "… -> (none)". Callers recover the key as the text before the first ": ".
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    keys.sort();
    QStringList changed;
    for (const QString& key : std::as_const(keys)) {
        const QString was = before.value(key, u"(none)"_s);
        const QString is = after.value(key, u"(none)"_s);
        if (was != is)
            changed.append(u"%1: %2 -> %3"_s.arg(key, was, is));
    }
    return changed;
}

/// Snapshot keys under a folder, the folder included.
Snapshot without(Snapshot entries, const QStringList& folders)
{
    // This drops every entry equal to or under any listed folder. For
    // "shop/app/lib/features/orders" both the folder and "…/orders/widgets/a_list.dart" go. A file
    // path such as ".../routes/orders.js" drops only that one key.
    entries.removeIf([&](const auto& entry) {
        return std::any_of(folders.begin(), folders.end(),
            [&](const QString& folder) { return isWithin(entry.key(), folder); });
    });
    return entries;
}

// Only the id is set; every other PageSpec field keeps its default.
PageSpec pageWithId(const QString& id)
{
    PageSpec page;
    page.id = id;
    return page;
}

/// Projects beside a sentinel folder that none of them may change:
///   shop     a page "orders" with planted links in its folder, a page "customers", a page folder
///            "mirror" that is a link into the sentinel, and no folder yet for "invoices";
///   crooked  its app/lib/features is a link to the sentinel (which holds an "orders" folder);
///   twisted  its api/src/routes is a link to the sentinel (which holds "orders.js");
///   fresh    an empty project folder.
struct Fixture {
    // The temporary directory is removed with the Fixture. Each test row builds its own fixture,
    // so a write in one row never shows up in another.
    QTemporaryDir dir;

    // The sentinel is built first because several links below point into it. Nothing in the
    // sentinel belongs to any page, so any change there is a failure.
    Fixture()
    {
        file(u"sentinel/secret.txt"_s, u"sentinel secret"_s);
        file(u"sentinel/secret.dart"_s, u"// sentinel dart"_s);
        file(u"sentinel/orders.js"_s, u"// sentinel route"_s);
        file(u"sentinel/orders/orders_page.dart"_s, u"// sentinel page"_s);
        file(u"sentinel/orders/keep.dart"_s, u"// sentinel keep"_s);

        // The orders folder covers each listing and writing case. It holds the entry file, an
        // upper-case name, a hidden dot-file, nested widgets, a non-Dart file, a folder named like
        // a Dart file, and links of every kind.
        const QString orders = u"shop/app/lib/features/orders/"_s;
        file(orders + u"orders_page.dart"_s, u"// entry"_s);
        file(orders + u"Zeta.dart"_s, u"// zeta"_s);
        file(orders + u".draft.dart"_s, u"// draft"_s);
        file(orders + u"widgets/b_card.dart"_s, u"// card"_s);
        file(orders + u"widgets/a_list.dart"_s, u"// list"_s);
        file(orders + u"notes.txt"_s, u"not code"_s);
        // This is a directory whose name ends in ".dart". The writing and removing rows use it to
        // check that a folder in a file's place is refused rather than replaced or removed.
        QVERIFY(QDir().mkpath(path(orders + u"folder.dart"_s)));
        // "escape" is a folder link out of the page. linked.dart links to a sentinel file,
        // dangling.dart points where nothing is ever created, and staged.dart.tmp is a link that
        // writing staged.dart is expected to refuse over.
        link(orders + u"escape"_s, path(u"sentinel"_s));
        link(orders + u"linked.dart"_s, path(u"sentinel/secret.dart"_s));
        link(orders + u"dangling.dart"_s, path(u"nowhere/gone.dart"_s));
        // The relative target ".." is stored as is and resolves from widgets back to the orders
        // folder. That makes widgets/loop/widgets/… a cycle into the page's own files.
        link(orders + u"widgets/loop"_s, u".."_s);
        link(orders + u"staged.dart.tmp"_s, path(u"sentinel/secret.txt"_s));
        file(u"shop/app/lib/features/customers/customers_page.dart"_s, u"// customers"_s);
        // The whole "mirror" page folder is a link to sentinel/orders, which holds
        // orders_page.dart and keep.dart.
        link(u"shop/app/lib/features/mirror"_s, path(u"sentinel/orders"_s));
        file(u"shop/api/src/routes/orders.js"_s, u"// orders route"_s);
        file(u"shop/api/src/routes/customers.js"_s, u"// customers route"_s);

        QVERIFY(QDir().mkpath(path(u"crooked/app/lib"_s)));
        // In crooked, app/lib/features/orders resolves to sentinel/orders, while its routes folder
        // is real.
        link(u"crooked/app/lib/features"_s, path(u"sentinel"_s));
        file(u"crooked/api/src/routes/orders.js"_s, u"// crooked route"_s);

        file(u"twisted/app/lib/features/orders/orders_page.dart"_s, u"// twisted entry"_s);
        QVERIFY(QDir().mkpath(path(u"twisted/api/src"_s)));
        // In twisted, api/src/routes/orders.js resolves to sentinel/orders.js, while its features
        // folder is real.
        link(u"twisted/api/src/routes"_s, path(u"sentinel"_s));

        // fresh has neither an app nor an api tree, so writes there must create every parent
        // folder.
        QVERIFY(QDir().mkpath(path(u"fresh"_s)));
    }

    // filePath joins the relative path onto the temporary directory's absolute path.
    QString path(const QString& relative) const { return dir.filePath(relative); }

    void file(const QString& relative, const QString& text)
    {
        QVERIFY(Test::writeText(path(relative), text));
    }

    void link(const QString& relative, const QString& target)
    {
        // The target comes first in create_symlink. This overload throws filesystem_error if the
        // link cannot be made.
        fs::create_symlink(nativePath(target), nativePath(path(relative)));
    }

    // The full look over the whole temporary directory, sentinel included, catches a changed byte
    // anywhere.
    Snapshot tree() const { return snapshot(dir.path()); }
};

/// Runs a write or delete and gives the message it threw, or empty.
template<typename Call> QString refusalOf(Call&& attempt)
{
    try {
        attempt();
    } catch (const IoException& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class PageFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Listing order is route file, entry file, then the rest in plain code-unit order. That is why
    // ".draft.dart" ('.') sorts before "Zeta.dart" ('Z'), which sorts before "widgets/…" ('w').
    void listing_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("files");

        const QString orders = u"app/lib/features/orders/"_s;
        // Left out of this row are notes.txt (not Dart), the folder.dart directory, linked.dart,
        // dangling.dart, staged.dart.tmp, and everything behind escape and widgets/loop.
        QTest::newRow("route, entry, rest in text order; links and other files left out")
            << u"shop"_s << u"orders"_s
            << QStringList { u"api/src/routes/orders.js"_s, orders + u"orders_page.dart"_s,
                   orders + u".draft.dart"_s, orders + u"Zeta.dart"_s, orders + u"widgets/a_list.dart"_s,
                   orders + u"widgets/b_card.dart"_s };
        // sentinel/orders does hold .dart files, but none are listed because the page folder
        // itself is a link. There is no mirror route file either.
        QTest::newRow("page folder that is a link") << u"shop"_s << u"mirror"_s << QStringList();
        // A page with nothing on disk gives an empty list, not an error.
        QTest::newRow("no folder and no route yet") << u"shop"_s << u"invoices"_s << QStringList();
        // Only the page side is dropped because features is a link. The real routes folder still
        // yields orders.js.
        QTest::newRow("features folder that is a link")
            << u"crooked"_s << u"orders"_s << QStringList { u"api/src/routes/orders.js"_s };
        // Here the reverse holds: the linked routes side gives nothing, while the real page folder
        // gives its entry file.
        QTest::newRow("routes folder that is a link")
            << u"twisted"_s << u"orders"_s << QStringList { orders + u"orders_page.dart"_s };
        QTest::newRow("empty project") << u"fresh"_s << u"orders"_s << QStringList();
        // The "gone" project folder is never created.
        QTest::newRow("no project folder") << u"gone"_s << u"orders"_s << QStringList();
        // "Orders" breaks the id rule given in the refused-page rows (lower-case letters, digits
        // and "_"), and listing it yields nothing.
        QTest::newRow("unsafe page id") << u"shop"_s << u"Orders"_s << QStringList();
    }

    // A new fixture is built for each row. Expected paths are relative to the project folder.
    void listing()
    {
        QFETCH(QString, project);
        QFETCH(QString, page);
        QFETCH(QStringList, files);
        Fixture fixture;
        QCOMPARE(PageFiles::list(fixture.path(project), pageWithId(page)), files);
    }

    // The error column holds the exact message. Refusals fall into three groups: paths that are
    // not the page's, paths that cross a link, and paths whose last part or a parent is the wrong
    // kind.
    void writing_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // empty: written

        const auto row
            = [](const char* name, const QString& project, const QString& page, const QString& path,
                  const QString& error = {}) { QTest::newRow(name) << project << page << path << error; };
        const QString orders = u"app/lib/features/orders/"_s;
        // The message quotes the path exactly as given, "../" parts included.
        const QString notOwned = u"%1 is not one of the page's files, so it was not written."_s;
        const QString throughLink = u"%1 leads through the link %2, so it was not written."_s;

        // These rows must succeed: a new file, an overwrite, nested new folders, a non-ASCII name,
        // the route file, and pages or projects whose folders do not exist yet.
        row("new file", u"shop"_s, u"orders"_s, orders + u"new_part.dart"_s);
        row("existing entry file", u"shop"_s, u"orders"_s, orders + u"orders_page.dart"_s);
        row("new folders below the page", u"shop"_s, u"orders"_s, orders + u"parts/deep/card.dart"_s);
        row("unicode name", u"shop"_s, u"orders"_s, orders + u"ñandú_画面.dart"_s);
        row("route file", u"shop"_s, u"orders"_s, u"api/src/routes/orders.js"_s);
        row("page folder not there yet", u"shop"_s, u"invoices"_s,
            u"app/lib/features/invoices/invoices_page.dart"_s);
        row("project without features yet", u"fresh"_s, u"orders"_s, orders + u"orders_page.dart"_s);
        row("project without routes yet", u"fresh"_s, u"orders"_s, u"api/src/routes/orders.js"_s);
        // Only the routes side of twisted is a link, so writing inside its real page folder is
        // still allowed.
        row("page folder beside a linked routes folder", u"twisted"_s, u"orders"_s, orders + u"list.dart"_s);

        const QString other = u"app/lib/features/customers/customers_page.dart"_s;
        // A file in another page's folder is refused even though it exists.
        row("another page's file", u"shop"_s, u"orders"_s, other, notOwned.arg(other));
        const QString climbing = orders + u"../customers/x.dart"_s;
        // The ".." path would land in customers, and it is refused with the path quoted
        // unnormalised.
        row("climbing out with ..", u"shop"_s, u"orders"_s, climbing, notOwned.arg(climbing));
        row("absolute path", u"shop"_s, u"orders"_s, u"/tmp/x.dart"_s, notOwned.arg(u"/tmp/x.dart"_s));
        row("not a Dart file", u"shop"_s, u"orders"_s, orders + u"notes.txt"_s,
            notOwned.arg(orders + u"notes.txt"_s));
        const QString unsafe = u"app/lib/features/Orders/Orders_page.dart"_s;
        row("unsafe page id", u"shop"_s, u"Orders"_s, unsafe, notOwned.arg(unsafe));

        // The second argument names the first link met on the way. A new name that does not exist
        // behind the link is refused just like an existing one.
        const QString escape = orders + u"escape"_s;
        row("new file through a linked folder", u"shop"_s, u"orders"_s, escape + u"/new.dart"_s,
            throughLink.arg(escape + u"/new.dart"_s, escape));
        row("outside file through a linked folder", u"shop"_s, u"orders"_s, escape + u"/secret.dart"_s,
            throughLink.arg(escape + u"/secret.dart"_s, escape));
        // widgets/loop/widgets/a_list.dart would resolve to the page's own a_list.dart. It is
        // still refused because it passes through the loop link.
        const QString cycle = orders + u"widgets/loop/widgets/a_list.dart"_s;
        row("through a link cycle", u"shop"_s, u"orders"_s, cycle,
            throughLink.arg(cycle, orders + u"widgets/loop"_s));
        const QString mirrored = u"app/lib/features/mirror/orders_page.dart"_s;
        row("page folder that is a link", u"shop"_s, u"mirror"_s, mirrored,
            throughLink.arg(mirrored, u"app/lib/features/mirror"_s));
        row("routes folder that is a link", u"twisted"_s, u"orders"_s, u"api/src/routes/orders.js"_s,
            throughLink.arg(u"api/src/routes/orders.js"_s, u"api/src/routes"_s));
        row("features folder that is a link", u"crooked"_s, u"orders"_s, orders + u"keep.dart"_s,
            throughLink.arg(orders + u"keep.dart"_s, u"app/lib/features"_s));

        // When the last part is itself a link, the write is refused whether the target exists
        // (linked.dart) or not (dangling.dart).
        row("linked file", u"shop"_s, u"orders"_s, orders + u"linked.dart"_s,
            u"%1linked.dart is a link, so it was not written."_s.arg(orders));
        row("dangling link", u"shop"_s, u"orders"_s, orders + u"dangling.dart"_s,
            u"%1dangling.dart is a link, so it was not written."_s.arg(orders));
        // The message blames staged.dart.tmp, the name with ".tmp" appended, for refusing
        // staged.dart. A link there blocks the write as well.
        row("linked temporary file beside it", u"shop"_s, u"orders"_s, orders + u"staged.dart"_s,
            u"%1staged.dart.tmp is a link, so %1staged.dart was not written."_s.arg(orders));
        row("folder in its place", u"shop"_s, u"orders"_s, orders + u"folder.dart"_s,
            u"%1folder.dart is a folder, so it was not written."_s.arg(orders));
        // A path under a regular file is refused, and the message names the file that is in the
        // way.
        row("below a file", u"shop"_s, u"orders"_s, orders + u"orders_page.dart/x.dart"_s,
            u"%1orders_page.dart/x.dart lies under %1orders_page.dart, which is not a folder, so it was not written."_s
                .arg(orders));
    }

    // The content has a non-ASCII character and a newline, so the read-back below checks that the
    // text survives encoding.
    void writing()
    {
        QFETCH(QString, project);
        QFETCH(QString, page);
        QFETCH(QString, path);
        QFETCH(QString, error);
        Fixture fixture;
        const Snapshot before = fixture.tree();
        const QString content = u"// written é\n"_s;

        QCOMPARE(refusalOf([&] { PageFiles::write(fixture.path(project), pageWithId(page), path, content); }),
            error);

        const Snapshot after = fixture.tree();
        // A refusal must leave the whole tree as it was. That includes no new parent folders and
        // no leftover temporary file.
        if (!error.isEmpty()) {
            QCOMPARE(differences(before, after), QStringList());
            return;
        }
        // This is the snapshot key form, e.g. "shop/app/lib/features/orders/new_part.dart".
        const QString written = project + u'/' + path;
        // Starting with "file " shows the write produced a regular file, not a link or folder.
        QVERIFY(after.value(written).startsWith(u"file "_s));
        QCOMPARE(Test::readText(fixture.path(written)), content);
        // Besides the file, only folders on its way were made.
        for (const QString& change : differences(before, after)) {
            const QString key = change.section(u": "_s, 0, 0);
            QVERIFY2(key == written || (isWithin(written, key) && after.value(key).startsWith(u"folder "_s)),
                qPrintable(change));
        }
    }

    // "removed" means remove returned true. "missing" means it returned false without throwing.
    void removing_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome"); // "removed", "missing" or the error

        const auto row
            = [](const char* name, const QString& project, const QString& page, const QString& path,
                  const QString& outcome) { QTest::newRow(name) << project << page << path << outcome; };
        const QString orders = u"app/lib/features/orders/"_s;
        row("file", u"shop"_s, u"orders"_s, orders + u"widgets/a_list.dart"_s, u"removed"_s);
        row("route file", u"shop"_s, u"orders"_s, u"api/src/routes/orders.js"_s, u"removed"_s);
        // The link entry goes and sentinel/secret.dart stays. The comparison of the whole tree in
        // removing() checks both.
        row("linked file, as a link", u"shop"_s, u"orders"_s, orders + u"linked.dart"_s, u"removed"_s);
        row("dangling link", u"shop"_s, u"orders"_s, orders + u"dangling.dart"_s, u"removed"_s);
        // A missing file or project is not an error; remove just reports that nothing was there.
        row("missing file", u"shop"_s, u"orders"_s, orders + u"gone.dart"_s, u"missing"_s);
        row("missing project", u"gone"_s, u"orders"_s, orders + u"orders_page.dart"_s, u"missing"_s);
        row("outside file through a linked folder", u"shop"_s, u"orders"_s, orders + u"escape/secret.dart"_s,
            u"%1escape/secret.dart leads through the link %1escape, so it was not deleted."_s.arg(orders));
        row("page folder that is a link", u"shop"_s, u"mirror"_s, u"app/lib/features/mirror/keep.dart"_s,
            u"app/lib/features/mirror/keep.dart leads through the link app/lib/features/mirror, so it was not deleted."_s);
        row("routes folder that is a link", u"twisted"_s, u"orders"_s, u"api/src/routes/orders.js"_s,
            u"api/src/routes/orders.js leads through the link api/src/routes, so it was not deleted."_s);
        // customers.js is another page's route file, even though it sits in the same routes
        // folder.
        row("another page's file", u"shop"_s, u"orders"_s, u"api/src/routes/customers.js"_s,
            u"api/src/routes/customers.js is not one of the page's files, so it was not deleted."_s);
        // A folder in a file's place is refused, not removed with its contents.
        row("folder", u"shop"_s, u"orders"_s, orders + u"folder.dart"_s,
            u"%1folder.dart is a folder, so it was not deleted."_s.arg(orders));
    }

    // The expected tree starts as the current one. On success exactly one key is dropped, so any
    // other change fails, such as a link's target or an emptied parent folder disappearing.
    void removing()
    {
        QFETCH(QString, project);
        QFETCH(QString, page);
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        Fixture fixture;
        Snapshot expected = fixture.tree();

        bool removed = false;
        // removed stays false when remove throws.
        const QString error
            = refusalOf([&] { removed = PageFiles::remove(fixture.path(project), pageWithId(page), path); });

        if (outcome == u"removed"_s) {
            QCOMPARE(error, QString());
            QVERIFY(removed);
            // QMap::remove returns the number of entries dropped, so 1 proves the path existed
            // before the call.
            QVERIFY(expected.remove(project + u'/' + path) == 1);
        } else if (outcome == u"missing"_s) {
            QCOMPARE(error, QString());
            QVERIFY(!removed);
        } else {
            QCOMPARE(error, outcome);
        }
        QCOMPARE(differences(expected, fixture.tree()), QStringList());
    }

    // Each step picks a page and a path, then writes or deletes. The quick snapshot afterwards may
    // differ only where mayChange allows, and a full comparison closes the run.
    void hostilePathsChangeNothingOutsideThePage()
    {
        // VELMORA_FUZZ_SEED repeats a run.
        const quint32 seed = qEnvironmentVariableIsSet("VELMORA_FUZZ_SEED")
            ? quint32(qEnvironmentVariable("VELMORA_FUZZ_SEED").toULong())
            : QRandomGenerator::global()->generate();
        // The generator alone drives every choice, so the same seed repeats the same sequence of
        // targets, paths and operations. QString::toULong gives 0 for text that does not parse.
        QRandomGenerator random(seed);
        Fixture fixture;

        struct Target {
            QString project;
            QString page;
        };
        // The targets include pages behind links (mirror, crooked, twisted), where everything must
        // be refused. invoices and fresh are pages whose folders get created on the first write.
        const QList<Target> targets { { u"shop"_s, u"orders"_s }, { u"shop"_s, u"customers"_s },
            { u"shop"_s, u"mirror"_s }, { u"shop"_s, u"invoices"_s }, { u"crooked"_s, u"orders"_s },
            { u"twisted"_s, u"orders"_s }, { u"fresh"_s, u"orders"_s } };
        // Where writes and deletes may land: the real page folders and routes folders.
        const QStringList areas { u"shop/app/lib/features/orders"_s, u"shop/app/lib/features/customers"_s,
            u"shop/app/lib/features/invoices"_s, u"shop/api/src/routes"_s, u"crooked/api/src/routes"_s,
            u"twisted/app/lib/features/orders"_s, u"fresh/app/lib/features/orders"_s,
            u"fresh/api/src/routes"_s };
        // A key may change if it lies in an area, the area itself included, or if it is an
        // ancestor of an area and is now a folder. Creating "fresh/app" on the first write
        // qualifies. Anything under mirror or the sentinel never does.
        const auto mayChange = [&](const QString& key, const QString& now) {
            return std::any_of(areas.begin(), areas.end(), [&](const QString& area) {
                // Folders on the way to an area are made when a write creates it.
                return isWithin(key, area) || (isWithin(area, key) && now.startsWith(u"folder "_s));
            });
        };

        // Names of the planted links and files, other pages' names, steps out, separators of other
        // systems, absolute paths, a NUL, a name too long for the disk, and names that are fine.
        const QStringList hostile { u"orders"_s, u"customers"_s, u"mirror"_s, u"invoices"_s, u".."_s, u"."_s,
            QString(), u"escape"_s, u"linked.dart"_s, u"dangling.dart"_s, u"loop"_s, u"widgets"_s,
            u"staged.dart"_s, u"staged.dart.tmp"_s, u"folder.dart"_s, u"orders_page.dart"_s, u"secret.dart"_s,
            u"keep.dart"_s, u"app"_s, u"lib"_s, u"features"_s, u"api"_s, u"src"_s, u"routes"_s,
            u"orders.js"_s, u"sentinel"_s, u"\\"_s, u"..\\.."_s, u"C:\\x.dart"_s, u"~"_s,
            u"a"_s + QChar(0) + u"b.dart"_s, QString(300, u'n') + u".dart"_s, fixture.path(u"sentinel"_s) };
        // These names are accepted as they are. They include non-ASCII ones and names already in
        // the orders folder, so some writes overwrite real files.
        const QStringList plain { u"x.dart"_s, u"parts"_s, u"ñandú.dart"_s, u"画面.dart"_s, u"widgets"_s,
            u"orders_page.dart"_s, u"b_card.dart"_s };
        // "/" appears three times, so it is picked three times in five, with "//" and "\\" making
        // up the rest.
        const QStringList separators { u"/"_s, u"/"_s, u"/"_s, u"//"_s, u"\\"_s };
        const QStringList suffixes { QString(), u".dart"_s, u".js"_s, u"/"_s };
        // bounded(n) returns 0 to n-1, so each item is equally likely.
        const auto pick = [&](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };
        // One segment in three is hostile; the rest are plain.
        const auto segment = [&] { return random.bounded(3) == 0 ? pick(hostile) : pick(plain); };

        // written counts only writes that returned normally; successful deletes add nothing. Both
        // refusal phrases share notOwnedEnding, because it stops at "not " before "written" or
        // "deleted". Every other error counts as refused on disk.
        int written = 0;
        int notOwned = 0;
        int refusedOnDisk = 0;
        const QString notOwnedEnding = u" is not one of the page's files, so it was not "_s;
        // The full look at the start is kept for the comparison after the last step.
        const Snapshot start = fixture.tree();
        // Each step looks at everything but the insides of the areas, where the files pile up;
        // the whole tree is compared at the end.
        Snapshot before = snapshot(fixture.dir.path(), Look::quick, areas);
        // With 3000 steps and writes on three steps in four, there is room for each counter to
        // pass 100.
        for (int step = 0; step < 3000; ++step) {
            const Target& target = targets.at(random.bounded(int(targets.size())));
            const PageSpec page = pageWithId(target.page);
            QString path;
            // On half the steps the path is page.uiDir() plus one to three segments, so it mostly
            // reaches the checks on disk. On the rest it is a random prefix, joined segments and a
            // suffix.
            if (random.bounded(2) == 0) {
                // Most of these are the page's own paths, so they get as far as the disk.
                path = page.uiDir();
                // bounded(3) yields 0–2, so a path gets one to three segments.
                const int count = 1 + random.bounded(3);
                for (int i = 0; i < count; ++i)
                    path += (i == 0 ? QString() : u"/"_s) + segment();
                // A missing ".dart" is appended, e.g. "orders.js" becomes "orders.js.dart".
                if (!path.endsWith(u".dart"_s))
                    path += u".dart"_s;
            } else {
                // The prefixes mix the page's own paths with the empty string, "/", "../", "./"
                // and the absolute temporary directory, so that escapes get tried.
                const QStringList prefixes { page.uiDir(), page.apiFile(), u"app/lib/features/"_s,
                    u"api/src/routes/"_s, QString(), u"/"_s, u"../"_s, u"./"_s, fixture.dir.path() + u'/' };
                path = pick(prefixes);
                // A path may get zero segments, leaving only a prefix and suffix such as
                // "api/src/routes//".
                const int count = random.bounded(4);
                for (int i = 0; i < count; ++i)
                    path += (i == 0 ? QString() : pick(separators)) + segment();
                path += pick(suffixes);
            }

            // bounded(4) != 0 holds for 1, 2 and 3, so three steps in four are writes.
            const bool writing = random.bounded(4) != 0;
            const QString folder = fixture.path(target.project);
            const QString error = refusalOf([&] {
                if (writing)
                    PageFiles::write(folder, page, path, u"// step %1"_s.arg(step));
                else
                    PageFiles::remove(folder, page, path);
            });
            if (error.isEmpty())
                written += writing ? 1 : 0;
            else
                (error.contains(notOwnedEnding) ? notOwned : refusedOnDisk) += 1;

            // Inside the areas files pile up with each write. Skipping their contents keeps each
            // step's walk short, while the area folders themselves stay in the snapshot.
            const Snapshot after = snapshot(fixture.dir.path(), Look::quick, areas);
            for (const QString& change : differences(before, after)) {
                const QString key = change.section(u": "_s, 0, 0);
                // The message carries the seed and step so a failure can be replayed with
                // VELMORA_FUZZ_SEED.
                QVERIFY2(mayChange(key, after.value(key)),
                    qPrintable(
                        u"seed %1 (set VELMORA_FUZZ_SEED to repeat), step %2: %3 of \"%4\" for %5/%6 "
                        "changed %7"_s.arg(QString::number(seed), QString::number(step),
                            writing ? u"write"_s : u"delete"_s, path, target.project, target.page, change)));
            }
            // Moving the baseline forward means the next step is judged only on its own changes.
            before = after;
        }
        // The closing look hashes file contents across the whole tree, so it also catches a
        // changed byte that the quick look judged only by metadata.
        const Snapshot end = fixture.tree();
        for (const QString& change : differences(start, end)) {
            const QString key = change.section(u": "_s, 0, 0);
            QVERIFY2(mayChange(key, end.value(key)), qPrintable(u"seed %1: %2"_s.arg(seed).arg(change)));
        }
        // Every way was taken many times, so the run proved something.
        QVERIFY2(written > 100 && notOwned > 100 && refusedOnDisk > 100,
            qPrintable(u"seed %1: %2 written, %3 not the page's, %4 refused on the disk"_s.arg(seed)
                           .arg(written)
                           .arg(notOwned)
                           .arg(refusedOnDisk)));
    }

    // Deleting orders may remove only its folder and its route file. The links planted inside go
    // as links, while the sentinel, customers and mirror stay as they were.
    void removingAPageDeletesLinksNotWhatTheyPointTo()
    {
        Fixture fixture;
        const Snapshot before = fixture.tree();
        PageFiles::removePage(fixture.path(u"shop"_s), pageWithId(u"orders"_s));
        // without also drops everything under the orders folder, so the links inside it are
        // expected gone and nothing else.
        QCOMPARE(differences(without(before,
                                 { u"shop/app/lib/features/orders"_s, u"shop/api/src/routes/orders.js"_s }),
                     fixture.tree()),
            QStringList());

        // A page with neither a folder nor a route file: nothing to do.
        PageFiles::removePage(fixture.path(u"shop"_s), pageWithId(u"invoices"_s));
        // The fresh project has neither tree; deleting a page there must return normally.
        PageFiles::removePage(fixture.path(u"fresh"_s), pageWithId(u"orders"_s));
        // Another page's route file in the same routes folder survives.
        QVERIFY(QFileInfo::exists(fixture.path(u"shop/api/src/routes/customers.js"_s)));
    }

    // Only the key for the link itself disappears. The snapshot never walked into it, and
    // sentinel/orders with its files must be left as it was.
    void aPageFolderThatIsALinkLosesOnlyTheLink()
    {
        Fixture fixture;
        const Snapshot before = fixture.tree();
        PageFiles::removePage(fixture.path(u"shop"_s), pageWithId(u"mirror"_s));
        QCOMPARE(differences(without(before, { u"shop/app/lib/features/mirror"_s }), fixture.tree()),
            QStringList());
    }

    // Whole-page refusals end with "so the page was not deleted". A bad id gets a message with the
    // id rules instead.
    void refusedPagesKeepEverything_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("error");
        QTest::newRow("features folder that is a link")
            << u"crooked"_s << u"orders"_s
            << u"app/lib/features/orders leads through the link app/lib/features, so the page was not deleted."_s;
        QTest::newRow("routes folder that is a link")
            << u"twisted"_s << u"orders"_s
            << u"api/src/routes/orders.js leads through the link api/src/routes, so the page was not deleted."_s;
        QTest::newRow("unsafe page id")
            << u"shop"_s << u"../orders"_s
            << u"The page id \"../orders\" cannot name files: use lower-case letters, "
               "digits and \"_\", starting with a letter."_s;
    }

    // The tree must be unchanged after a refusal. In twisted only the route side is a link, yet
    // its real page folder must survive too, so the refusal has to come before any deletion.
    void refusedPagesKeepEverything()
    {
        QFETCH(QString, project);
        QFETCH(QString, page);
        QFETCH(QString, error);
        Fixture fixture;
        const Snapshot before = fixture.tree();
        QCOMPARE(refusalOf([&] { PageFiles::removePage(fixture.path(project), pageWithId(page)); }), error);
        QCOMPARE(differences(before, fixture.tree()), QStringList());
    }
};

QTEST_GUILESS_MAIN(PageFilesTest)
#include "tst_page_files.moc"
