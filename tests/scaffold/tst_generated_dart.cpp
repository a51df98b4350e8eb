// The generated Dart files parse: routers of a few page plans (every layout, roles, parameters,
// transitions, hostile titles) and icons.dart for every icon set, checked with the Dart grammar
// of tree-sitter. The routers import shell files that the fixture does not have; only the
// syntax is checked.

#include "services/scaffold/app_icons.h"
#include "services/scaffold/router_generator.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

PageSpec page(const QString& id, const QString& route, const QString& title)
{
    PageSpec spec;
    spec.id = id;
    spec.route = route;
    spec.title = title;
    return spec;
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

/// A project in `folder` whose pages all have their entry files, so that all are routed.
VelmoraProject projectIn(const QString& folder, const QList<PageSpec>& pages)
{
    VelmoraProject project = VelmoraProject::create(folder);
    project.name = u"Shop"_s;
    project.pages = pages;
    for (const PageSpec& spec : pages) {
        if (spec.hasSafeId())
            writeText(project.resolve(spec.entryFile()), "// a page\n");
    }
    return project;
}

struct Parse {
    int exitCode = -1;
    QString output;
};

Parse dartParse(const QStringList& paths)
{
    QProcess node;
    node.start(QStandardPaths::findExecutable(u"node"_s),
        QStringList { Test::supportDir() + u"/dart_parse.mjs"_s } + paths);
    node.waitForFinished(-1);
    return { node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1,
        QString::fromUtf8(node.readAllStandardOutput() + node.readAllStandardError()) };
}

} // namespace

class GeneratedDartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void generatedFilesParse()
    {
        QVERIFY2(!QStandardPaths::findExecutable(u"node"_s).isEmpty(), "node is not on the PATH.");
        QTemporaryDir out;

        QList<std::pair<QString, VelmoraProject>> routers;
        {
            // Roles, a public page with roles, parameters, transitions, a page at / and at /account.
            PageSpec orders = page(u"orders"_s, u"/orders"_s, u"Orders"_s);
            orders.roles = { u"admin"_s, u"staff"_s };
            orders.icon = u"receipt_long"_s;
            PageSpec order = page(u"order"_s, u"/orders/:id"_s, u"Order"_s);
            order.transition = AppTransition::slideUp;
            PageSpec board = page(u"board"_s, u"/board"_s, u"Board"_s);
            board.requiresAuth = false;
            board.roles = { u"staff"_s };
            VelmoraProject sidebar = projectIn(out.filePath(u"sidebar"_s),
                { orders, order, board, page(u"home"_s, u"/"_s, u"Home"_s),
                    page(u"profile"_s, u"/account"_s, u"Profile"_s) });
            routers.append({ u"sidebar"_s, sidebar });
        }
        {
            // Titles, roles and purposes that Dart would read as code if they were not escaped.
            PageSpec dashboard = page(u"dashboard"_s, u"/"_s, u"It's ${fun} \\ $x"_s);
            dashboard.purpose
                = u"Shows what's new at a glance, with charts and \"quotes\" and $money everywhere "
                  "you look today.\nSecond line."_s;
            dashboard.roles = { u"o'brien"_s, u"$admin"_s };
            PageSpec stats = page(u"stats"_s, u"/dashboard"_s, u"Stats\n// not a comment\t\u0001"_s);
            stats.purpose = u"Figures. 🍰"_s;
            stats.requiresAuth = false;
            VelmoraProject grid = projectIn(out.filePath(u"grid"_s), { dashboard, stats });
            grid.navLayout = NavLayout::grid;
            grid.appName = u"Bob's \"$5\" \\ shop\n\t\u0001'''"_s;
            routers.append({ u"grid"_s, grid });
        }
        {
            // Nothing written yet, no change of password.
            VelmoraProject tabs = projectIn(out.filePath(u"tabs"_s), {});
            tabs.pages = { page(u"later"_s, u"/later"_s, u"Later"_s) };
            tabs.navLayout = NavLayout::tabs;
            tabs.authOptions.changePassword = false;
            routers.append({ u"tabs"_s, tabs });
        }
        {
            // Ids that are names of the shell, repeated routes, an id that cannot name files.
            PageSpec help = page(u"help"_s, u"/help"_s, u"Help"_s);
            help.requiresAuth = false;
            help.roles = { u"staff"_s };
            PageSpec faq = help;
            faq.id = u"faq"_s;
            faq.roles = { u"admin"_s };
            VelmoraProject topbar = projectIn(out.filePath(u"topbar"_s),
                { page(u"login"_s, u"/sign-in-here"_s, u"Login"_s),
                    page(u"app_shell"_s, u"/shell"_s, u"Shell"_s), help, faq,
                    page(u"Bad-Id"_s, u"/bad"_s, u"Bad"_s) });
            topbar.navLayout = NavLayout::topbar;
            routers.append({ u"topbar"_s, topbar });
        }

        QStringList files;
        for (const auto& [name, project] : routers) {
            const QString file = out.filePath(name + u"/app/lib/app/router.g.dart"_s);
            writeText(file, RouterGenerator::build(project).toUtf8());
            files.append(file);
        }
        for (IconSet set : enumValues<IconSet>()) {
            const QString file = out.filePath(u"icons/"_s + enumName(set) + u"/icons.dart"_s);
            writeText(file, appIconsFile(set).toUtf8());
            files.append(file);
        }

        const Parse parsed = dartParse(files);
        QVERIFY2(parsed.exitCode == 0 && parsed.output.isEmpty(), qPrintable(parsed.output));

        // The parser does see these files: a router cut short is refused.
        const QString broken = out.filePath(u"broken/router.g.dart"_s);
        writeText(broken, RouterGenerator::build(routers.first().second).chopped(4).toUtf8());
        const Parse refused = dartParse({ broken });
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.output.startsWith(broken + u':'), qPrintable(refused.output));
    }
};

QTEST_GUILESS_MAIN(GeneratedDartTest)
#include "tst_generated_dart.moc"
