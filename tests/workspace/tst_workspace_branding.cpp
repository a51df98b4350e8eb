// Changing the app's look from the workspace, end to end on an app folder the flutter stand-in
// made: the record, the logo files, the built app's files and what the user is told.
#include "controllers/workspace_controller.h"
#include "core/toasts.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

// Fills the whole image with one colour, so any icon later made from it can be checked by the
// colour of a single pixel. It returns the path it was given so a call can sit in an assignment.
QString saveImage(const QString& path, QSize size, QColor color, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, format);
    return path;
}

// A 40 by 20 vector image filled green. Its 2:1 shape is why the 1024-pixel-wide drawing in
// logosThatAreKeptOrRefused comes out 512 tall.
const QString kSvg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                                    "<rect width=\"40\" height=\"20\" fill=\"#0a0\"/></svg>");

} // namespace

// Each test gets a fresh temporary folder holding a project named Bob Shop, whose app folder was
// made by Test::createFlutterApp, plus a workspace controller over it. Every toast posted
// meanwhile is collected as one text line.
class WorkspaceBrandingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // emplace makes a new folder for each test. cleanup resets it, which deletes everything
        // the test wrote.
        QVERIFY(m_dir.emplace().isValid());
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"shop"_s));
        project.name = u"Bob Shop"_s;
        project.apiPort = 8810;
        // Returns an empty string on success, or a message that QVERIFY2 prints.
        const QString failure = Test::createFlutterApp(project.folder);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Marked as built, so updateBranding writes into the app's files as well as the record.
        // anUnbuiltAppOnlyStoresTheChoices shows the unbuilt case.
        project.scaffolded = true;
        m_workspace = std::make_unique<WorkspaceController>(project);
        m_toasts.clear();
        // Toasts is process-wide. The connection uses this object as context and is dropped in
        // cleanup, since each init would otherwise add one more connection and log every toast
        // again.
        connect(&Toasts::instance(), &Toasts::posted, this,
            [this](Toasts::Kind kind, const QString& title, const QString& text) {
                m_toasts << Test::describeToast(kind, title, text);
            });
    }
    void cleanup()
    {
        disconnect(&Toasts::instance(), nullptr, this, nullptr);
        // The controller is released before the folder it works in.
        m_workspace.reset();
        m_dir.reset();
    }

    void renameRecolourAndSwapLogos()
    {
        // The upper-case extension still yields the lower-case stored name checked below.
        const QString png = saveImage(m_dir->filePath(u"Brand.PNG"_s), { 64, 64 }, Qt::red, "PNG");
        BrandingChange first;
        // Padded on purpose: the record keeps the trimmed name.
        first.appName = u"  Bob's Bikes  "_s;
        first.seedColor = u"#00897b"_s;
        first.navLayout = NavLayout::grid;
        first.logoSource = png;
        Test::await(m_workspace->updateBranding(first));
        // The first write also replaced what flutter create made, and said so.
        QCOMPARE(m_toasts.size(), 2);
        QVERIFY(m_toasts[0].startsWith(u"info: Kept a copy of "_s));
        QCOMPARE(m_toasts[1], u"success: Saved. A new logo shows after the app restarts."_s);
        QCOMPARE(project().appName, u"Bob's Bikes"_s);
        QCOMPARE(project().logo, u".velmora/logo.png"_s);
        QVERIFY(file("app/pubspec.yaml").endsWith(u"  assets:\n    - assets/logo.png\n"_s));
        QVERIFY(file("app/lib/core/theme.dart").contains(u"0xFF00897B"_s));
        QVERIFY(file("app/android/app/src/main/AndroidManifest.xml")
                    .contains(u"android:label=\"Bob's Bikes\""_s));
        // The apostrophe is escaped as \' inside the Dart string literal.
        QVERIFY(file("app/lib/app/router.g.dart").contains(u"const appTitle = 'Bob\\'s Bikes';"_s));
        QVERIFY(file("app/lib/app/router.g.dart").contains(u"const appLayout = NavLayout.grid;"_s));
        QVERIFY(QFileInfo::exists(path("app/assets/logo.png")));
        // The 64-pixel red source fills the 512-pixel web icon, so its centre pixel is red.
        const QImage redIcon(path("app/web/icons/Icon-512.png"));
        QCOMPARE(redIcon.pixelColor(256, 256), QColor(Qt::red));

        // Saved: a fresh read of the folder has the new look.
        const VelmoraProject saved = Test::await(VelmoraProject::load(project().folder));
        QCOMPARE(saved.seedColor, u"#00897b"_s);
        QCOMPARE(saved.navLayout, NavLayout::grid);

        // PNG to JPEG: the old logo and its asset go, the manifest follows.
        m_toasts.clear();
        const QString jpeg = saveImage(m_dir->filePath(u"brand.jpeg"_s), { 64, 64 }, Qt::blue, "JPEG");
        BrandingChange second;
        second.logoSource = jpeg;
        Test::await(m_workspace->updateBranding(second));
        QCOMPARE(project().logo, u".velmora/logo.jpeg"_s);
        QVERIFY(!QFileInfo::exists(path(".velmora/logo.png")));
        QVERIFY(!QFileInfo::exists(path("app/assets/logo.png")));
        QVERIFY(QFileInfo::exists(path("app/assets/logo.jpeg")));
        QVERIFY(file("app/pubspec.yaml").endsWith(u"    - assets/logo.jpeg\n"_s));
        // JPEG is lossy, so only a strong blue channel is required, not an exact colour.
        QVERIFY(QImage(path("app/web/icons/Icon-512.png")).pixelColor(256, 256).blue() > 200);

        // No logo: the app's monogram, no asset list.
        BrandingChange third;
        third.removeLogo = true;
        Test::await(m_workspace->updateBranding(third));
        QVERIFY(project().logo.isEmpty());
        QVERIFY(!QFileInfo::exists(path(".velmora/logo.jpeg")));
        QVERIFY(QDir(path("app/assets")).entryList(QDir::Files).isEmpty());
        QVERIFY(!file("app/pubspec.yaml").contains(u"assets:"_s));
        // Either form of the null logo line is accepted.
        QVERIFY(file("app/lib/core/theme.dart").contains(u"logoAsset = null"_s)
            || file("app/lib/core/theme.dart").contains(u"= null;"_s));
        QCOMPARE(m_toasts.size(), 2);
        QCOMPARE(m_toasts.last(), u"success: Saved. A new logo shows after the app restarts."_s);
    }

    void logosThatAreKeptOrRefused()
    {
        const QString png = saveImage(m_dir->filePath(u"brand.png"_s), { 64, 64 }, Qt::red, "PNG");
        BrandingChange change;
        change.logoSource = png;
        Test::await(m_workspace->updateBranding(change));
        // Kept so the refused and repeated writes below can be shown to leave the stored file byte
        // for byte the same.
        const QByteArray logo = bytes(".velmora/logo.png");

        // Text dressed as a picture: refused with a sentence, nothing changes.
        m_toasts.clear();
        // Plain text behind a .png name.
        writeText(m_dir->filePath(u"notes.png"_s), u"just text"_s);
        BrandingChange refused;
        refused.logoSource = m_dir->filePath(u"notes.png"_s);
        // The name is set too, to show that a refused logo drops the whole change: appName stays
        // empty below.
        refused.appName = u"Other"_s;
        Test::await(m_workspace->updateBranding(refused));
        QCOMPARE(m_toasts.size(), 1);
        QVERIFY2(m_toasts[0].startsWith(u"error: "_s)
                && m_toasts[0].contains(
                    u"This file is not an image Velmora can use: PNG, JPEG, WebP, GIF, BMP or SVG."_s),
            qPrintable(m_toasts[0]));
        QCOMPARE(project().appName, QString());
        QCOMPARE(project().logo, u".velmora/logo.png"_s);
        QCOMPARE(bytes(".velmora/logo.png"), logo);

        // Picking the current logo again keeps it.
        BrandingChange same;
        // The source is the stored logo itself, resolved inside the project folder.
        same.logoSource = path(".velmora/logo.png");
        Test::await(m_workspace->updateBranding(same));
        QCOMPARE(project().logo, u".velmora/logo.png"_s);
        QCOMPARE(bytes(".velmora/logo.png"), logo);

        // An SVG is drawn once to a PNG 1024 pixels wide.
        writeText(m_dir->filePath(u"mark.svg"_s), kSvg);
        BrandingChange svg;
        svg.logoSource = m_dir->filePath(u"mark.svg"_s);
        Test::await(m_workspace->updateBranding(svg));
        QCOMPARE(project().logo, u".velmora/logo.png"_s);
        const QImage drawn(path(".velmora/logo.png"));
        // 40 by 20 scaled to 1024 wide gives 1024 by 512. The centre pixel (512, 256) lies inside
        // the green rectangle.
        QCOMPARE(drawn.size(), QSize(1024, 512));
        QVERIFY(drawn.pixelColor(512, 256).green() > 150);
    }

    void anUnbuiltAppOnlyStoresTheChoices()
    {
        // A second project whose folder exists but has no app and is not marked built.
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"plain"_s));
        project.name = u"Plain"_s;
        QDir().mkpath(project.folder);
        WorkspaceController workspace(project);
        BrandingChange change;
        change.iconSet = IconSet::lucide;
        change.uiStyle = UiStyle::brutalism;
        Test::await(workspace.updateBranding(change));
        QCOMPARE(workspace.project().iconSet, IconSet::lucide);
        // With no logo in the change, the success toast carries no note about restarting.
        QCOMPARE(m_toasts.last(), u"success: Saved"_s);
        // No app folder is created for an unbuilt project.
        QVERIFY(!QFileInfo::exists(workspace.project().resolve(u"app"_s)));
    }

private:
    const VelmoraProject& project() const { return m_workspace->project(); }
    // Resolves a path relative to the current project's folder.
    QString path(const char* relative) const { return project().resolve(QString::fromLatin1(relative)); }
    QString file(const char* relative) const { return readText(path(relative)); }
    QByteArray bytes(const char* relative) const
    {
        QFile f(path(relative));
        // Gives an empty array when the file cannot be opened, so a missing logo never compares
        // equal to a saved one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<WorkspaceController> m_workspace;
    QStringList m_toasts;
    // Held for the test object's whole life, unlike the folder and workspace, which are renewed
    // for each test.
    Test::IsolatedStores m_stores;
};

QTEST_MAIN(WorkspaceBrandingTest)
#include "tst_workspace_branding.moc"
