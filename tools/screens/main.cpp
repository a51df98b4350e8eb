// screens: renders the studio's screens, dialogs and toasts with fixture state to PNG files, in
// the dark and the light appearance, for review.
//
//     screens OUTDIR [--only NAME[,NAME...]] [--list] [--texts] [--dark-only]
//
// A name in --only that ends in "*" takes every picture starting with what comes before it.
// --texts also writes NAME-APPEARANCE.txt beside each picture: every text the picture shows
// (labels, buttons, fields and their hints, tooltips, menu items), one per line.

#include "controllers/projects_controller.h"
#include "controllers/theme_controller.h"
#include "core/registry.h"
#include "io_utils.h"
#include "navigator.h"
#include "routes.h"
#include "screen_fixtures.h"
#include "startup.h"
#include "themes/system_appearance.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace Velmora;

namespace {

// Always reports a dark desktop, so the pictures do not depend on the machine's appearance.
class FixedDesktop : public SystemAppearance {
public:
    bool prefersDark() const override { return true; }
};

// Writes three projects with 6, 4 and 0 pages, last updated 0, 2 and 9 days before one fixed
// moment, so relative dates render the same on every run. The folder name is the lower-cased name
// with spaces turned into underscores, so "Room Bookings" becomes "room_bookings".
void writeSampleProjects(const QString& root)
{
    struct Sample {
        const char* name;
        int pages;
        int daysAgo;
    };
    const Sample samples[] = { { "Room Bookings", 6, 0 }, { "Stock Keeper", 4, 2 }, { "Clinic Desk", 0, 9 } };
    const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(10, 30));
    for (const Sample& sample : samples) {
        const QString name = QString::fromUtf8(sample.name);
        VelmoraProject project
            = VelmoraProject::create(QDir(root).filePath(name.toLower().replace(' ', '_')));
        project.name = name;
        // Ids count from 0 while titles and routes count from 1: page_0 gets "Page 1" and
        // "/page-1".
        for (int i = 0; i < sample.pages; ++i) {
            PageSpec page;
            page.id = QStringLiteral("page_%1").arg(i);
            page.title = QStringLiteral("Page %1").arg(i + 1);
            page.route = QStringLiteral("/page-%1").arg(i + 1);
            project.pages.append(page);
        }
        project.updatedAt = Timestamp::fromDateTime(now.addDays(-sample.daysAgo));
        writeBytesAtomically(project.projectFile(), project.toFileBytes());
    }
}

// Blank or whitespace-only texts are dropped; a kept text is stored untrimmed.
void addText(QStringList& texts, const QString& text)
{
    if (!text.trimmed().isEmpty())
        texts.append(text);
}

// Walks submenus recursively, so nested items are listed after their parent item.
void addMenu(QStringList& texts, const QMenu* menu)
{
    for (const QAction* action : menu->actions()) {
        addText(texts, action->text());
        addText(texts, action->toolTip());
        if (action->menu())
            addMenu(texts, action->menu());
    }
}

/// Every text a shown widget of the window (or of an open popup) carries.
QStringList shownTexts(QMainWindow& window)
{
    QStringList texts;
    // Visible top-level widgets other than the window, such as an open menu, are searched too.
    QList<QWidget*> roots { &window };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible())
            roots.append(top);
    }
    for (QWidget* root : roots) {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* widget : widgets) {
            // Visibility is judged relative to the root, so a widget hidden inside a shown page is
            // skipped.
            if (widget != root && !widget->isVisibleTo(root))
                continue;
            addText(texts, widget->toolTip());
            addText(texts, widget->accessibleName());
            addText(texts, widget->accessibleDescription());
            if (widget->isWindow())
                addText(texts, widget->windowTitle());
            // Properties are read by name, so any widget type with one of these properties
            // contributes without being cast.
            for (const char* property : { "text", "placeholderText", "plainText", "title" }) {
                const QVariant value = widget->property(property);
                if (value.canConvert<QString>())
                    addText(texts, value.toString());
            }
            if (const auto* menu = qobject_cast<const QMenu*>(widget))
                addMenu(texts, menu);
            else if (const auto* button = qobject_cast<const QToolButton*>(widget); button && button->menu())
                addMenu(texts, button->menu());
        }
    }
    // Keeps the first occurrence of each text, in discovery order.
    texts.removeDuplicates();
    return texts;
}

/// The window with every open popup (menus) drawn where it stands.
QImage capture(QMainWindow& window)
{
    // A grab of the window does not include popups, which are separate top-level windows.
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible() || !top->windowFlags().testFlag(Qt::Popup))
            continue;
        // Popup position relative to the window: a menu at (300, 200) over a window at (0, 0) is
        // drawn at (300, 200).
        const QPoint at = top->geometry().topLeft() - window.geometry().topLeft();
        painter.drawPixmap(at, top->grab());
    }
    return image;
}

// Each picture gets a fresh temporary home with its own settings file and sample projects, so no
// picture sees state left by another.
QCoro::Task<bool> render(
    const Screens::ScreenFixture& fixture, bool dark, const QString& outDir, bool withTexts)
{
    QTemporaryDir home;
    const QString projects = QDir(home.path()).filePath(QStringLiteral("Projects"));
    writeSampleProjects(projects);

    QMainWindow window;
    StartupOptions options;
    options.storeFile = QDir(home.path()).filePath(QStringLiteral("settings.ini"));
    options.projectsRoot = projects;
    // Loading the shell path does nothing here.
    options.loadShellPath = []() -> QCoro::Task<> { co_return; };
    options.systemAppearance = [] { return new FixedDesktop; };
    Studio* started = co_await Studio::start(window, options);
    std::unique_ptr<Studio> studio(started);

    window.showNormal();
    // The size is set after showNormal, so the window is drawn at exactly Studio::kWidth ×
    // Studio::kHeight.
    window.setGeometry(0, 0, Studio::kWidth, Studio::kHeight);
    QApplication::setActiveWindow(&window);
    studio->theme().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
    // Every route opens in a picture, signed in or not.
    Navigator::instance().setRoutes(AppPages::pages(AuthGuard([] { return true; })));
    // Let the gate route and the projects load.
    for (int i = 0;
         i < 50 && (Navigator::instance().currentRoute() == Routes::gate || studio->projects().loading());
         ++i)
        Screens::ScreenStage::settle(1);

    Screens::ScreenStage stage(window, *studio, projects);
    bool ok = true;
    // A set-up that throws, for example ScreenStage::project with an unknown name, is reported
    // with the fixture's name and counted as a failure instead of stopping the run.
    try {
        fixture.setUp(stage);
        Screens::ScreenStage::settle(6);
        const QString file = QDir(outDir).filePath(
            fixture.name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        ok = capture(window).save(file);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
        if (withTexts) {
            QString textFile = file;
            // The text file sits beside the picture with the same name: "X-dark.png" gives
            // "X-dark.txt".
            textFile.replace(QLatin1String(".png"), QLatin1String(".txt"));
            writeBytesAtomically(textFile, shownTexts(window).join(QLatin1Char('\n')).toUtf8());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(fixture.name), error.what());
        ok = false;
    }
    // Open popups are hidden so the next picture does not start with a leftover menu.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->windowFlags().testFlag(Qt::Popup))
            top->hide();
    }
    // The shared navigator is reset before the studio is destroyed.
    Navigator::instance().reset();
    studio.reset();
    co_return ok;
}

// The first argument that is not an option becomes OUTDIR, and later ones are ignored. "--only"
// with no value after it falls through to the unknown-option branch and exits with 2.
QCoro::Task<int> run(QStringList arguments)
{
    QString outDir;
    QStringList only;
    bool list = false;
    bool texts = false;
    bool darkOnly = false;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--only") && i + 1 < arguments.size())
            only = arguments[++i].split(',', Qt::SkipEmptyParts);
        else if (arguments[i] == QLatin1String("--list"))
            list = true;
        else if (arguments[i] == QLatin1String("--texts"))
            texts = true;
        else if (arguments[i] == QLatin1String("--dark-only"))
            darkOnly = true;
        else if (arguments[i].startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(arguments[i]));
            co_return 2;
        } else if (outDir.isEmpty())
            outDir = arguments[i];
    }
    // Listing needs no OUTDIR and renders nothing.
    if (list) {
        for (const Screens::ScreenFixture& fixture : Screens::fixtures())
            std::printf("%s\n", qPrintable(fixture.name));
        co_return 0;
    }
    if (outDir.isEmpty()) {
        std::fprintf(
            stderr, "usage: screens OUTDIR [--only NAME[,NAME...]] [--list] [--texts] [--dark-only]\n");
        co_return 2;
    }
    QDir().mkpath(outDir);
    int failures = 0;
    for (const Screens::ScreenFixture& fixture : Screens::fixtures()) {
        // "ab*" chooses every fixture whose name starts with "ab"; a name without "*" must match
        // exactly.
        const bool chosen = only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString& name) {
            return name.endsWith(QLatin1Char('*')) ? fixture.name.startsWith(name.chopped(1))
                                                   : fixture.name == name;
        });
        if (!chosen)
            continue;
        // Dark is rendered first, then light, unless --dark-only is given.
        for (bool dark : { true, false }) {
            if (!dark && darkOnly)
                continue;
            if (!co_await render(fixture, dark, outDir, texts))
                ++failures;
        }
    }
    // Exits with 1 if any picture failed to render or save.
    co_return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Defaults to offscreen rendering unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora screens"));
    int exitCode = 0;
    QStringList arguments = QApplication::arguments();
    // Drops the program name, leaving only the options and OUTDIR.
    arguments.removeFirst();
    // The coroutine starts at once and may reach its end before exec() runs.
    auto task = [&]() -> QCoro::Task<> {
        exitCode = co_await run(arguments);
        // Queued: the rendering may have finished before the event loop started.
        QMetaObject::invokeMethod(
            &application, [&] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    }();
    // Returns once the queued exit call runs, carrying the exit code from run().
    application.exec();
    return exitCode;
}
