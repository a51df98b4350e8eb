// The app's look on a real app folder made by the flutter stand-in: the package manifest, theme
// and native names for awkward titles and colours, the logo asset, and the launcher icons as
// ImageMagick's identify decodes them.
#include "services/scaffold/launcher_icons.h"
#include "services/scaffold/scaffold_service.h"
#include "services/scaffold/scaffold_writer.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

/// identify's view of one image file: one line per frame, "WIDTH HEIGHT ALPHA".
QStringList identify(const QString& path)
{
    // The format string prints width, height and alpha flag for each frame, so an .ico yields one
    // line per embedded size. On a timeout or a non-zero exit, the result is a single "identify
    // failed: ..." line instead. That line then fails whichever QCOMPARE it reaches, rather than
    // aborting the helper.
    QProcess process;
    process.start(QStandardPaths::findExecutable(u"identify"_s), { u"-format"_s, u"%w %h %A\n"_s, path });
    // Sixty seconds per file; the launcher icon tests call this twice for each of more than 30
    // files.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return { u"identify failed: "_s + QString::fromUtf8(process.readAllStandardError()) };
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

/// Every launcher icon of the app folder, by project-relative path.
QStringList iconFiles(const QString& folder)
{
    // Walks app/ recursively for .png and .ico files and drops anything under app/assets/, where
    // the logo asset lives. It is sorted so that the list and any failure order are the same from
    // run to run.
    QStringList out;
    QDirIterator it(
        folder + u"/app"_s, { u"*.png"_s, u"*.ico"_s }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(folder).relativeFilePath(it.next());
        if (!path.startsWith(u"app/assets/"_s))
            out << path;
    }
    out.sort();
    return out;
}

// The alpha rule the launcher test checks: iOS icons and maskable web icons must come out with no
// alpha channel ("False"), and every other PNG must keep one ("True").
bool mustBeOpaque(const QString& path)
{
    return path.startsWith(u"app/ios/"_s) || path.contains(u"maskable"_s);
}

// Encodes into an in-memory buffer rather than a file, so the bytes can go straight into data rows
// or be written under any name. If the save fails, the array is empty.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

/// A red disc on a transparent square.
QByteArray transparentPng()
{
    // The transparent 300 by 300 canvas keeps a 20 px clear margin around the 260 px disc. Its
    // corners and edges therefore carry real transparency through to the icons.
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(20, 20, 260, 260));
    painter.end();
    return encoded(image, "PNG");
}

/// A wide red banner.
QByteArray wideJpeg()
{
    // RGB32 saved as JPEG has no alpha at all, and its 4:1 aspect makes the icon code fit a wide
    // picture into squares.
    QImage image(800, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encoded(image, "JPEG");
}

// Returns 0 when stat fails, so two missing files compare equal. Comparing inodes tells whether a
// path now points at a new file rather than whether its bytes changed.
ino_t inodeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// An icon catalogue whose two entries name a file reached by climbing out with "..", and an
// absolute path. unsafeIconNamesAreSkipped expects neither to become an icon target.
const QString kHostileCatalogue
    = QStringLiteral("{ \"images\": [ { \"size\": \"16x16\", \"scale\": \"1x\", \"filename\": "
                     "\"../../../../../../outside.png\" },"
                     " { \"size\": \"16x16\", \"scale\": \"1x\", \"filename\": \"/etc/passwd\" } ] }");

} // namespace

class BrandingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Emplacing the optional makes a new temporary folder for every test. The project goes in its
    // "shop" subfolder.
    void init()
    {
        QVERIFY(m_dir.emplace().isValid());
        m_project = VelmoraProject::create(m_dir->filePath(u"shop"_s));
        m_project.name = u"Bob Shop"_s;
        m_project.apiPort = 8810;
        const QString failure = Test::createFlutterApp(m_project.folder);
        // createFlutterApp reports failure as a non-empty message; an empty string means the app
        // folder is ready.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    // Resetting the optional deletes the temporary folder before the next slot's init makes
    // another.
    void cleanup() { m_dir.reset(); }

    // Two inputs, then the form each file must hold: description in pubspec.yaml, plain in the
    // Windows runner, xml in the Android label, and seed in theme.dart.
    void titlesAndColoursInEveryForm_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("description"); // as the YAML file holds it
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("seed");

        // Double quotes become single quotes in the YAML description, vanish from the plain form
        // and become &quot; in XML.
        QTest::newRow("quotes") << u"My \"Best\" App"_s << u"#abc"_s << u"My 'Best' App"_s << u"My Best App"_s
                                << u"My &quot;Best&quot; App"_s << u"0xFF3F51B5"_s;
        // The backslash-digit and $& sequences must come through as literal text. YAML doubles the
        // backslash, the plain form drops it ("A1 $&"), and XML escapes only the ampersand.
        QTest::newRow("replacement signs") << u"A\\1 $&"_s << u"##3F51B5"_s << u"A\\\\1 $&"_s << u"A1 $&"_s
                                           << u"A\\1 $&amp;"_s << u"0xFF3F51B5"_s;
        // The newline and tab vanish from every form. The colour " 3f51b5 " is trimmed and comes
        // out as 0xFF3F51B5.
        QTest::newRow("line break") << u"Two\nLines\t"_s << u" 3f51b5 "_s << u"TwoLines"_s << u"TwoLines"_s
                                    << u"TwoLines"_s << u"0xFF3F51B5"_s;
        // The bare digits "a1b2c3" gain the FF alpha prefix to give 0xFFA1B2C3, while the brace
        // placeholders reach every file unchanged.
        QTest::newRow("placeholder") << u"{{ASSETS}} {{APP_VERSION}}"_s << u"a1b2c3"_s
                                     << u"{{ASSETS}} {{APP_VERSION}}"_s << u"{{ASSETS}} {{APP_VERSION}}"_s
                                     << u"{{ASSETS}} {{APP_VERSION}}"_s << u"0xFFA1B2C3"_s;
        const QString longTitle = QString(300, u'x');
        // A 300 character title is kept whole in all forms. The empty colour, like "#abc" and
        // "#12345g" elsewhere, expects 0xFF3F51B5.
        QTest::newRow("300 characters")
            << longTitle << u""_s << longTitle << longTitle << longTitle << u"0xFF3F51B5"_s;
        // With a title of accented letters only, the plain form expects "App", while YAML and XML
        // keep the letters.
        QTest::newRow("only accents")
            << u"Ééé"_s << u"#12345g"_s << u"Ééé"_s << u"App"_s << u"Ééé"_s << u"0xFF3F51B5"_s;
    }
    void titlesAndColoursInEveryForm()
    {
        QFETCH(QString, title);
        QFETCH(QString, color);
        m_project.appName = title;
        m_project.seedColor = color;
        ScaffoldService service(m_project);
        Test::await(service.writeBranding());

        const QString manifest = readText(m_project.resolve(u"app/pubspec.yaml"_s));
        QFETCH(QString, description);
        // The leading newline and the closing quote-and-newline pin the value as a whole top-level
        // line, so a partial or wrapped match fails.
        QVERIFY2(manifest.contains(u"\ndescription: \""_s + description + u"\"\n"_s), qPrintable(manifest));
        // No logo is set in these rows, so the manifest must carry no asset list at all.
        QVERIFY2(!manifest.contains(u"assets:"_s), "no logo, no asset list");
        QFETCH(QString, seed);
        QVERIFY(readText(m_project.resolve(u"app/lib/core/theme.dart"_s)).contains(seed));
        QFETCH(QString, plain);
        QVERIFY(readText(m_project.resolve(u"app/windows/runner/main.cpp"_s))
                    .contains(u"window.Create(L\""_s + plain + u"\""_s));
        QFETCH(QString, xml);
        QVERIFY(readText(m_project.resolve(u"app/android/app/src/main/AndroidManifest.xml"_s))
                    .contains(u"android:label=\""_s + xml + u"\""_s));
        const QJsonObject web
            = QJsonDocument::fromJson(readText(m_project.resolve(u"app/web/manifest.json"_s)).toUtf8())
                  .object();
        // The web name is checked against ScaffoldService::title itself, since no data column
        // holds its expected form.
        QCOMPARE(web.value(u"name"_s).toString(), ScaffoldService::title(m_project));
        QVERIFY(!web.value(u"name"_s).toString().contains(u'\n'));
    }

    // The logo is named in capitals (".velmora/LOGO.PNG") and must land as app/assets/logo.png.
    // The older logo.jpg must be removed, while logo.backup.png, which only starts with "logo",
    // must keep its "mine" contents.
    void logoAssetFollowsTheLogo()
    {
        writeText(m_project.resolve(u"app/assets/logo.backup.png"_s), u"mine"_s);
        writeText(m_project.resolve(u"app/assets/logo.jpg"_s), u"an older logo"_s);
        QDir().mkpath(m_project.resolve(u".velmora"_s));
        QFile logo(m_project.resolve(u".velmora/LOGO.PNG"_s));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(transparentPng());
        logo.close();
        m_project.logo = u".velmora/LOGO.PNG"_s;

        ScaffoldService service(m_project);
        Test::await(service.writeBranding());
        QVERIFY(QFileInfo::exists(m_project.resolve(u"app/assets/logo.png"_s)));
        QVERIFY(!QFileInfo::exists(m_project.resolve(u"app/assets/logo.jpg"_s)));
        QCOMPARE(readText(m_project.resolve(u"app/assets/logo.backup.png"_s)), u"mine"_s);
        // endsWith pins the asset list as the last lines of the manifest, listing only the new
        // PNG.
        QVERIFY(readText(m_project.resolve(u"app/pubspec.yaml"_s))
                    .endsWith(u"  assets:\n    - assets/logo.png\n"_s));
        QVERIFY(readText(m_project.resolve(u"app/lib/core/theme.dart"_s)).contains(u"'assets/logo.png'"_s));
    }

    // A folder created at the theme's path makes writing that file fail. The test then checks the
    // error text, leftover temporary files and the manifest header.
    void aFileThatCannotBeWrittenIsNamed()
    {
        // A folder where the theme goes: the sentence names the file, and no file is left half
        // written.
        QVERIFY(QDir().mkpath(m_project.resolve(u"app/lib/core/theme.dart"_s)));
        ScaffoldService service(m_project);
        QString message;
        // If writeBranding does not throw, message stays empty and the check below fails on it.
        try {
            Test::await(service.writeBranding());
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
        QVERIFY2(message.contains(u"app/lib/core/theme.dart"_s), qPrintable(message));
        // A "*.tmp" file left in app/lib/core would mean a half-finished write was not cleaned up.
        QVERIFY(QDir(m_project.resolve(u"app/lib/core"_s)).entryList({ u"*.tmp"_s }, QDir::Files).isEmpty());
        QVERIFY(readText(m_project.resolve(u"app/pubspec.yaml"_s)).startsWith(u"# Owned by Velmora."_s));
    }

    // Six logo cases: alpha, a wide JPEG, a 1 pixel image, an 8000 by 300 strip, no logo, and a
    // text file named .png. Every case must still give full-size, well-formed icons.
    void launcherIcons_data()
    {
        QTest::addColumn<QString>("logoName");
        QTest::addColumn<QByteArray>("logoBytes");
        QTest::newRow("transparent png") << u"logo.png"_s << transparentPng();
        QTest::newRow("wide jpeg") << u"logo.jpg"_s << wideJpeg();
        QTest::newRow("1 pixel") << u"logo.png"_s << encoded(QImage(1, 1, QImage::Format_RGB32), "PNG");
        QTest::newRow("8000 by 300") << u"logo.png"_s
                                     << encoded(QImage(8000, 300, QImage::Format_RGB32), "PNG");
        QTest::newRow("no logo") << QString() << QByteArray();
        QTest::newRow("text named png") << u"logo.png"_s << QByteArray("not a picture\n");
    }
    // Each icon's size is read before the write, so afterwards every PNG can be held to the size
    // it was made at and every .ico to its fixed frame list.
    void launcherIcons()
    {
        QFETCH(QString, logoName);
        QFETCH(QByteArray, logoBytes);
        const QStringList icons = iconFiles(m_project.folder);
        QVERIFY(icons.size() > 30);
        QHash<QString, QStringList> before;
        for (const QString& icon : icons)
            before.insert(icon, identify(m_project.resolve(icon)));
        // The "no logo" row leaves m_project.logo unset. The QFile closes when it leaves this
        // block, so the bytes are on disk before writeBranding reads them.
        if (!logoName.isEmpty()) {
            QDir().mkpath(m_project.resolve(u".velmora"_s));
            QFile logo(m_project.resolve(u".velmora/"_s + logoName));
            QVERIFY(logo.open(QIODevice::WriteOnly));
            logo.write(logoBytes);
            m_project.logo = u".velmora/"_s + logoName;
        }

        ScaffoldService service(m_project);
        Test::await(service.writeBranding());
        for (const QString& icon : icons) {
            const QStringList frames = identify(m_project.resolve(icon));
            if (icon.endsWith(u".ico"_s)) {
                QCOMPARE(frames,
                    QStringList({ u"16 16 True"_s, u"24 24 True"_s, u"32 32 True"_s, u"48 48 True"_s,
                        u"64 64 True"_s, u"128 128 True"_s, u"256 256 True"_s }));
                continue;
            }
            // The size the file was made at; no alpha channel where the platform forbids one.
            QCOMPARE(frames.size(), 1);
            // section(' ', 0, 1) keeps the first two fields of the old line. For example, "192 192
            // True" becomes "192 192", and the expected alpha word is then added from
            // mustBeOpaque.
            const QString size = before.value(icon).value(0).section(u' ', 0, 1);
            QCOMPARE(frames[0], size + (mustBeOpaque(icon) ? u" False"_s : u" True"_s));
        }

        // The icons were drawn, not left as the placeholders: the placeholder blue is gone.
        const QImage big(m_project.resolve(u"app/web/icons/Icon-512.png"_s));
        // Samples the centre of the 512 px web icon.
        QVERIFY(big.pixelColor(256, 256) != QColor(0x42, 0x88, 0xD8));
        if (logoName == u"logo.jpg"_s) {
            // A maskable icon keeps the logo inside its centre circle (80 % of the side): the ring
            // just outside it is background.
            const QImage maskable(m_project.resolve(u"app/web/icons/Icon-maskable-192.png"_s));
            // The red JPEG must reach the centre of the 192 px maskable icon.
            QVERIFY(maskable.pixelColor(96, 96).red() > 240);
            // Twenty-four points, every 15 degrees, on a radius of 80 px around (96, 96). The safe
            // circle is 80 % of 192, a radius of 76.8, so these points lie just outside it. At 0
            // degrees the point is (176, 96).
            for (int degrees = 0; degrees < 360; degrees += 15) {
                const double angle = degrees * M_PI / 180;
                const QPoint at(int(96 + 80 * std::cos(angle)), int(96 + 80 * std::sin(angle)));
                QVERIFY2(maskable.pixelColor(at) == QColor(Qt::white), qPrintable(QString::number(degrees)));
            }
        }
    }

    // After a first write, a second write of identical branding must not replace any icon. The
    // later edits then check backups and skipped targets.
    void unchangedIconsAreLeftAlone()
    {
        ScaffoldService service(m_project);
        Test::await(service.writeBranding());
        // The first write replaced what flutter create made; only what follows counts here.
        QDir(m_project.resolve(u".velmora/backups"_s)).removeRecursively();
        const QString favicon = m_project.resolve(u"app/web/favicon.png"_s);
        const QString android
            = m_project.resolve(u"app/android/app/src/main/res/mipmap-mdpi/ic_launcher.png"_s);
        // Every write replaces the file: the same inode means it was not written.
        QHash<QString, ino_t> nodes;
        // Taken before the second write. Any icon rewritten by that write gets a new inode and
        // fails by name.
        for (const QString& icon : iconFiles(m_project.folder))
            nodes.insert(icon, inodeOf(m_project.resolve(icon)));

        Test::await(service.writeBranding());
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
            QVERIFY2(inodeOf(m_project.resolve(it.key())) == it.value(), qPrintable(it.key()));

        // An icon changed by hand is kept aside before it is drawn again; a missing platform and
        // an icon list that is not an object are skipped.
        writeText(favicon, u"edited"_s);
        QDir(m_project.resolve(u"app/ios"_s)).removeRecursively();
        writeText(m_project.resolve(u"app/web/manifest.json"_s), u"[1, 2]"_s);
        Test::await(service.writeBranding());
        // The redrawn favicon is back to a 16 px image with alpha, so it was replaced, not left as
        // the text "edited".
        QCOMPARE(identify(favicon), QStringList { u"16 16 True"_s });
        QStringList backups;
        QDirIterator it(m_project.resolve(u".velmora/backups"_s), QDir::Files, QDirIterator::Subdirectories);
        // section("/app/", 1) keeps what follows the first "/app/" in the backup path, such as
        // "web/favicon.png".
        while (it.hasNext())
            backups << it.next().section(u"/app/"_s, 1);
        QCOMPARE(backups, QStringList { u"web/favicon.png"_s });
        QVERIFY(!QFileInfo::exists(m_project.resolve(u"app/ios"_s)));
        QCOMPARE(readText(m_project.resolve(u"app/web/manifest.json"_s)), u"[1, 2]"_s);
    }

    // Converts three native files to CRLF, renames the app, and checks both the new names and that
    // no line feed lacks a carriage return.
    void windowsLineEndsAreKept()
    {
        QStringList files { u"app/android/app/src/main/AndroidManifest.xml"_s, u"app/ios/Runner/Info.plist"_s,
            u"app/windows/runner/Runner.rc"_s };
        for (const QString& file : files)
            writeText(m_project.resolve(file), readText(m_project.resolve(file)).replace(u"\n"_s, u"\r\n"_s));
        m_project.appName = u"Crlf Shop"_s;
        ScaffoldService service(m_project);
        Test::await(service.writeNativeNames());
        QVERIFY(readText(m_project.resolve(files[0])).contains(u"android:label=\"Crlf Shop\""_s));
        QVERIFY(readText(m_project.resolve(files[1])).contains(u"<string>Crlf Shop</string>"_s));
        QVERIFY(readText(m_project.resolve(files[2])).contains(u"VALUE \"ProductName\", \"Crlf Shop\""_s));
        for (const QString& file : files)
            QVERIFY2(!readText(m_project.resolve(file)).contains(QRegularExpression(u"[^\r]\n"_s)),
                qPrintable(file));
    }

    // Every icon target read from the catalogue must stay under app/ with no "..". A full branding
    // write must then leave the project-root outside.png holding "keep".
    void unsafeIconNamesAreSkipped()
    {
        const QString catalogue
            = m_project.resolve(u"app/macos/Runner/Assets.xcassets/AppIcon.appiconset/Contents.json"_s);
        writeText(m_project.resolve(u"outside.png"_s), u"keep"_s);
        writeText(catalogue, kHostileCatalogue);
        // The writer is built straight on the project folder, so the targets are listed without
        // running the service.
        ScaffoldWriter writer(m_project.folder);
        for (const LauncherIcons::Target& target : LauncherIcons::targets(writer))
            QVERIFY2(
                target.path.startsWith(u"app/"_s) && !target.path.contains(u".."_s), qPrintable(target.path));
        ScaffoldService service(m_project);
        Test::await(service.writeBranding());
        QCOMPARE(readText(m_project.resolve(u"outside.png"_s)), u"keep"_s);
    }

private:
    // An optional, so init can make a new folder and cleanup can delete it for each test.
    std::optional<QTemporaryDir> m_dir;
    VelmoraProject m_project;
    Test::IsolatedStores m_stores;
};

QTEST_MAIN(BrandingTest)
#include "tst_branding.moc"
