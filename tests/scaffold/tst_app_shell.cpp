// The generated app's shell as the scaffold writes it, held to the static Dart check: one app per
// fixture, made with the flutter stand-in's create and then the real writeAppShell, for each UI
// style, icon set, notice style, page transition and navigation layout (varied together, one
// fixture per value), sign-in options all on and all off, with and without a logo, and two
// written pages the router routes. Each app's lib/ must parse (dart_parse.mjs) and pass
// dart_check.mjs; its package manifest must read as YAML with the pinned packages; the native
// files that create made and the scaffold patched must still parse, with the app's name in them.
#include "models/enum_traits.h"
#include "services/scaffold/app_icons.h"
#include "services/scaffold/scaffold_service.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

// A title that each kind of native file has to escape in its own way.
const QString kTitle = u"Bob's \"Fish\" & <Chips>"_s;

// Result of one node process.
struct Run {
    // -1 when the process did not exit normally.
    int exitCode = -1;
    QString output;
};

// Runs node from PATH with stderr merged into stdout. initTestCase has already checked that node
// can be found.
Run node(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(u"node"_s), arguments);
    // -1 means no time limit, so a script that hangs holds up the test.
    process.waitForFinished(-1);
    // Because the channels are merged, output holds stderr text as well.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()) };
}

// Resolves a name in Test::supportDir, where the .mjs scripts and the bin folder live.
QString supportFile(const QString& name)
{
    return QDir(Test::supportDir()).filePath(name);
}

// Two pages as the AI writes them against the shell: a list that opens a record, and the record.
const QString kOrdersPage = uR"dart(import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

import 'package:app/core/api_client.dart';
import 'package:app/core/format.dart';
import 'package:app/core/widgets.dart';

class OrdersPage extends ConsumerStatefulWidget {
  const OrdersPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  ConsumerState<OrdersPage> createState() => _OrdersPageState();
}

class _OrdersPageState extends ConsumerState<OrdersPage> {
  String _search = '';

  @override
  Widget build(BuildContext context) {
    final api = ref.watch(apiClientProvider);
    return AppScaffold(
      title: 'Orders',
      floatingActionButton: FloatingActionButton(
        onPressed: () => context.push('/orders/new'),
        child: Icon(AppIcons.edit),
      ),
      body: Column(
        children: [
          Padding(
            padding: const EdgeInsets.all(12),
            child: ListSearchField(onChanged: (text) => setState(() => _search = text)),
          ),
          Expanded(
            child: PagedList(
              query: _search,
              fetch: (page, limit) => api.get('/orders', {'page': page, 'limit': limit, 'q': _search}),
              emptyMessage: 'No orders yet.',
              itemBuilder: (context, row) => AppSurface(
                onTap: () => context.push('/orders/${row['id']}'),
                child: ListTile(
                  leading: Icon(AppIcons.receipt),
                  title: Text('Order ${row['id']}'),
                  subtitle: Text(formatDate(row['created_at'])),
                  trailing: Text(formatMoney(row['total'])),
                ),
              ),
            ),
          ),
        ],
      ),
    );
  }
}
)dart"_s;

// The record page: it reads id from params, loads the row and saves a file path with patch. Its
// imports include the shell's core/uploads.dart, and it uses FileField, ErrorView, LoadingView,
// showSnack and ApiException.
const QString kOrderPage = uR"dart(import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

import 'package:app/core/api_client.dart';
import 'package:app/core/format.dart';
import 'package:app/core/uploads.dart';
import 'package:app/core/widgets.dart';

class OrderPage extends ConsumerWidget {
  const OrderPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final id = params['id'] ?? '';
    return AppScaffold(
      title: 'Order $id',
      body: FutureBuilder<dynamic>(
        future: ref.read(apiClientProvider).get('/orders/$id'),
        builder: (context, snapshot) {
          if (snapshot.hasError) {
            return ErrorView(message: errorMessage(snapshot.error!), onRetry: () => context.go('/orders'));
          }
          if (!snapshot.hasData) return const LoadingView();
          final row = snapshot.data as Map<String, dynamic>;
          return ListView(
            padding: const EdgeInsets.all(16),
            children: [
              AppSurface(child: Text(formatMoney(row['total']))),
              FileField(
                value: row['receipt'] as String?,
                label: 'Receipt',
                onChanged: (path) async {
                  try {
                    await ref.read(apiClientProvider).patch('/orders/$id', {'receipt': path});
                    if (context.mounted) showSnack(context, 'Saved');
                  } on ApiException catch (error) {
                    if (context.mounted) showSnack(context, error.message, error: true);
                  }
                },
              ),
            ],
          );
        },
      ),
    );
  }
}
)dart"_s;

// Builds a page spec already marked generated. Its source file goes wherever entryFile() says.
PageSpec page(const QString& id, const QString& route, const QString& title, const QString& icon)
{
    PageSpec spec;
    spec.id = id;
    spec.route = route;
    spec.title = title;
    spec.icon = icon;
    spec.status = PageStatus::generated;
    return spec;
}

/// The text of the one `<string>` that follows `<key>name</key>` in a property list, and whether
/// the whole list parsed.
std::pair<QString, bool> plistString(const QString& text, const QString& name)
{
    // A key sets keyFound when its text equals name. The next start element is read only if it is
    // a string, and any element after the key clears the flag. For
    // <key>CFBundleDisplayName</key><string>X</string> the value is X. A key followed by another
    // kind of element leaves the value empty. An XML error makes the flag false even when a value
    // was found.
    QXmlStreamReader xml(text);
    QString value;
    bool keyFound = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"key") {
            keyFound = xml.readElementText() == name;
        } else if (keyFound) {
            if (xml.name() == u"string")
                value = xml.readElementText();
            keyFound = false;
        }
    }
    return { value, !xml.hasError() };
}

} // namespace

// Each data row builds a whole app in its own temporary folder. It then checks the native files
// and pubspec.yaml, and finally runs the Dart parse and the static check over lib/.
class AppShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Puts the support bin folder first on PATH, so its programs are found before others of
        // the same name. The ':' separator is the Unix PATH form.
        const QByteArray bin = QDir(Test::supportDir()).filePath(u"bin"_s).toLocal8Bit();
        qputenv("PATH", bin + ':' + qgetenv("PATH"));
        QVERIFY2(!QStandardPaths::findExecutable(u"node"_s).isEmpty(), "node is not on the PATH.");
        // VELMORA_NODE_TOOLS must have been set before this test runs; without it the test stops
        // here.
        QVERIFY2(qEnvironmentVariableIsSet("VELMORA_NODE_TOOLS"), "The node tools fixture did not run.");
        // The names the icon table gives AppIcons, for the check.
        QVERIFY(m_dir.isValid());
        // One icon name per line, in table order, handed to dart_check.mjs through --icons.
        QStringList names;
        for (const AppIconDef& row : appIcons())
            names << row.name;
        m_iconNames = m_dir.filePath(u"icon-names.txt"_s);
        QVERIFY(writeText(m_iconNames, names.join(u'\n') + u'\n'));
    }

    // One row per UI style. The other choices come from the row index. For example, i = 0 takes
    // the first icon set and notice style, transitions[3 % count], layouts[1 % count], all sign-in
    // options and a logo. i = 1 turns both flags off, and i = 2 has a logo again.
    void shellPassesTheStaticCheck_data()
    {
        QTest::addColumn<UiStyle>("style");
        QTest::addColumn<IconSet>("iconSet");
        QTest::addColumn<NoticeStyle>("notice");
        QTest::addColumn<AppTransition>("transition");
        QTest::addColumn<NavLayout>("layout");
        QTest::addColumn<bool>("allAuthOptions");
        QTest::addColumn<bool>("logo");
        // One fixture per UI style; the other choices turn with it, so that each value of each
        // appears at least once without building every combination.
        const QList<UiStyle> styles = enumValues<UiStyle>();
        const QList<IconSet> sets = enumValues<IconSet>();
        const QList<NoticeStyle> notices = enumValues<NoticeStyle>();
        const QList<AppTransition> transitions = enumValues<AppTransition>();
        const QList<NavLayout> layouts = enumValues<NavLayout>();
        for (qsizetype i = 0; i < styles.size(); ++i) {
            const IconSet set = sets.at(i % sets.size());
            const NoticeStyle notice = notices.at(i % notices.size());
            // The offsets 3 and 1 shift where the transition and layout lists start, against the
            // other lists.
            const AppTransition transition = transitions.at((i + 3) % transitions.size());
            const NavLayout layout = layouts.at((i + 1) % layouts.size());
            const bool allAuth = i % 2 == 0;
            const bool logo = i % 3 != 1;
            // The row is named by its values joined with ", ", ending in "auth on"/"auth off" and
            // "logo"/"no logo".
            const QString name = QStringList { enumName(styles.at(i)), enumName(set), enumName(notice),
                enumName(transition), enumName(layout), allAuth ? u"auth on"_s : u"auth off"_s,
                logo ? u"logo"_s : u"no logo"_s }
                                     .join(u", "_s);
            QTest::newRow(qPrintable(name))
                << styles.at(i) << set << notice << transition << layout << allAuth << logo;
        }
    }
    void shellPassesTheStaticCheck()
    {
        QFETCH(UiStyle, style);
        QFETCH(IconSet, iconSet);
        QFETCH(NoticeStyle, notice);
        QFETCH(AppTransition, transition);
        QFETCH(NavLayout, layout);
        QFETCH(bool, allAuthOptions);
        QFETCH(bool, logo);

        // A fresh folder per row, removed when the row ends unless VELMORA_KEEP_TEST_DIR is set.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // VELMORA_KEEP_TEST_DIR=1 keeps the app, to look at it or check it again afterwards.
        if (qEnvironmentVariableIsSet("VELMORA_KEEP_TEST_DIR")) {
            dir.setAutoRemove(false);
            qInfo("Writing into %s", qPrintable(dir.path()));
        }
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        QDir().mkpath(project.folder);
        project.name = u"Fish Shop"_s;
        // kTitle, with its apostrophe, double quotes, ampersand and angle brackets, must come out
        // exact in each native file, as checkNativeFiles verifies.
        project.appName = kTitle;
        project.appVersion = u"2.3.4+5"_s;
        project.apiPort = 8810;
        // A seed colour is set only for rows with a logo.
        project.seedColor = logo ? u"#1b5e20"_s : QString();
        project.uiStyle = style;
        project.iconSet = iconSet;
        project.noticeStyle = notice;
        project.transition = transition;
        project.navLayout = layout;
        // The theme mode and the theme switch turn with the sign-in flag, so each value of both
        // appears across rows.
        project.themeMode = allAuthOptions ? AppThemeMode::dark : AppThemeMode::system;
        project.themeSwitch = !allAuthOptions;
        AuthInfo auth;
        // The role, username, phone and photo columns are set only with all options on. Otherwise
        // sign-in is by email alone.
        if (allAuthOptions) {
            auth.roleColumn = u"role"_s;
            auth.usernameColumn = u"username"_s;
            auth.phoneColumn = u"phone"_s;
            auth.photoColumn = u"photo"_s;
            project.authOptions.loginWith = { LoginWith::email, LoginWith::username, LoginWith::phone };
        } else {
            project.authOptions.loginWith = { LoginWith::email };
        }
        project.auth = auth;
        project.authOptions.forgotPassword = allAuthOptions;
        project.authOptions.otpLogin = allAuthOptions;
        project.authOptions.changePassword = allAuthOptions;
        // A 64×64 green PNG is saved under .velmora; project.logo holds the path relative to the
        // project.
        if (logo) {
            QImage image(64, 64, QImage::Format_ARGB32);
            image.fill(Qt::darkGreen);
            QDir().mkpath(project.resolve(u".velmora"_s));
            QVERIFY(image.save(project.resolve(u".velmora/logo.png"_s)));
            project.logo = u".velmora/logo.png"_s;
        }
        // receipt_long is the Material name of the table's receipt row. The record page has a
        // parameter route and its own slideUp transition, and the list page is limited to two
        // roles.
        PageSpec orders = page(u"orders"_s, u"/orders"_s, u"Orders"_s, u"receipt_long"_s);
        orders.roles = { u"admin"_s, u"staff"_s };
        PageSpec order = page(u"order"_s, u"/orders/:id"_s, u"Order"_s, u"receipt_long"_s);
        order.transition = AppTransition::slideUp;
        project.pages = { orders, order };
        // The page sources are written before the scaffold runs, at their entryFile paths.
        QVERIFY(writeText(project.resolve(orders.entryFile()), kOrdersPage));
        QVERIFY(writeText(project.resolve(order.entryFile()), kOrderPage));

        ScaffoldService service(project);
        // createFlutterApp makes the app folder and its native files first. writeAppShell then
        // writes lib/ and patches those files.
        Test::await(service.createFlutterApp());
        Test::await(service.writeAppShell());
        const QString lib = project.resolve(u"app/lib"_s);
        // The pages are routed: the router imports them.
        QVERIFY(readText(project.resolve(u"app/lib/app/router.g.dart"_s))
                    .contains(u"import '../features/orders/orders_page.dart'"_s));

        // A failed QVERIFY inside a helper returns only from the helper, so the row stops here on
        // failure rather than running the later checks.
        checkNativeFiles(project);
        if (QTest::currentTestFailed())
            return;
        checkPackageManifest(project, logo);
        if (QTest::currentTestFailed())
            return;

        // Both scripts must exit with 0 and print nothing. On failure their output becomes the
        // message.
        const Run parsed = node({ supportFile(u"dart_parse.mjs"_s), lib });
        QVERIFY2(parsed.exitCode == 0 && parsed.output.isEmpty(), qPrintable(parsed.output));
        const Run checked = node({ supportFile(u"dart_check.mjs"_s), lib, u"--icons"_s, m_iconNames });
        QVERIFY2(checked.exitCode == 0 && checked.output.isEmpty(), qPrintable(u'\n' + checked.output));
    }

private:
    // Each file is read back through a real parser, so the title compares equal only if the
    // scaffold escaped it correctly for that format.
    void checkNativeFiles(const VelmoraProject& project)
    {
        // Android: the application's label.
        QXmlStreamReader android(
            readText(project.resolve(u"app/android/app/src/main/AndroidManifest.xml"_s)));
        QString label;
        bool sawApplication = false;
        while (!android.atEnd()) {
            // The label is taken from the application element; if there were several, the last one
            // would win.
            if (android.readNext() == QXmlStreamReader::StartElement && android.name() == u"application") {
                sawApplication = true;
                label = android.attributes().value(u"android:label"_s).toString();
            }
        }
        QVERIFY2(!android.hasError(), qPrintable(android.errorString()));
        QVERIFY(sawApplication);
        // The attribute value comes back unescaped, so it must equal the raw title.
        QCOMPARE(label, kTitle);

        // iOS: the display name, its key still followed by its string.
        const auto [displayName, plistParsed] = plistString(
            readText(project.resolve(u"app/ios/Runner/Info.plist"_s)), u"CFBundleDisplayName"_s);
        QVERIFY(plistParsed);
        QCOMPARE(displayName, kTitle);

        // Web: the manifest's names.
        QJsonParseError error;
        const QJsonDocument manifest
            = QJsonDocument::fromJson(readText(project.resolve(u"app/web/manifest.json"_s)).toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QVERIFY(manifest.isObject());
        QCOMPARE(manifest.object().value(u"name"_s).toString(), kTitle);
        QCOMPARE(manifest.object().value(u"short_name"_s).toString(), kTitle);
        QVERIFY(manifest.object().value(u"icons"_s).isArray());
    }

    void checkPackageManifest(const VelmoraProject& project, bool logo)
    {
        // An inline ES module loads js-yaml through node_tools.mjs and prints the pubspec as JSON.
        // The helper is imported by file URL because module imports take URLs, not plain paths.
        const QString script = uR"(import { readFileSync } from 'node:fs';
import { requireTool } from '%1';
const yaml = requireTool('js-yaml');
process.stdout.write(JSON.stringify(yaml.load(readFileSync(process.argv[1], 'utf8'))));
)"_s.arg(QUrl::fromLocalFile(supportFile(u"node_tools.mjs"_s)).toString());
        const Run read
            = node({ u"--input-type=module"_s, u"-e"_s, script, project.resolve(u"app/pubspec.yaml"_s) });
        QVERIFY2(read.exitCode == 0, qPrintable(read.output));
        QJsonParseError error;
        const QJsonObject manifest = QJsonDocument::fromJson(read.output.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(read.output));

        QCOMPARE(manifest.value(u"name"_s).toString(), u"app"_s);
        // The description is the title with its double quotes made single: Bob's "Fish" & <Chips>
        // becomes Bob's 'Fish' & <Chips>.
        QCOMPARE(manifest.value(u"description"_s).toString(), u"Bob's 'Fish' & <Chips>"_s);
        QCOMPARE(manifest.value(u"publish_to"_s).toString(), u"none"_s);
        QCOMPARE(manifest.value(u"version"_s).toString(), project.appVersion);
        QCOMPARE(manifest.value(u"environment"_s).toObject().value(u"sdk"_s).toString(), u"^3.5.0"_s);

        const QJsonObject flutterSdk { { u"sdk"_s, u"flutter"_s } };
        const QJsonObject dependencies { { u"flutter"_s, flutterSdk }, { u"flutter_riverpod"_s, u"^2.6.1"_s },
            { u"go_router"_s, u"^14.8.1"_s }, { u"dio"_s, u"^5.7.0"_s }, { u"intl"_s, u"^0.20.2"_s },
            { u"shared_preferences"_s, u"^2.3.3"_s }, { u"file_picker"_s, u"^10.3.3"_s },
            { u"toastification"_s, u"^3.0.2"_s }, { u"cupertino_icons"_s, u"^1.0.8"_s },
            { u"lucide_icons_flutter"_s, u"^3.1.21"_s }, { u"hugeicons"_s, u"0.0.11"_s } };
        // The whole objects are compared, so an extra, missing or differently pinned package
        // fails.
        QCOMPARE(manifest.value(u"dependencies"_s).toObject(), dependencies);
        const QJsonObject devDependencies { { u"flutter_test"_s, flutterSdk },
            { u"flutter_lints"_s, u"^5.0.0"_s } };
        QCOMPARE(manifest.value(u"dev_dependencies"_s).toObject(), devDependencies);

        const QJsonObject flutter = manifest.value(u"flutter"_s).toObject();
        QCOMPARE(flutter.value(u"uses-material-design"_s), QJsonValue(true));
        // With a logo, assets lists only assets/logo.png and the file must exist in the app.
        // Without one, there is no assets key at all.
        if (logo) {
            QCOMPARE(flutter.value(u"assets"_s).toArray(), QJsonArray { u"assets/logo.png"_s });
            QVERIFY(QFileInfo(project.resolve(u"app/assets/logo.png"_s)).isFile());
        } else {
            QVERIFY(!flutter.contains(u"assets"_s));
        }
    }

    // Holds icon-names.txt for every row of the test.
    QTemporaryDir m_dir;
    QString m_iconNames;
    // A member, so it lasts as long as the test object.
    Test::IsolatedStores m_stores;
};

QTEST_GUILESS_MAIN(AppShellTest)
#include "tst_app_shell.moc"
