// The generated app's router and the API's access table, built from page plans in a temporary
// project folder (a page is routed once its entry file exists).

#include "services/scaffold/router_generator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// One page of a fixture plan; written (its entry file exists) unless told otherwise.
struct Page {
    PageSpec spec;
    bool written = true;

    Page(const QString& id, const QString& route)
    {
        spec.id = id;
        spec.title = id;
        spec.route = route;
    }
    Page& title(const QString& text)
    {
        return with([&] { spec.title = text; });
    }
    Page& hidden()
    {
        return with([&] { spec.showInMenu = false; });
    }
    Page& open()
    {
        return with([&] { spec.requiresAuth = false; });
    }
    Page& roles(const QStringList& roles)
    {
        return with([&] { spec.roles = roles; });
    }
    Page& icon(const QString& icon)
    {
        return with([&] { spec.icon = icon; });
    }
    Page& purpose(const QString& text)
    {
        return with([&] { spec.purpose = text; });
    }
    Page& transition(AppTransition transition)
    {
        return with([&] { spec.transition = transition; });
    }
    Page& notWritten()
    {
        return with([&] { written = false; });
    }

private:
    template<typename Change> Page& with(Change change)
    {
        change();
        return *this;
    }
};

struct Plan {
    Plan(QList<Page> pages = {}, std::optional<NavLayout> layout = {}, bool changePassword = true)
        : pages(std::move(pages))
        , layout(layout)
        , changePassword(changePassword)
    { }
    QList<Page> pages;
    std::optional<NavLayout> layout;
    bool changePassword;
};

/// A project folder holding the plan's written pages.
class Fixture {
    QTemporaryDir m_dir; // first: the project lives in it

public:
    explicit Fixture(const Plan& plan)
        : project(VelmoraProject::create(m_dir.path()))
    {
        project.name = u"Shop"_s;
        project.navLayout = plan.layout;
        project.authOptions.changePassword = plan.changePassword;
        for (const Page& page : plan.pages) {
            project.pages.append(page.spec);
            if (page.written && page.spec.hasSafeId()) {
                const QString file = project.resolve(page.spec.entryFile());
                QDir().mkpath(QFileInfo(file).path());
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly));
            }
        }
    }
    VelmoraProject project;
};

/// The lines after the line that starts with `start`, up to the line `end`, trimmed.
QStringList section(const QString& text, const QString& start, const QString& end)
{
    QStringList lines;
    bool inside = false;
    for (const QString& line : text.split(u'\n')) {
        if (inside && line == end)
            return lines;
        if (inside)
            lines.append(line.trimmed());
        else if (line.startsWith(start))
            inside = true;
    }
    return { u"<no section "_s + start + u">"_s };
}

/// The page imports as "<file> as <prefix>" and the shell's routes as "<path> -> <page>".
QStringList routeTable(const QString& text)
{
    QStringList log;
    static const QRegularExpression import(
        u"^import '\\.\\./features/(.*);$"_s, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : import.globalMatch(text)) {
        if (match.captured(1) != u"auth/auth_page.dart'")
            log.append(u"import "_s + match.captured(1));
    }
    static const QRegularExpression route(
        u"GoRoute\\(\\n\\s*path: ('(?:[^'\\\\]|\\\\.)*'),\\n\\s*pageBuilder: \\(context, state\\) => appPage\\(state, (.*)\\),\\n"_s);
    const qsizetype shell = text.indexOf(u"ShellRoute("_s);
    for (const QRegularExpressionMatch& match : route.globalMatch(text.mid(shell)))
        log.append(match.captured(1) + u" -> "_s + match.captured(2));
    return log;
}

const QStringList kAccountRoutes {
    u"'/account' -> AppAccountPage(params: _params(state))"_s,
    u"'/account/edit' -> AppEditProfilePage(params: _params(state))"_s,
    u"'/account/password' -> AppChangePasswordPage(params: _params(state))"_s,
};
const QString kWelcome = u"'/' -> WelcomePage(params: _params(state))"_s;

} // namespace

Q_DECLARE_METATYPE(Plan)
Q_DECLARE_METATYPE(std::optional<NavLayout>)

class RouterGeneratorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routes_data()
    {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no page written yet: the account pages and the welcome page")
            << Plan { { Page(u"orders"_s, u"/orders"_s).notWritten(), Page(u"home"_s, u"/"_s).notWritten() } }
            << kAccountRoutes + QStringList { kWelcome };

        QTest::newRow("fewer parameters first, then longer routes, ties in plan order")
            << Plan { { Page(u"order_detail"_s, u"/orders/:id"_s), Page(u"orders"_s, u"/orders"_s),
                   Page(u"order_new"_s, u"/orders/new"_s), Page(u"stock"_s, u"/stock"_s).transition(AppTransition::fade) } }
            << QStringList {
                   u"import order_new/order_new_page.dart' as p_order_new"_s,
                   u"import orders/orders_page.dart' as p_orders"_s,
                   u"import stock/stock_page.dart' as p_stock"_s,
                   u"import order_detail/order_detail_page.dart' as p_order_detail"_s,
                   u"'/orders/new' -> p_order_new.OrderNewPage(params: _params(state))"_s,
                   u"'/orders' -> p_orders.OrdersPage(params: _params(state))"_s,
                   u"'/stock' -> p_stock.StockPage(params: _params(state)), AppTransition.fade"_s,
                   u"'/orders/:id' -> p_order_detail.OrderDetailPage(params: _params(state))"_s,
               } + kAccountRoutes
                + QStringList { kWelcome };

        QTest::newRow("a page at /account replaces the built-in one; a page at / the welcome page")
            << Plan { { Page(u"profile"_s, u"/account"_s), Page(u"home"_s, u"/"_s) }, std::nullopt, false }
            << QStringList {
                   u"import profile/profile_page.dart' as p_profile"_s,
                   u"import home/home_page.dart' as p_home"_s,
                   u"'/account' -> p_profile.ProfilePage(params: _params(state))"_s,
                   u"'/' -> p_home.HomePage(params: _params(state))"_s,
                   u"'/account/edit' -> AppEditProfilePage(params: _params(state))"_s,
               };

        QTest::newRow("grid: a page at / moves to its id, the launcher takes /")
            << Plan { { Page(u"dashboard"_s, u"/"_s) }, NavLayout::grid }
            << QStringList {
                   u"import dashboard/dashboard_page.dart' as p_dashboard"_s,
                   u"'/dashboard' -> p_dashboard.DashboardPage(params: _params(state))"_s,
               } + kAccountRoutes
                + QStringList { u"'/' -> AppLauncherPage(params: _params(state))"_s };

        QTest::newRow("grid: /<id> is taken by another page, even one not written")
            << Plan { { Page(u"dashboard"_s, u"/"_s), Page(u"stats"_s, u"/dashboard"_s).notWritten() },
                   NavLayout::grid }
            << QStringList {
                   u"import dashboard/dashboard_page.dart' as p_dashboard"_s,
                   u"'/dashboard-page' -> p_dashboard.DashboardPage(params: _params(state))"_s,
               } + kAccountRoutes
                + QStringList { u"'/' -> AppLauncherPage(params: _params(state))"_s };

        // A page named like a shell class (LoginPage of the sign-in screens) stays apart
        // through its prefix; a page whose id cannot name files is never routed.
        QTest::newRow("ids that clash with the shell or cannot name files")
            << Plan { { Page(u"login"_s, u"/sign"_s), Page(u"Bad-Id"_s, u"/bad"_s), Page(u"../x"_s, u"/x"_s) } }
            << QStringList {
                   u"import login/login_page.dart' as p_login"_s,
                   u"'/sign' -> p_login.LoginPage(params: _params(state))"_s,
               } + kAccountRoutes
                + QStringList { kWelcome };

        QTest::newRow("hostile routes are quoted")
            << Plan { { Page(u"odd"_s, u"/it's/$x\\y\n"_s) } }
            << QStringList {
                   u"import odd/odd_page.dart' as p_odd"_s,
                   u"'/it\\'s/\\$x\\\\y\\n' -> p_odd.OddPage(params: _params(state))"_s,
               } + kAccountRoutes
                + QStringList { kWelcome };
    }
    void routes()
    {
        QFETCH(Plan, plan);
        QFETCH(QStringList, expected);
        Fixture fixture(plan);
        QCOMPARE(routeTable(RouterGenerator::build(fixture.project)), expected);
    }

    void menu_data()
    {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("shown, routed pages without parameters, in plan order")
            << Plan { {
                   Page(u"stock"_s, u"/stock"_s).title(u"Stock"_s).icon(u"inventory_2"_s),
                   Page(u"orders"_s, u"/orders"_s).title(u"Orders"_s).icon(u"shopping_cart"_s),
                   Page(u"order"_s, u"/orders/:id"_s).title(u"Order"_s),
                   Page(u"secret"_s, u"/secret"_s).hidden(),
                   Page(u"later"_s, u"/later"_s).notWritten(),
                   Page(u"reports"_s, u"/reports"_s)
                       .title(u"Reports"_s)
                       .icon(u"no_such_icon"_s)
                       .roles({ u"admin"_s, u"o'brien"_s }),
               } }
            << QStringList {
                   u"MenuEntry('Stock', '/stock', AppIcons.inventory),"_s,
                   u"MenuEntry('Orders', '/orders', AppIcons.cart),"_s,
                   u"MenuEntry('Reports', '/reports', AppIcons.circle, roles: ['admin', 'o\\'brien']),"_s,
               };

        QTest::newRow("grid: subtitles from the purpose, none when it is empty")
            << Plan { {
                          Page(u"dashboard"_s, u"/"_s)
                              .title(u"Dashboard"_s)
                              .icon(u"dashboard"_s)
                              .purpose(u"  Sales at a glance. Charts too.  "_s),
                          Page(u"notes"_s, u"/notes"_s).title(u"Notes"_s).icon(u"home"_s),
                      },
                   NavLayout::grid }
            << QStringList {
                   u"MenuEntry('Dashboard', '/dashboard', AppIcons.dashboard, subtitle: 'Sales at a glance.'),"_s,
                   u"MenuEntry('Notes', '/notes', AppIcons.home),"_s,
               };

        QTest::newRow("other layouts have no subtitles") << Plan {
            { Page(u"dashboard"_s, u"/"_s).title(u"Dashboard"_s).icon(u"dashboard"_s).purpose(u"Sales."_s) },
            NavLayout::tabs
        } << QStringList { u"MenuEntry('Dashboard', '/', AppIcons.dashboard),"_s };
    }
    void menu()
    {
        QFETCH(Plan, plan);
        QFETCH(QStringList, expected);
        Fixture fixture(plan);
        QCOMPARE(section(RouterGenerator::build(fixture.project), u"const appMenu"_s, u"];"_s), expected);
    }

    // Public routes and role rules: a Dart constant set or map must not repeat a key, so the
    // first page of a route decides.
    void accessRules_data()
    {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QStringList>("publicRoutes");
        QTest::addColumn<QStringList>("routeRoles");

        QTest::newRow("public pages, role pages, a public page with roles")
            << Plan { {
                   Page(u"about"_s, u"/about"_s).open(),
                   Page(u"orders"_s, u"/orders"_s),
                   Page(u"admin"_s, u"/admin"_s).roles({ u"admin"_s }),
                   Page(u"board"_s, u"/board"_s).open().roles({ u"staff"_s, u"admin"_s }),
                   Page(u"draft"_s, u"/draft"_s).open().notWritten(),
               } }
            << QStringList { u"'/splash',"_s, u"'/about',"_s, u"'/board',"_s }
            << QStringList { u"'/admin': ['admin'],"_s, u"'/board': ['staff', 'admin'],"_s };

        QTest::newRow("repeated routes keep the first page's rule") << Plan { {
            Page(u"help"_s, u"/help"_s).open().roles({ u"staff"_s }),
            Page(u"faq"_s, u"/help"_s).open().roles({ u"admin"_s }),
            Page(u"splash"_s, u"/splash"_s).open(),
        } } << QStringList { u"'/splash',"_s, u"'/help',"_s } << QStringList { u"'/help': ['staff'],"_s };

        QTest::newRow("grid: rules follow the moved route")
            << Plan { { Page(u"home"_s, u"/"_s).roles({ u"admin"_s }) }, NavLayout::grid }
            << QStringList { u"'/splash',"_s } << QStringList { u"'/home': ['admin'],"_s };
    }
    void accessRules()
    {
        QFETCH(Plan, plan);
        QFETCH(QStringList, publicRoutes);
        QFETCH(QStringList, routeRoles);
        Fixture fixture(plan);
        const QString router = RouterGenerator::build(fixture.project);
        QCOMPARE(section(router, u"const _publicRoutes"_s, u"};"_s), publicRoutes);
        QCOMPARE(section(router, u"const _routeRoles"_s, u"};"_s), routeRoles);
    }

    void constants_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<std::optional<NavLayout>>("layout");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the name and the default layout")
            << QString() << std::optional<NavLayout>()
            << QStringList { u"const appTitle = 'Shop';"_s, u"const appLayout = NavLayout.sidebar;"_s };
        // A line break has no place in a title: it leaves, the rest is escaped.
        QTest::newRow("an app name with a quote, a dollar sign and a line break")
            << u"Bob's $5\nshop"_s << std::optional<NavLayout>(NavLayout::topbar)
            << QStringList { u"const appTitle = 'Bob\\'s \\$5shop';"_s,
                   u"const appLayout = NavLayout.topbar;"_s };
    }
    void constants()
    {
        QFETCH(QString, appName);
        QFETCH(std::optional<NavLayout>, layout);
        QFETCH(QStringList, expected);
        Fixture fixture(Plan { {}, layout });
        fixture.project.appName = appName;
        const QString router = RouterGenerator::build(fixture.project);
        QStringList found;
        for (const QString& line : router.split(u'\n')) {
            if (line.startsWith(u"const appTitle") || line.startsWith(u"const appLayout"))
                found.append(line);
        }
        QCOMPARE(found, expected);
    }

    void str_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << u"Orders"_s << u"'Orders'"_s;
        QTest::newRow("quote, dollar, backslash") << u"it's $x \\ ${y}"_s << u"'it\\'s \\$x \\\\ \\${y}'"_s;
        QTest::newRow("line breaks and tabs") << u"a\nb\r\tc"_s << u"'a\\nb\\r\\tc'"_s;
        QTest::newRow("other control characters and line separators")
            << u"\u0001\u007f\u0085\u2028x\u2029"_s << u"'\\u{1}\\u{7F}\\u{85}\\u{2028}x\\u{2029}'"_s;
        QTest::newRow("other text as it is") << u"Café 🍰 …"_s << u"'Café 🍰 …'"_s;
    }
    void str()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(RouterGenerator::_str(text), literal);
    }

    void subtitle_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("subtitle");
        const QString eighty
            = u"Lists every order of the shop with its customer and its total and lets staff act"_s;
        QCOMPARE(eighty.size(), 80);
        QTest::newRow("two short sentences: the first, its full stop kept")
            << u"Shows the orders. Staff can edit them."_s << u"Shows the orders."_s;
        QTest::newRow("a question or an exclamation ends a sentence too")
            << u"Late again? Check here!"_s << u"Late again?"_s;
        QTest::newRow("a line break ends it") << u"  Orders\nand more. "_s << u"Orders"_s;
        QTest::newRow("a full stop inside a word does not") << u"See v1.2 notes"_s << u"See v1.2 notes"_s;
        QTest::newRow("one sentence of 80 characters: 67 and an ellipsis")
            << eighty << eighty.left(67) + u"…"_s;
        QTest::newRow("70 characters stay") << eighty.left(70) << eighty.left(70);
        QTest::newRow("spaces before the cut are dropped")
            << QString(u"x"_s.repeated(66) + u"  and more words to make it long enough"_s)
            << u"x"_s.repeated(66) + u"…"_s;
        QTest::newRow("a character is never cut in two")
            << QString(u"x"_s.repeated(66) + u"🍰 and more words to make it long enough"_s)
            << u"x"_s.repeated(66) + u"…"_s;
        QTest::newRow("empty") << u"   "_s << QString();
    }
    void subtitle()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, subtitle);
        QCOMPARE(RouterGenerator::_subtitle(purpose), subtitle);
    }

    void apiAccessListsEveryPage()
    {
        Fixture fixture(Plan { {
            Page(u"orders"_s, u"/orders"_s),
            Page(u"about"_s, u"/about"_s).open().notWritten(),
            Page(u"board"_s, u"/board"_s).open().roles({ u"staff"_s, u"admin"_s }),
            Page(u"orders"_s, u"/orders2"_s).open(),
        } });
        QCOMPARE(RouterGenerator::buildApiAccess(fixture.project),
            u"// GENERATED by Velmora from the page plan. Do not edit: it is rewritten whenever pages "
            u"change.\n"
            "// <page id>: { auth: sign-in required, roles: roles allowed (empty for every signed-in user) "
            "}\n"
            "export default {\n"
            "  \"orders\": {\n"
            "    \"auth\": true,\n"
            "    \"roles\": []\n"
            "  },\n"
            "  \"about\": {\n"
            "    \"auth\": false,\n"
            "    \"roles\": []\n"
            "  },\n"
            "  \"board\": {\n"
            "    \"auth\": true,\n"
            "    \"roles\": [\n"
            "      \"staff\",\n"
            "      \"admin\"\n"
            "    ]\n"
            "  }\n"
            "};\n"_s);

        Fixture empty(Plan {});
        QVERIFY(RouterGenerator::buildApiAccess(empty.project).endsWith(u"export default {};\n"));
    }

    void routeOfOutsideTheGridIsTheRoute()
    {
        Fixture fixture(Plan { { Page(u"home"_s, u"/"_s) } });
        QCOMPARE(RouterGenerator::routeOf(fixture.project, fixture.project.pages.first()), u"/");
        fixture.project.navLayout = NavLayout::grid;
        QCOMPARE(RouterGenerator::routeOf(fixture.project, fixture.project.pages.first()), u"/home");
    }
};

QTEST_GUILESS_MAIN(RouterGeneratorTest)
#include "tst_router_generator.moc"
